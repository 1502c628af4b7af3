#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quib
{
#ifdef QUIB_PLAIN_ENGINE
// The plain twin (tests only) evaluates the formulas straightforwardly; its names are its own, so that it
// links into one program with the engine it checks.
inline namespace plain
{
#endif

// The DSP core: look-ahead delay, program-level learning, period tracking, two detectors, an
// anti-aliased saturating gain cell, makeup, loudness match and a seeded noise floor.
// Standard C++ only, so it builds, tests and benchmarks without JUCE.
class Engine
{
public:
    struct FirstOrder
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    };

    // Second-order coefficients, already divided by a0.
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    struct FirstOrderState
    {
        double x1 = 0.0, y1 = 0.0;
    };

    // Transposed direct form II.
    struct BiquadState
    {
        double s1 = 0.0, s2 = 0.0;
    };

    struct KWeightingState
    {
        BiquadState shelf, highPass;
    };

    // Optional per-sample outputs for inspection; any pointer may be null.
    struct Trace
    {
        float* grDb = nullptr;
        float* periodMs = nullptr;
        float* inOnsetWindow = nullptr;
        float* matchDb = nullptr;
    };

    // The saturating gain cell at one linear reduction g = 1/gain - 1 (g > 0): its curve u(x) solves
    // u + A (tanh(0.6 u + 0.15) - c0) = x, which is x / (1 + g) for small x and bends more on one side
    // than on the other.
    struct GainCell
    {
        explicit GainCell (double reduction);
        GainCell (double reduction, double gain);
        // Newton's method from x / (1 + g).
        double solve (double x) const;
        // Antiderivative of the residue u(x) - x / (1 + g), given u = u(x).
        double antiderivative (double x, double u) const;
        // The residue averaged over the step from the previous input vp to v (first-order anti-aliasing).
        double residue (double v, double vp) const;
        // The same, given u(v) and u(vp) when the inputs are not near-equal.
        double residueBetween (double v, double uv, double vp, double up) const;

        double g, A, B;
        double inverseOnePlusG;
    };

    static constexpr int ringCapacity = 64;

    // The highest rate any host runs at (eight times 192 kHz); a rate above it is taken as invalid.
    static constexpr double maxSampleRate = 1536000.0;

    static constexpr double makeupLevelDb[6] = {-36.0, -30.0, -24.0, -18.0, -12.0, -6.0};

    // Expected gain reduction in dB, rows by program level, columns by weight 0, 10, ... 100.
    static constexpr double makeupDb[6][11] = {
        {0, 0, 0, 0, 0, 0, 0, 0.15, 0.61, 1.45, 2.64},
        {0, 0, 0, 0, 0.01, 0.23, 0.77, 1.68, 2.94, 4.41, 6.0},
        {0, 0, 0.03, 0.32, 0.94, 1.94, 3.25, 4.75, 6.36, 8.05, 9.8},
        {0.07, 0.42, 1.13, 2.21, 3.57, 5.1, 6.73, 8.44, 10.19, 11.95, 13.71},
        {1.33, 2.49, 3.9, 5.46, 7.11, 8.82, 10.58, 12.34, 14.09, 15.8, 17.42},
        {4.3, 5.89, 7.55, 9.28, 11.04, 12.8, 14.54, 16.23, 17.8, 19.1, 19.83},
    };

    Engine();

    void prepare (double sampleRate);
    void process (float* const* channels, int numChannels, int numSamples, const Trace* trace);
    void setNoiseSeed (std::uint64_t seed);
    void setWeightTarget (double weight);
    void blendMatchPrior (double keep);
    void updateMakeup (double weight, double levelDb);
    static double expectedReductionDb (double weight, double levelDb);
    void restoreLearned (double levelDb, double seconds, double matchDb);

    // SplitMix64's output finaliser.
    static std::uint64_t mix64 (std::uint64_t z);
    // One-pole coefficient 1 - exp(-1/(seconds * fs)).
    static double onePoleCoeff (double seconds, double fs);

    // Delay line
    double sampleRate = 44100.0;
    std::int32_t latencySamples = 0;
    std::int32_t writeIndex = 0;
    double latencySecondsSetting = -1.0;
    std::array<std::vector<float>, 2> delayLines;

    // Filters
    FirstOrder hp90;
    FirstOrder hp10;
    Biquad lp300;
    std::array<FirstOrderState, 2> hp90State{};
    std::array<FirstOrderState, 2> hp10State{};
    BiquadState lp300State;
    std::array<double, 2> cellPrev{};

    // Period tracking and detectors
    double mainGrDb = 0.0;
    double attackCoeff = 1.0;
    double releaseCoeff = 1.0;
    double capturedDecayCoeff = 1.0;
    double envelope = 0.0;
    double envelopeCoeff = 1.0;
    double envelopeFloor = 0.0;
    bool armed = false;
    std::int64_t lastCrossing = -1;
    std::int64_t maxGapSamples = 0;
    std::array<double, 3> periodHistory{};
    std::int32_t periodCount = 0;
    double periodSamples = 0.0;
    double minPeriodSamples = 0.0;
    double maxPeriodSamples = 0.0;
    double mainHold = 0.0;
    double mainTrackDb = -50.0;
    double holdCoeff = 1.0;
    double trackCoeff = 1.0;
    std::int64_t mainOnsetAt = 0;
    std::int64_t onsetSpacing = 0;
    std::int64_t mainWindowEnd = -1;
    std::int64_t mainWindowLength = 0;
    std::int64_t lookWindowEnd = -1;
    std::int64_t lookWindowLength = 0;
    std::int64_t lookOnsetAt = 0;
    double lookGrDb = 0.0;
    double lookHold = 0.0;
    double lookTrackDb = -50.0;
    std::array<FirstOrderState, 2> lookHp90State{};
    double lookAttackCoeff = 1.0;
    double jumpDb = 6.0;
    double lookWindowSecondsSetting = -1.0;
    double lookAttackSecondsSetting = -1.0;
    double jumpDbSetting = -1.0;
    std::array<double, ringCapacity> ringDb{};
    double subMaxDb = -400.0;
    double ringMaxDb = -400.0;
    std::int32_t subLength = 44;
    std::int32_t ringLength = 45;
    std::int32_t subCount = 0;
    std::int32_t ringIndex = 0;
    // The main detector's slices of 20 log10(a), kept like the look-ahead's: a held tone's spikes come
    // back at about the height they had, and only a level above what the last 45 ms held is a new note.
    std::array<double, ringCapacity> mainRingDb{};
    double mainSubMaxDb = -400.0;
    // What an onset must rise above: the peak of the ring's slices but the newest few, which hold the
    // rising note's own attack and would hold its onset back.
    std::int32_t onsetRecentSlices = 3;
    double mainOnsetRefDb = -400.0;
    double lookOnsetRefDb = -400.0;
    // How far above that peak an onset must rise, dB (-infinity: the reference rule alone). A held
    // band-limited tone's sampled spikes differ by up to about 0.8 dB from period to period.
    double onsetMarginDb = 1.0;
    double capturedGrDb = 0.0;
    double restartGrDb = 0.0;

    // Weight and makeup
    double weightNow = 30.0;
    double weightTarget = 30.0;
    double weightStep = 0.0;
    std::int32_t rampLeft = 0;
    std::int32_t rampLength = 1;
    double drive = 1.0;
    double makeupGain = 1.0;
    double makeupGainDb = 0.0;

    // Program-level learning
    double partLevelDb = -18.0;
    double levelUsedDb = -18.0;
    double levelGlideCoeff = 1.0;
    double partMeanSquare = 0.0158489319246111;
    double partSeconds = 0.0;
    double blockSum = 0.0;
    double shortMeanSquare = 0.0;
    double divergedSeconds = 0.0;
    std::int32_t blockLength = 2205;
    std::int32_t blockCount = 0;
    bool learnEnabled = true;

    // Loudness match
    Biquad kShelf;
    Biquad kHighPass;
    std::array<KWeightingState, 2> kInState{};
    std::array<KWeightingState, 2> kOutState{};
    double matchMaxCount = 1.0;
    double priorDecay = 1.0;
    double matchCoeff = 1.0;
    double inPower = 0.0;
    double outPower = 0.0;
    double matchCount = 0.0;
    double priorDb = 0.0;
    double priorWeight = 0.0;
    std::int32_t matchHold = 0;
    std::int32_t burstHoldSamples = 0; // the hold after a burst (far above any program) in the input
    double partMatchDb = 0.0;
    double matchGain = 1.0;
    bool matchEnabled = true;

    // Noise floor and meters
    std::array<std::uint64_t, 2> channelSeeds{0xE220A8397B1DCDAFull, 0xE220A8397B1DCDAFull};
    float noiseAmplitude = 0.0f;
    std::int64_t sampleCounter = 0;
    float blockMaxGr = 0.0f;
    std::int32_t onsetCount = 0;

private:
    // Values that live for one sample frame only.
    struct Frame
    {
        int numChannels = 0;
        double x[2] = {};
        double d[2] = {};
        double v[2] = {};
        double channelSum = 0.0;
        double a = 0.0;
        double b = 0.0;
        double levelDb[4] = {}; // 20 log10(x + 1e-12) of mainHold, a, b and lookHold
        double s = 0.0;
        double gr = 0.0;
        double G = 0.0;
        double gain = 1.0;
        double g = 0.0;
        double bias = 0.0;
        std::uint64_t noiseBase = 0;
        double inP = 0.0;
        double outP = 0.0;
    };

    // Per channel, where the cell last evaluated tanh: the start for the next sample's solves.
    std::array<double, 2> cellFromU{}, cellFromTh{};
    std::array<bool, 2> cellFromValid{};
    // What the makeup needs of the weight alone, for the weight it was made at.
    struct MakeupCache
    {
        double weight = -1.0, drive = 0.0;
        double rowsAtWeight[6] = {};
    } makeupCache;

    void setPeriodTiming (double periodInSamples);
    void refreshMakeup (double weight, double levelDb);
    void resolveGains();
    bool makeupGainPending = false, matchGainPending = false;

    void delay (Frame& f);
    void learnLevel (Frame& f);
    void endLearningBlock();
    void glideLevelAndRampWeight();
    void computeDetectorInputs (Frame& f);
    void lowPassAndFollowEnvelope (Frame& f);
    void trackPeriod (const Frame& f);
    void holdAndMeasureLevels (Frame& f);
    void detectMain (const Frame& f);
    void computeMainGain (Frame& f);
    void detectLookAhead (const Frame& f);
    void fillSliceRings (const Frame& f);
    void combineReduction (Frame& f);
    template <int numChannels> void applyGainCell (Frame& f, float* const* channels, int index);
    void updateLoudnessMatch (const Frame& f);
    void finishSample (const Frame& f, const Trace* trace, int index);
};

#ifdef QUIB_PLAIN_ENGINE
} // namespace plain
#endif
} // namespace quib
