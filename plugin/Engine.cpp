#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quib
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double defaultLatencySeconds = 0.006;
constexpr double defaultLookWindowSeconds = 0.02;
constexpr double defaultLookAttackSeconds = 0.0015;
constexpr double defaultJumpDb = 1.0;
constexpr double initialPeriodSeconds = 0.02;
constexpr std::int64_t longAgo = -(std::int64_t (1) << 40); // lets the first onset come at once
constexpr double silentDb = -400.0;

// Nearest integer, halves away from zero.
std::int64_t nearest (double x)
{
    return std::llround (x);
}

double firstOrderStep (const Engine::FirstOrder& c, Engine::FirstOrderState& s, double x)
{
    const double y = c.b0 * x + c.b1 * s.x1 - c.a1 * s.y1;
    s.x1 = x;
    s.y1 = y;
    return y;
}

double biquadStep (const Engine::Biquad& c, Engine::BiquadState& s, double x)
{
    const double y = c.b0 * x + s.s1;
    s.s1 = c.b1 * x - c.a1 * y + s.s2;
    s.s2 = c.b2 * x - c.a2 * y;
    return y;
}

Engine::FirstOrder highPass (double f, double fs)
{
    const double k = std::tan (pi * f / fs);
    Engine::FirstOrder c;
    c.b0 = 1.0 / (1.0 + k);
    c.b1 = -c.b0;
    c.a1 = (k - 1.0) / (1.0 + k);
    return c;
}

Engine::Biquad lowPass300 (double fs)
{
    const double w0 = 2.0 * pi * 300.0 / fs;
    const double alpha = std::sin (w0) / 1.4142135623730951;
    const double a0 = 1.0 + alpha;
    const double cw = std::cos (w0);
    Engine::Biquad c;
    c.b0 = (1.0 - cw) / 2.0 / a0;
    c.b1 = (1.0 - cw) / a0;
    c.b2 = c.b0;
    c.a1 = -2.0 * cw / a0;
    c.a2 = (1.0 - alpha) / a0;
    return c;
}

// The two stages of the ITU-R BS.1770 K-weighting, for any rate.
Engine::Biquad kWeightingShelf (double fs)
{
    const double K = std::tan (pi * 1681.974450955533 / fs);
    const double Vh = 1.5848647011308556;
    const double Vb = 1.2587209302325617;
    const double Q = 0.7071752369554196;
    const double a0 = 1.0 + K / Q + K * K;
    Engine::Biquad c;
    c.b0 = (Vh + Vb * K / Q + K * K) / a0;
    c.b1 = 2.0 * (K * K - Vh) / a0;
    c.b2 = (Vh - Vb * K / Q + K * K) / a0;
    c.a1 = 2.0 * (K * K - 1.0) / a0;
    c.a2 = (1.0 - K / Q + K * K) / a0;
    return c;
}

Engine::Biquad kWeightingHighPass (double fs)
{
    const double K = std::tan (pi * 38.13547087602444 / fs);
    const double Q = 0.5003270373238773;
    const double a0 = 1.0 + K / Q + K * K;
    Engine::Biquad c;
    c.b0 = 1.0;
    c.b1 = -2.0;
    c.b2 = 1.0;
    c.a1 = 2.0 * (K * K - 1.0) / a0;
    c.a2 = (1.0 - K / Q + K * K) / a0;
    return c;
}

double kWeight (const Engine::Biquad& shelf, const Engine::Biquad& hp, Engine::KWeightingState& s, double x)
{
    return biquadStep (hp, s.highPass, biquadStep (shelf, s.shelf, x));
}

// A host may hand over NaN or infinity; one such sample would poison every filter state for good.
double finiteOrZero (float x)
{
    return std::isfinite (x) ? static_cast<double> (x) : 0.0;
}
} // namespace

Engine::Engine()
{
    delayLines[0].assign (1, 0.0f);
    delayLines[1].assign (1, 0.0f);
}

