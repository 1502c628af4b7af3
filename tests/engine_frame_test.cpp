// The engine's frame: preparation, makeup lookup, seeds, restore, delay line and channel handling.
#include "Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// SplitMix64 written out independently of the engine, checked below against its published first output.
std::uint64_t splitMixFinalise (std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double coeff (double seconds, double fs)
{
    return 1.0 - std::exp (-1.0 / (seconds * fs));
}

struct StereoBuffer
{
    explicit StereoBuffer (int n)
        : left (static_cast<size_t> (n), 0.0f), right (static_cast<size_t> (n), 0.0f)
    {
    }
    float* const* channels()
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    std::vector<float> left, right;
    float* pointers[2] = {};
};

TEST (EngineFrame, ConstructedEngineHoldsItsDefaults)
{
    quib::Engine e;
    // Before prepare the engine sits at 44.1 kHz with one-sample delay lines; prepare replaces
    // both.
    EXPECT_EQ (e.sampleRate, 44100.0);
    EXPECT_EQ (e.delayLines[0].size(), 1u);
    EXPECT_EQ (e.delayLines[1].size(), 1u);
    EXPECT_EQ (e.channelSeeds[0], 0xE220A8397B1DCDAFull);
    // Ties the literal default seed to the independently written finaliser, so a change in either
    // shows up here.
    EXPECT_EQ (e.channelSeeds[0], splitMixFinalise (0x9E3779B97F4A7C15ull));
    EXPECT_EQ (e.partLevelDb, -18.0);
    EXPECT_EQ (e.weightTarget, 30.0);
}

TEST (EngineFrame, PrepareAt48kSetsLengthsAndCoefficients)
{
    quib::Engine e;
    e.prepare (48000.0);
    EXPECT_EQ (e.sampleRate, 48000.0);
    // Lengths scale with the rate: 288 is 6 ms at 48 kHz, and each delay line holds the latency
    // plus one sample (289), so a sample written now is read 288 samples later.
    EXPECT_EQ (e.latencySamples, 288);
    EXPECT_EQ (e.delayLines[0].size(), 289u);
    EXPECT_EQ (e.delayLines[1].size(), 289u);
    EXPECT_EQ (e.writeIndex, 0);
    // 1440, 2400, 48, 960, 3840 and 2400 samples are 30, 50, 1, 20, 80 and 50 ms at 48 kHz.
    EXPECT_EQ (e.rampLength, 1440);
    EXPECT_EQ (e.blockLength, 2400);
    EXPECT_EQ (e.subLength, 48);
    EXPECT_EQ (e.ringLength, 45);
    EXPECT_EQ (e.lookWindowLength, 960);
    EXPECT_EQ (e.maxGapSamples, 3840);
    EXPECT_EQ (e.onsetSpacing, 2400);
    EXPECT_EQ (e.mainWindowLength, 2400);
    // matchHold is 30 ms plus 300 ms: 1440 + 14400 = 15840, the same sum the 44.1 kHz fallback
    // checks as 1323 + 13230.
    EXPECT_EQ (e.matchHold, 15840);
    // The starting period is 20 ms; the bounds of 120 and 1920 samples are 2.5 ms and 40 ms, which
    // span 400 Hz down to 25 Hz.
    EXPECT_EQ (e.periodSamples, 960.0);
    EXPECT_EQ (e.minPeriodSamples, 120.0);
    EXPECT_EQ (e.maxPeriodSamples, 1920.0);
    // Both onset positions start at -2^40 samples, well before the first sample of a run.
    EXPECT_EQ (e.mainOnsetAt, -1099511627776LL);
    EXPECT_EQ (e.lookOnsetAt, -1099511627776LL);
    // The ring maximum and every ring entry, index 63 included, start at the -400 dB floor.
    EXPECT_EQ (e.ringMaxDb, -400.0);
    EXPECT_EQ (e.ringDb[63], -400.0);
    EXPECT_EQ (e.jumpDb, 1.0);
    // 960000 samples is 20 s at 48 kHz.
    EXPECT_EQ (e.matchMaxCount, 960000.0);

    std::uint32_t noiseBits = 0;
    // The float is compared bit for bit by copying its representation into an integer, so any
    // rounding change in how it is derived fails here.
    std::memcpy (&noiseBits, &e.noiseAmplitude, sizeof noiseBits);
    EXPECT_EQ (noiseBits, 0x37E646E8u);

    EXPECT_NEAR (e.attackCoeff, coeff (0.02, 48000.0), 1e-15);
    EXPECT_NEAR (e.releaseCoeff, coeff (0.12, 48000.0), 1e-15);
    EXPECT_NEAR (e.lookAttackCoeff, coeff (0.0015, 48000.0), 1e-15);
    EXPECT_NEAR (e.levelGlideCoeff, coeff (0.5, 48000.0), 1e-15);
    EXPECT_NEAR (e.envelopeCoeff, coeff (0.05, 48000.0), 1e-15);

    // The 90 Hz high-pass passes Nyquist with unit gain and blocks DC.
    EXPECT_NEAR ((e.hp90.b0 - e.hp90.b1) / (1.0 - e.hp90.a1), 1.0, 1e-12);
    // At z = 1 a first-order response is (b0 + b1)/(1 + a1), so a zero numerator sum means zero DC
    // gain; the line above uses z = -1, where the gain is (b0 - b1)/(1 - a1).
    EXPECT_NEAR (e.hp90.b0 + e.hp90.b1, 0.0, 1e-15);
    // The 300 Hz low-pass has unit gain at DC.
    const auto& lp = e.lp300;
    // At z = 1 the biquad's gain is the ratio of its numerator and denominator coefficient sums.
    EXPECT_NEAR ((lp.b0 + lp.b1 + lp.b2) / (1.0 + lp.a1 + lp.a2), 1.0, 1e-12);
    // The K-weighting at 48 kHz matches the coefficients tabled in ITU-R BS.1770.
    EXPECT_NEAR (e.kShelf.b0, 1.53512485958697, 1e-11);
    EXPECT_NEAR (e.kShelf.b1, -2.69169618940638, 1e-11);
    EXPECT_NEAR (e.kShelf.b2, 1.19839281085285, 1e-11);
    EXPECT_NEAR (e.kShelf.a1, -1.69065929318241, 1e-11);
    EXPECT_NEAR (e.kShelf.a2, 0.73248077421585, 1e-11);
    // Only the poles of the K-weighting high-pass are pinned; its numerator is not checked here.
    EXPECT_NEAR (e.kHighPass.a1, -1.99004745483398, 1e-11);
    EXPECT_NEAR (e.kHighPass.a2, 0.99007225036621, 1e-11);
}

TEST (EngineFrame, UnusableRatesFallBackTo44100)
{
    // Past the highest rate a host runs at, the delay line would reach gigabytes, or a length no vector
    // takes (the host aborts).
    const double rates[] = {
        0.0,  -48000.0, std::numeric_limits<double>::quiet_NaN(), std::nextafter (1536000.0, 2e6), 1e10,
        4e11, 1e13,     std::numeric_limits<double>::infinity()};
    // Each unusable rate (zero, negative, NaN, just above 1.536 MHz, huge or infinite) leaves the
    // engine at 44.1 kHz with a 265-sample latency, which is 6 ms rounded up from 264.6.
    for (double rate : rates)
    {
        quib::Engine e;
        e.prepare (rate);
        EXPECT_EQ (e.sampleRate, 44100.0) << rate;
        EXPECT_EQ (e.latencySamples, 265) << rate;
        EXPECT_EQ (e.matchHold, 1323 + 13230) << rate;
    }
}

TEST (EngineFrame, TheHighestRateIsTaken)
{
    quib::Engine e;
    e.prepare (1536000.0);
    EXPECT_EQ (e.sampleRate, 1536000.0);
    // 1.536 MHz itself is kept: 6 ms there is 9216 samples, and each line holds one more.
    EXPECT_EQ (e.latencySamples, 9216);
    EXPECT_EQ (e.delayLines[0].size(), 9217u);
}

// |H| of a filter at f Hz.
double gainAt (const quib::Engine::FirstOrder& c, double f, double fs)
{
    // Evaluates the transfer function on the unit circle, with z^-1 = e^(-j 2 pi f / fs), and
    // returns its magnitude.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * f / fs); // z^-1
    return std::abs ((c.b0 + c.b1 * z1) / (1.0 + c.a1 * z1));
}

double gainAt (const quib::Engine::Biquad& c, double f, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * f / fs);
    return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1));
}