std::uint64_t Engine::mix64 (std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Engine::onePoleCoeff (double seconds, double fs)
{
    return -std::expm1 (-1.0 / (seconds * fs));
}

void Engine::setPeriodTiming (double periodInSamples)
{
    const double x = periodInSamples / sampleRate;
    attackCoeff = onePoleCoeff (x > 0.0005 ? x : 0.0005, sampleRate);
    const double r = 6.0 * x;
    releaseCoeff = onePoleCoeff (r < 0.05 ? 0.05 : (r > 1.0 ? 1.0 : r), sampleRate);
}

void Engine::prepare (double newSampleRate)
{
    const double fs = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    sampleRate = fs;

    const double latencySeconds =
        latencySecondsSetting >= 0.0 ? latencySecondsSetting : defaultLatencySeconds;
    latencySamples = static_cast<std::int32_t> (nearest (fs * latencySeconds));
    for (auto& line : delayLines)
        line.assign (static_cast<std::size_t> (latencySamples) + 1, 0.0f);
    writeIndex = 0;

    hp90 = highPass (90.0, fs);
    hp10 = highPass (10.0, fs);
    lp300 = lowPass300 (fs);
    kShelf = kWeightingShelf (fs);
    kHighPass = kWeightingHighPass (fs);

    envelopeCoeff = onePoleCoeff (0.05, fs);
    holdCoeff = onePoleCoeff (0.01, fs);
    trackCoeff = onePoleCoeff (0.04, fs);
    capturedDecayCoeff = onePoleCoeff (0.01, fs);
    lookAttackCoeff = onePoleCoeff (
        lookAttackSecondsSetting > 0.0 ? lookAttackSecondsSetting : defaultLookAttackSeconds, fs);
    jumpDb = jumpDbSetting >= 0.0 ? jumpDbSetting : defaultJumpDb;
    subLength = static_cast<std::int32_t> (std::max<std::int64_t> (1, nearest (0.001 * fs)));
    ringLength = 45;
    lookWindowLength = nearest (
        (lookWindowSecondsSetting >= 0.0 ? lookWindowSecondsSetting : defaultLookWindowSeconds) * fs);
    minPeriodSamples = 0.0025 * fs;
    maxPeriodSamples = 0.04 * fs;
    maxGapSamples = nearest (0.08 * fs);
    onsetSpacing = nearest (0.05 * fs);
    mainWindowLength = onsetSpacing;
    rampLength = static_cast<std::int32_t> (std::max<std::int64_t> (1, nearest (0.03 * fs)));
    blockLength = static_cast<std::int32_t> (std::max<std::int64_t> (1, nearest (0.05 * fs)));
    levelGlideCoeff = onePoleCoeff (0.5, fs);
    matchMaxCount = 20.0 * fs;
    priorDecay = std::exp (-1.0 / (20.0 * fs));
    matchCoeff = onePoleCoeff (0.5, fs);
    envelopeFloor = 0.001;
    // sqrt(3) * 10^(-96/20): uniform noise of this peak has an RMS of -96 dBFS.
    noiseAmplitude = static_cast<float> (std::sqrt (3.0) * std::pow (10.0, -96.0 / 20.0));

    hp90State = {};
    hp10State = {};
    lp300State = {};
    cellPrev = {};
    lookHp90State = {};
    kInState = {};
    kOutState = {};
    armed = false;
    mainGrDb = 0.0;
    envelope = 0.0;
    lastCrossing = -1;
    periodHistory = {};
    periodCount = 0;
    periodSamples = initialPeriodSeconds * fs;
    setPeriodTiming (periodSamples);
    mainOnsetAt = longAgo;
    lookOnsetAt = longAgo;
    mainHold = 0.0;
    lookHold = 0.0;
    mainTrackDb = -50.0;
    lookTrackDb = -50.0;
    lookGrDb = 0.0;
    mainWindowEnd = -1;
    lookWindowEnd = -1;
    ringDb.fill (silentDb);
    subMaxDb = silentDb;
    ringMaxDb = silentDb;
    subCount = 0;
    ringIndex = 0;
    capturedGrDb = 0.0;
    restartGrDb = 0.0;
    rampLeft = 0;
    weightNow = weightTarget;
    updateMakeup (weightTarget, levelUsedDb);
    sampleCounter = 0;
    blockMaxGr = 0.0f;

    blendMatchPrior (1.0);
}

double Engine::expectedReductionDb (double w, double lvl)
{
    int column;
    double fw;
    if (w < 0.0)
    {
        column = 0;
        fw = 0.0;
    }
    else if (w > 100.0)
    {
        column = 9;
        fw = 1.0;
    }
    else
    {
        const double x = (w * 0.01) * 10.0;
        column = std::min (static_cast<int> (x), 9);
        fw = x - column;
    }

    int row;
    double fl;
    if (lvl < -36.0)
    {
        row = 0;
        fl = 0.0;
    }
    else if (lvl > -6.0)
    {
        row = 4;
        fl = 1.0;
    }
    else
    {
        row = lvl <= -30.0 ? 0 : lvl <= -24.0 ? 1 : lvl <= -18.0 ? 2 : lvl <= -12.0 ? 3 : 4;
        fl = (lvl - makeupLevelDb[row]) / (makeupLevelDb[row + 1] - makeupLevelDb[row]);
    }

    const double* m0 = makeupDb[row];
    const double* m1 = makeupDb[row + 1];
    const double r0 = m0[column] + (m0[column + 1] - m0[column]) * fw;
    const double r1 = m1[column] + (m1[column + 1] - m1[column]) * fw;
    return r0 + (r1 - r0) * fl;
}

void Engine::updateMakeup (double w, double lvl)
{
    const double driveDb = (27.0 * w) * 0.01;
    drive = std::pow (10.0, driveDb / 20.0);
    makeupGainDb = expectedReductionDb (w, lvl) - driveDb;
    makeupGain = std::pow (10.0, makeupGainDb / 20.0);
}

void Engine::blendMatchPrior (double keep)
{
    const double n = matchCount;
    const double pw = priorWeight;
    if (n > 0.0 && inPower > 1e-10 && outPower > 1.0000000000000002e-14)
    {
        const double d = std::clamp (10.0 * std::log10 (inPower / outPower) - makeupGainDb, -10.0, 10.0);
        priorDb = (pw * priorDb + n * d) / (n + pw);
    }
    priorWeight = keep * std::min (matchMaxCount, n + pw);
    matchCount = 0.0;
    inPower = 0.0;
    outPower = 0.0;
    matchHold = rampLength + static_cast<std::int32_t> (nearest (0.3 * sampleRate));
}

void Engine::setWeightTarget (double h)
{
    blendMatchPrior (std::exp (-std::fabs (h - weightTarget) / 10.0));
    rampLeft = rampLength;
    weightTarget = h;
    weightStep = (h - weightNow) / rampLength;
}

void Engine::setNoiseSeed (std::uint64_t seed)
{
    channelSeeds[0] = mix64 (seed + 0xC4D3775956210000ull);
    channelSeeds[1] = mix64 (seed + 0x9688C18C27B3ED03ull);
}

void Engine::restoreLearned (double levelDb, double seconds, double matchDb)
{
    if (!std::isfinite (levelDb) || !std::isfinite (seconds) || seconds <= 0.0)
        return;

    const double lvl = std::clamp (levelDb, -80.0, 6.0);
    partLevelDb = lvl;
    levelUsedDb = lvl;
    partMeanSquare = std::pow (10.0, lvl / 10.0);
    partSeconds = std::min (seconds, 10.0);

    if (std::isfinite (matchDb) && matchEnabled)
    {
        const double m = std::clamp (matchDb, -10.0, 10.0);
        partMatchDb = m;
        priorDb = m;
        matchGain = std::pow (10.0, m / 20.0);
        matchCount = 0.0;
        matchHold = 0;
        priorWeight = matchMaxCount;
        inPower = 0.0;
        outPower = 0.0;
    }

    updateMakeup (weightNow, lvl);
}

void Engine::process (float* const* channels, int numChannels, int numSamples, const Trace* trace)
{
    if (numSamples < 1 || numChannels < 1)
        return;

    Frame f;
    f.numChannels = std::min (numChannels, 2);

    for (int j = 0; j < numSamples; ++j)
    {
        for (int k = 0; k < f.numChannels; ++k)
            f.x[k] = finiteOrZero (channels[k][j]);

        delay (f);
        learnLevel (f);
        glideLevelAndRampWeight();
        computeDetectorInputs (f);
        lowPassAndFollowEnvelope (f);
        trackPeriod();
        detectMain (f);
        computeMainGain (f);
        detectLookAhead (f);
        combineReduction (f);
        for (int k = 0; k < f.numChannels; ++k)
            channels[k][j] = applyGainCell (f, k);
        updateLoudnessMatch (f);
        finishSample (f, trace, j);
    }
}

void Engine::delay (Frame& f)
{
    const std::int32_t r = writeIndex == latencySamples ? 0 : writeIndex + 1;
    for (int k = 0; k < f.numChannels; ++k)
    {
        delayLines[k][static_cast<std::size_t> (writeIndex)] = static_cast<float> (f.x[k]);
        // The pass-through path writes raw host samples into the line, so guard the read as well.
        f.d[k] = finiteOrZero (delayLines[k][static_cast<std::size_t> (r)]);
    }
    writeIndex = r;
}

void Engine::learnLevel (Frame&)
{
}

void Engine::endLearningBlock()
{
}

void Engine::glideLevelAndRampWeight()
{
}

void Engine::computeDetectorInputs (Frame& f)
{
    for (int k = 0; k < f.numChannels; ++k)
        f.v[k] = f.d[k] * drive;
}

void Engine::lowPassAndFollowEnvelope (Frame&)
{
}

void Engine::trackPeriod()
{
}

void Engine::detectMain (Frame&)
{
}

void Engine::computeMainGain (Frame&)
{
}

void Engine::detectLookAhead (Frame&)
{
}

void Engine::combineReduction (Frame&)
{
}

float Engine::applyGainCell (Frame& f, int k)
{
    return static_cast<float> ((makeupGain * f.v[k]) * matchGain);
}

void Engine::updateLoudnessMatch (const Frame&)
{
}

void Engine::finishSample (const Frame& f, const Trace* trace, int j)
{
    if (static_cast<float> (f.G) > blockMaxGr)
        blockMaxGr = static_cast<float> (f.G);

    if (trace != nullptr)
    {
        if (trace->grDb != nullptr)
            trace->grDb[j] = static_cast<float> (f.G);
        if (trace->periodMs != nullptr)
            trace->periodMs[j] = static_cast<float> (periodSamples / sampleRate * 1000.0);
        if (trace->inOnsetWindow != nullptr)
            trace->inOnsetWindow[j] = sampleCounter < mainWindowEnd ? 1.0f : 0.0f;
        if (trace->matchDb != nullptr)
            trace->matchDb[j] = static_cast<float> (partMatchDb);
    }
    ++sampleCounter;
}

} // namespace quib