bool stable (const quib::Engine::FirstOrder& c)
{
    // The pole of 1/(1 + a1 z^-1) lies at z = -a1, so the section is stable when that pole is
    // inside the unit circle.
    return std::fabs (c.a1) < 1.0;
}

bool stable (const quib::Engine::Biquad& c)
{
    // For the denominator 1 + a1 z^-1 + a2 z^-2, both poles lie inside the unit circle exactly
    // when |a2| < 1 and |a1| < 1 + a2.
    return std::fabs (c.a2) < 1.0 && std::fabs (c.a1) < 1.0 + c.a2;
}

// A filter designed at or above half the rate runs away. Rates that low design each filter just below
// half the rate; from 3.74 kHz up (the loudness shelf's limit) every filter is where it is named.
TEST (EngineFrame, EveryFilterIsStableAtEveryRateAndHasItsCornerWhereTheRateAllows)
{
    // The shelf's corner in hertz; the shelf's gain there at 48 kHz is the reference that every
    // rate must reproduce.
    constexpr double shelfHz = 1681.974450955533;
    quib::Engine reference;
    reference.prepare (48000.0);
    const double shelfCornerGain = gainAt (reference.kShelf, shelfHz, 48000.0);

    // 3737 and 3738 Hz straddle the shelf limit: 0.45 * 3737 is 1681.65 Hz, below shelfHz, while
    // 0.45 * 3738 is 1682.1 Hz, so from 3738 Hz on the shelf is measured at its named corner.
    std::vector<double> rates = {1.0,   2.0,   3.0,    10.0,   22.0,   23.0,
                                 200.0, 667.0, 3737.0, 3738.0, 8000.0, 1536000.0};
    // A geometric sweep in 5% steps from 1 Hz adds about 290 rates between the listed ones.
    for (double fs = 1.0; fs < 1536000.0; fs *= 1.05)
        rates.push_back (fs);
    for (double fs : rates)
    {
        quib::Engine e;
        e.prepare (fs);
        // ASSERT ends the test at the first rate that is not kept, since every gain below would
        // otherwise be measured against the wrong rate.
        ASSERT_EQ (e.sampleRate, fs); // the rate itself is kept
        EXPECT_TRUE (stable (e.hp90)) << fs;
        EXPECT_TRUE (stable (e.hp10)) << fs;
        EXPECT_TRUE (stable (e.lp300)) << fs;
        EXPECT_TRUE (stable (e.kShelf)) << fs;
        EXPECT_TRUE (stable (e.kHighPass)) << fs;

        // Each is 3 dB down at its corner.
        const double corner = 1.0 / std::sqrt (2.0);
        // Corners above 0.45 fs are measured at 0.45 fs: at fs = 100 Hz, for example, the 90 Hz
        // high-pass must be 3 dB down at 45 Hz.
        EXPECT_NEAR (gainAt (e.hp90, std::min (90.0, 0.45 * fs), fs), corner, 1e-9) << fs;
        EXPECT_NEAR (gainAt (e.hp10, std::min (10.0, 0.45 * fs), fs), corner, 1e-9) << fs;
        EXPECT_NEAR (gainAt (e.lp300, std::min (300.0, 0.45 * fs), fs), corner, 1e-9) << fs;
        // The prewarped shelf has at its corner the gain it has at any rate.
        EXPECT_NEAR (gainAt (e.kShelf, std::min (shelfHz, 0.45 * fs), fs), shelfCornerGain, 1e-9) << fs;
    }
}

TEST (EngineFrame, ExpectedReductionInterpolatesAndClampsTheTable)
{
    struct Case
    {
        double weight, levelDb, expected;
    };
    // The table is interpolated and clamped at its edges: level 3 dB at weight 100 gives the -6 dB
    // value 19.83, and weight -10 at -18 dB gives the weight-0 value 0.07, as in the makeup cases
    // below.
    const Case cases[] = {
        {30.0, -18.0, 2.21},   {45.0, -21.0, 2.8875}, {65.0, -15.0, 9.5225}, {100.0, -6.0, 19.83},
        {100.0, -50.0, 2.64},  {100.0, 3.0, 19.83},   {0.0, -80.0, 0.0},     {-10.0, -18.0, 0.07},
        {140.0, -18.0, 13.71}, {50.0, -30.0, 0.23},   {70.0, -33.0, 0.915},  {95.0, -12.0, 16.61},
    };
    // The 1e-12 tolerance holds the interpolation to exact values such as 2.8875, not merely close
    // ones.
    for (const auto& c : cases)
        EXPECT_NEAR (quib::Engine::expectedReductionDb (c.weight, c.levelDb), c.expected, 1e-12)
            << "weight " << c.weight << " level " << c.levelDb;
}

TEST (EngineFrame, UpdateMakeupTakesBackTheDriveLessTheExpectedReduction)
{
    struct Case
    {
        double weight, levelDb, driveDb, makeupDb;
    };
    // Drive is 0.27 dB per unit of weight (30 gives 8.1 dB, 45 gives 12.15 dB), and makeup is the
    // expected reduction less the drive: at weight 30 and -18 dB, 2.21 - 8.1 = -5.89 dB.
    const Case cases[] = {
        {30.0, -18.0, 8.1, -5.89},
        {100.0, -6.0, 27.0, 19.83 - 27.0},
        {0.0, -18.0, 0.0, 0.07},
        {45.0, -21.0, 12.15, 2.8875 - 12.15},
    };
    for (const auto& c : cases)
    {
        quib::Engine e;
        // Runs on an engine without prepare; drive and both forms of makeup are derived from the
        // weight and level alone.
        e.updateMakeup (c.weight, c.levelDb);
        EXPECT_NEAR (20.0 * std::log10 (e.drive), c.driveDb, 1e-12);
        EXPECT_NEAR (e.makeupGainDb, c.makeupDb, 1e-12);
        EXPECT_NEAR (e.makeupGain, std::pow (10.0, c.makeupDb / 20.0), 1e-15);
    }
}

TEST (EngineFrame, NoiseSeedsComeFromTheMixedSeed)
{
    quib::Engine e;
    // Seed 0 gives two different channel seeds, each the finaliser applied to its own
    // seed-dependent state.
    e.setNoiseSeed (0);
    EXPECT_EQ (e.channelSeeds[0], splitMixFinalise (0xC4D3775956210000ull));
    EXPECT_EQ (e.channelSeeds[1], splitMixFinalise (0x9688C18C27B3ED03ull));
    EXPECT_NE (e.channelSeeds[0], e.channelSeeds[1]);

    // The addition wraps modulo 2^64.
    const std::uint64_t big = 0xFFFFFFFFFFFFFFFFull;
    // Adding all ones to the channel-0 state wraps, which is the same as subtracting one modulo
    // 2^64.
    e.setNoiseSeed (big);
    EXPECT_EQ (e.channelSeeds[0], splitMixFinalise (0xC4D3775956210000ull + big));

    quib::Engine other;
    other.setNoiseSeed (big);
    // Two engines given the same seed hold the same channel seeds, whatever seed either held
    // before.
    EXPECT_EQ (other.channelSeeds, e.channelSeeds);
}

TEST (EngineFrame, RestoreLearnedInstallsClampsOrIgnores)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double level, seconds, match;
        bool installs;
        double expectLevel, expectSeconds, expectMatch;
    };
    // Level clamps to [-80, 6] dB, match to [-10, 10] dB and seconds to at most 10. A NaN level,
    // or seconds that are zero, negative or infinite, leave every learned value untouched, while a
    // NaN match alone keeps the earlier 2.5 dB.
    const Case cases[] = {
        {-100.0, 3.0, 20.0, true, -80.0, 3.0, 10.0}, {-20.0, 0.0, 0.0, false, 0, 0, 0},
        {-20.0, -1.0, 0.0, false, 0, 0, 0},          {nan, 3.0, 0.0, false, 0, 0, 0},
        {-20.0, inf, 0.0, false, 0, 0, 0},           {-20.0, 25.0, nan, true, -20.0, 10.0, 2.5},
        {12.0, 0.5, -30.0, true, 6.0, 0.5, -10.0},   {-24.0, 7.0, 1.5, true, -24.0, 7.0, 1.5},
    };
    for (const auto& c : cases)
    {
        quib::Engine e;
        e.prepare (44100.0);
        e.partMatchDb = 2.5; // a correction learned before the restore
        e.matchGain = std::pow (10.0, 2.5 / 20.0);
        // A full copy taken before the restore, so that an ignored restore can be checked field by
        // field.
        const quib::Engine before = e;
        e.restoreLearned (c.level, c.seconds, c.match);

        if (!c.installs)
        {
            EXPECT_EQ (e.partLevelDb, before.partLevelDb);
            EXPECT_EQ (e.levelUsedDb, before.levelUsedDb);
            EXPECT_EQ (e.partSeconds, before.partSeconds);
            EXPECT_EQ (e.partMatchDb, before.partMatchDb);
            EXPECT_EQ (e.makeupGainDb, before.makeupGainDb);
            continue;
        }
        EXPECT_EQ (e.partLevelDb, c.expectLevel);
        EXPECT_EQ (e.levelUsedDb, c.expectLevel);
        EXPECT_NEAR (e.partMeanSquare, std::pow (10.0, c.expectLevel / 10.0), 1e-15);
        EXPECT_EQ (e.partSeconds, c.expectSeconds);
        EXPECT_EQ (e.partMatchDb, c.expectMatch);
        EXPECT_NEAR (e.matchGain, std::pow (10.0, c.expectMatch / 20.0), 1e-15);
        // Makeup is recomputed at the default weight 30, whose drive is 8.1 dB.
        EXPECT_NEAR (e.makeupGainDb, quib::Engine::expectedReductionDb (30.0, c.expectLevel) - 8.1, 1e-12);
        // A finite match becomes the prior at full weight (matchMaxCount) and clears matchHold; a
        // NaN match leaves the hold as it was.
        if (std::isfinite (c.match))
        {
            EXPECT_EQ (e.priorDb, c.expectMatch);
            EXPECT_EQ (e.priorWeight, e.matchMaxCount);
            EXPECT_EQ (e.matchHold, 0);
        }
        else
        {
            EXPECT_EQ (e.matchHold, before.matchHold);
        }
    }
    // -100 dB clamps to -80 dB, whose mean square is 1e-8.
    quib::Engine e;
    e.restoreLearned (-100.0, 3.0, 20.0);
    // -80 dB as a power is 10^(-80/10) = 1e-8, so the tolerance has to be as small as 1e-22.
    EXPECT_NEAR (e.partMeanSquare, 1e-8, 1e-22);
}

// Weight 0 and a quiet pulse keep every detector below its threshold, so the engine is the delay and makeup.
TEST (EngineFrame, PulseComesOutLatencySamplesLater)
{
    // Both settings are run, and the expected position reads latencySamples back from the engine
    // rather than assuming a value.
    for (double latency : {-1.0, 0.0})
    {
        quib::Engine e;
        e.latencySecondsSetting = latency;
        e.setWeightTarget (0.0);
        e.prepare (48000.0);
        const int n = 600;
        StereoBuffer buffer (n);
        buffer.left[10] = 0.1f;
        buffer.right[10] = -0.05f;
        e.process (buffer.channels(), 2, n, nullptr);

        const int expectedAt = 10 + e.latencySamples;
        // At weight 0 the drive is 0 dB, so the makeup is the table's 0.07 dB, a factor of about
        // 1.008.
        const double makeup = std::pow (10.0, 0.07 / 20.0);
        for (int j = 0; j < n; ++j)
        {
            const double wantLeft = j == expectedAt ? 0.1 * makeup : 0.0;
            const double wantRight = j == expectedAt ? -0.05 * makeup : 0.0;
            // Every sample other than the delayed pulse must be within 1e-4 of silence.
            ASSERT_NEAR (buffer.left[static_cast<size_t> (j)], wantLeft, 1e-4)
                << "latency " << latency << " at " << j;
            ASSERT_NEAR (buffer.right[static_cast<size_t> (j)], wantRight, 1e-4)
                << "latency " << latency << " at " << j;
        }
    }
}

TEST (EngineFrame, DelayLineCarriesAcrossBlocks)
{
    quib::Engine e;
    e.setWeightTarget (0.0);
    e.prepare (44100.0);
    std::vector<float> signal (1000);
    for (size_t j = 0; j < signal.size(); ++j)
        signal[j] = 0.01f * static_cast<float> (std::sin (0.05 * static_cast<double> (j)));

    std::vector<float> out = signal;
    // 37-sample blocks divide neither the 1000-sample signal nor the 265-sample latency, so the
    // delay line's positions cross block edges at uneven points; the last block is 1000 - 999 = 1
    // sample.
    for (size_t start = 0; start < out.size(); start += 37)
    {
        float* ch[1] = {out.data() + start};
        e.process (ch, 1, static_cast<int> (std::min<size_t> (37, out.size() - start)), nullptr);
    }
    const double makeup = std::pow (10.0, 0.07 / 20.0);
    // At 44.1 kHz the latency is 265, so output j is input j - 265 times the 0.07 dB makeup.
    for (size_t j = 265; j < out.size(); ++j)
        ASSERT_NEAR (out[j], signal[j - 265] * makeup, 1e-4) << j;
}

TEST (EngineFrame, MonoProcessesChannelZeroAndStillMovesTheIndex)
{
    quib::Engine e;
    e.prepare (44100.0);
    std::vector<float> mono (100, 0.25f);
    float sentinel[100];
    std::fill (std::begin (sentinel), std::end (sentinel), 7.0f);
    // The second pointer is a sentinel: with one channel reported, process must not write through
    // it.
    float* ch[2] = {mono.data(), sentinel};
    e.process (ch, 1, 100, nullptr);
    // The index and counter advance by the full sample count even for one channel, while channel
    // 1's delay line stays zero.
    EXPECT_EQ (e.writeIndex, 100);
    EXPECT_EQ (e.sampleCounter, 100);
    // Output sample 0 comes out of the delay line rather than straight from the input, so it
    // differs from 0.25.
    EXPECT_NE (mono[0], 0.25f);
    for (float s : sentinel)
        ASSERT_EQ (s, 7.0f);
    EXPECT_EQ (e.delayLines[1][50], 0.0f);
}

TEST (EngineFrame, SixChannelsProcessOnlyTheFirstTwo)
{
    quib::Engine e;
    e.prepare (44100.0);
    const int n = 64;
    std::vector<std::vector<float>> data (6, std::vector<float> (n, 0.5f));
    float* ch[6];
    for (int k = 0; k < 6; ++k)
        ch[k] = data[static_cast<size_t> (k)].data();
    // Channels beyond the first two must come back exactly as they went in.
    e.process (ch, 6, n, nullptr);
    for (int k = 0; k < 2; ++k)
        EXPECT_NE (data[static_cast<size_t> (k)][0], 0.5f) << k;
    for (int k = 2; k < 6; ++k)
        for (float s : data[static_cast<size_t> (k)])
            ASSERT_EQ (s, 0.5f) << k;
}

TEST (EngineFrame, EmptyCallsDoNothing)
{
    quib::Engine e;
    e.prepare (44100.0);
    float data[4] = {1, 1, 1, 1};
    float* ch[1] = {data};
    // A zero count, zero channels and a negative count each leave the audio, the counter and the
    // write index untouched.
    e.process (ch, 1, 0, nullptr);
    e.process (ch, 0, 4, nullptr);
    e.process (ch, 1, -3, nullptr);
    EXPECT_EQ (e.sampleCounter, 0);
    EXPECT_EQ (e.writeIndex, 0);
    for (float s : data)
        EXPECT_EQ (s, 1.0f);
}

TEST (EngineFrame, SecondPrepareKeepsLearnedValuesAndRestartsTheRun)
{
    quib::Engine e;
    e.prepare (44100.0);
    // Learned values, an onset count and a ramp toward weight 55 are set up, then 500 samples are
    // run so that the delay line holds signal before the second prepare.
    e.restoreLearned (-22.0, 4.0, 1.25);
    e.onsetCount = 17;
    e.setWeightTarget (55.0);
    StereoBuffer buffer (500);
    std::fill (buffer.left.begin(), buffer.left.end(), 0.3f);
    e.process (buffer.channels(), 2, 500, nullptr);
    ASSERT_NE (e.delayLines[0][3], 0.0f);

    const double level = e.partLevelDb, seconds = e.partSeconds, match = e.partMatchDb;
    const int onsets = e.onsetCount;
    // At 96 kHz the second prepare keeps the learned values and onset count but restarts the
    // counter, finishes the weight ramp and rebuilds both lines at 577 samples (576 latency plus
    // one), all zero.
    e.prepare (96000.0);
    EXPECT_EQ (e.partLevelDb, level);
    EXPECT_EQ (e.partSeconds, seconds);
    EXPECT_EQ (e.partMatchDb, match);
    EXPECT_EQ (e.onsetCount, onsets);
    EXPECT_EQ (e.sampleCounter, 0);
    EXPECT_EQ (e.latencySamples, 576);
    EXPECT_EQ (e.weightNow, 55.0); // a ramp in progress ends at its target
    EXPECT_EQ (e.rampLeft, 0);
    for (const auto& line : e.delayLines)
    {
        ASSERT_EQ (line.size(), 577u);
        for (float s : line)
            ASSERT_EQ (s, 0.0f);
    }
}

TEST (EngineFrame, TraceWithOnlyPeriodReads20msUntilAPeriodIsFound)
{
    quib::Engine e;
    e.prepare (48000.0);
    StereoBuffer buffer (256);
    std::vector<float> period (256, -1.0f);
    quib::Engine::Trace trace;
    // Only periodMs is pointed at a buffer, prefilled with -1 so that any sample left unwritten
    // shows up.
    trace.periodMs = period.data();
    e.process (buffer.channels(), 2, 256, &trace);
    // On silence no period is found, so every sample reports the starting 960-sample period, which
    // is 20 ms at 48 kHz.
    for (float p : period)
        ASSERT_FLOAT_EQ (p, 20.0f);
}

} // namespace
