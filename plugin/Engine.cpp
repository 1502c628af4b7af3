#include "Engine.h"
#include "EngineMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quib
{

namespace
{
constexpr double largestFloat = static_cast<double> (std::numeric_limits<float>::max());
constexpr double pi = 3.14159265358979323846;
constexpr double defaultLatencySeconds = 0.006;
constexpr double defaultLookWindowSeconds = 0.02;
constexpr double defaultLookAttackSeconds = 0.0015;
constexpr double defaultJumpDb = 1.0;
constexpr double initialPeriodSeconds = 0.02;
constexpr std::int64_t longAgo = -(std::int64_t (1) << 40); // lets the first onset come at once
constexpr double silentDb = -400.0;

constexpr double learningBlockSeconds = 0.05; // time step of the block logic, whatever the block's length
// +6 dB, the highest level a restore accepts: a louder block (a burst from upstream) is learned as this,
// so that one burst cannot lift the level so far that every later block reads as a quiet passage.
constexpr double loudestLearnedMeanSquare = 3.9810717055349722;
// +20 dB: the K-weighted power of an input sample, summed over the channels, that input within +6 dBFS
// never reaches (at most about 94 at any rate from 300 Hz up).
constexpr double burstPower = 100.0;
// After a burst the residue's 10 Hz high-pass rings on: from the largest float driven by 27 dB it takes
// about 1.6 s to fall below the noise floor.
constexpr double burstHoldSeconds = 2.0;
constexpr double detectorFloorDb = -50.0;
constexpr double onsetRiseDb = 6.0;

double medianOfThree (double a, double b, double c)
{
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}

constexpr double kneeLinear = 0.251188643150958;              // -12 dB
constexpr double detectorFloorLinear = 0.0031622776601683794; // -50 dB

#ifdef QUIB_PLAIN_ENGINE
// The plain twin takes the C library's functions.
namespace math
{
inline double exp (double x)
{
    return std::exp (x);
}
inline double log10 (double x)
{
    return std::log10 (x);
}
inline double log1p (double x)
{
    return std::log1p (x);
}
inline double tanh (double x)
{
    return std::tanh (x);
}
inline double dbToGain (double x)
{
    return std::pow (10.0, x / 20.0);
}
} // namespace math
#else
namespace math = fastmath;
#endif

#if defined(__GNUC__) && !defined(__clang__) && !defined(QUIB_PLAIN_ENGINE)
// Four lanes of doubles in GCC's vector extension: the four Newton solves of a stereo sample take their
// first step as one (two SSE2 halves, or one AVX register in the x86-64-v3 build).
#define QUIB_CELL_LANES 1
// Only inlined functions take and return these, so the note on their argument passing does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Lanes4 __attribute__ ((vector_size (32)));
typedef std::int64_t LaneBits4 __attribute__ ((vector_size (32)));

// fastmath::expWithTail for arguments within +-700, lane by lane with the same arithmetic.
inline Lanes4 expLanes (const Lanes4& x, const Lanes4& tail)
{
    constexpr double P1 = 1.66666666666666019037e-01;
    constexpr double P2 = -2.77777777770155933842e-03;
    constexpr double P3 = 6.61375632143793436117e-05;
    constexpr double P4 = -1.65339022054652515390e-06;
    constexpr double P5 = 4.13813679705723846039e-08;
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52
    constexpr std::int64_t roundingShiftBits = 0x4338000000000000;
    const Lanes4 shifted = x * fastmath::invLn2 + roundingShift;
    const Lanes4 kd = shifted - roundingShift;
    const Lanes4 hi = x - kd * fastmath::ln2Hi;
    const Lanes4 lo = kd * fastmath::ln2Lo - tail;
    const Lanes4 r = hi - lo;
    const Lanes4 t = r * r;
    const Lanes4 c = r - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    const Lanes4 y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);
    const LaneBits4 k = (LaneBits4)shifted - roundingShiftBits; // the integer kd (a cast keeps the bits)
    return y * (Lanes4)((k + 1023) << 52);
}

// fastmath::dbToGain lane by lane, for levels within +-6000 dB.
inline Lanes4 dbToGainLanes (const Lanes4& x)
{
    constexpr double cHi = 0.11512925464970228;
    constexpr double cLo = 5.7995642524661006e-18;
    constexpr double splitter = 134217729.0;
    constexpr double cHiHi = splitter * cHi - (splitter * cHi - cHi);
    constexpr double cHiLo = cHi - cHiHi;
    const Lanes4 sx = splitter * x;
    const Lanes4 xHi = sx - (sx - x);
    const Lanes4 xLo = x - xHi;
    const Lanes4 p = x * cHi;
    const Lanes4 err = ((xHi * cHiHi - p) + xHi * cHiLo + xLo * cHiHi) + xLo * cHiLo;
    return expLanes (p, err + x * cLo);
}

// 20 log10(x) lane by lane, with the arithmetic of fastmath::log for normal positive x.
inline Lanes4 decibelsLanes (const Lanes4& x)
{
    constexpr double Lg1 = 6.666666666666735130e-01;
    constexpr double Lg2 = 3.999999999940941908e-01;
    constexpr double Lg3 = 2.857142874366239149e-01;
    constexpr double Lg4 = 2.222219843214978396e-01;
    constexpr double Lg5 = 1.818357216161805012e-01;
    constexpr double Lg6 = 1.531383769920937332e-01;
    constexpr double Lg7 = 1.479819860511658591e-01;
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52
    constexpr std::int64_t roundingShiftBits = 0x4338000000000000;
    const LaneBits4 bits = (LaneBits4)x;
    LaneBits4 k = ((bits >> 52) & 0x7ff) - 1023;
    Lanes4 m = (Lanes4)((bits & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000); // [1, 2)
    const LaneBits4 high = m > 1.4142135623730951;
    m = high ? m * 0.5 : m;
    k = k - high; // a true comparison is -1
    const Lanes4 f = m - 1.0;
    const Lanes4 dk = (Lanes4)(k + roundingShiftBits) - roundingShift; // the integer k as a double
    const Lanes4 s = f / (2.0 + f);
    const Lanes4 z = s * s;
    const Lanes4 w = z * z;
    const Lanes4 t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const Lanes4 t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const Lanes4 R = t2 + t1;
    const Lanes4 hfsq = 0.5 * f * f;
    const Lanes4 ln = dk * fastmath::ln2Hi - ((hfsq - (s * (hfsq + R) + dk * fastmath::ln2Lo)) - f);
    return 20.0 * (ln * fastmath::invLn10);
}

// fastmath::tanhFraction lane by lane (beyond |z| = 20, where tanh is 1, as e / e with e = exp(40)).
inline void tanhFractionLanes (const Lanes4& z, Lanes4& num, Lanes4& den)
{
    constexpr double P0 = -9.64399179425052238628E-1;
    constexpr double P1 = -9.92877231001918586564E1;
    constexpr double P2 = -1.61468768441708447952E3;
    constexpr double Q0 = 1.12811678491632931402E2;
    constexpr double Q1 = 2.23548839060100448583E3;
    constexpr double Q2 = 4.84406305325125486048E3;
    const Lanes4 s = z * z;
    const Lanes4 p = (P0 * s + P1) * s + P2;
    const Lanes4 q = ((s + Q0) * s + Q1) * s + Q2;
    num = z * q + z * s * p;
    den = q;
    const Lanes4 absZ = z < 0.0 ? -z : z;
    const LaneBits4 far = absZ >= 0.625;
    if ((far[0] | far[1] | far[2] | far[3]) == 0)
        return;
    const Lanes4 e = expLanes (2.0 * (absZ < 20.0 ? absZ : 20.0), Lanes4{});
    num = far ? (z < 0.0 ? 1.0 - e : e - 1.0) : num;
    den = far ? e + 1.0 : den;
}
#endif

// 4:1 above -12 dB, at most 35 dB of reduction; a NaN gives none.
double staticCurveDb (double levelDb)
{
    const double gr = 0.75 * (levelDb + 12.0);
    if (!(gr > 0.0))
        return 0.0;
    return gr < 35.0 ? gr : 35.0;
}

constexpr double cellC0 = 0.14888503362331798;          // tanh(0.15)
constexpr double cellSlopeDivisor = 0.58669994805779;   // 0.6 (1 - tanh^2(0.15))
constexpr double cellDerivDivisor = 0.9778332467629834; // 1 - tanh^2(0.15)
constexpr double cellLc0 = 0.011208063908581867;        // ln cosh 0.15
constexpr double ln2 = 0.6931471805599453;
constexpr double cellNearEqual = 1e-6; // closer inputs take the midpoint, not a vanishing divisor
constexpr int cellMaxSteps = 12;

// Newton's method on the cell curve: |f''| / (2 f') <= 0.6 and f' >= 1, so after a step of du the
// iterate is within 0.6 du^2 of the root. Below 1e-8 a further step changes nothing that matters, which
// saves the step that the criterion |du| <= 1e-13 (|u| + 1) alone would still take.
inline bool newtonSettled (double du, double u)
{
    const double scale = std::fabs (u) + 1.0;
#ifdef QUIB_PLAIN_ENGINE
    return std::fabs (du) <= 1e-13 * scale;
#else
    return std::fabs (du) <= 1e-13 * scale || du * du <= 1e-16 * scale;
#endif
}

// ln cosh z without overflow.
double lnCosh (double z)
{
    const double az = std::fabs (z);
    return az + math::log1p (math::exp (-2.0 * az)) - ln2;
}

// SplitMix64's output finaliser.
inline std::uint64_t splitMix (std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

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

// At half the rate or above, a filter's prewarped tangent turns negative or blows up and its pole leaves
// the unit circle: at rates that low (below 3.74 kHz for the loudness shelf) each filter is designed just
// below half the rate. The rate itself stays, so every time constant and length keeps its length in time.
double designFrequency (double f, double fs)
{
    return std::min (f, 0.45 * fs);
}

Engine::FirstOrder highPass (double f, double fs)
{
    const double k = std::tan (pi * designFrequency (f, fs) / fs);
    Engine::FirstOrder c;
    c.b0 = 1.0 / (1.0 + k);
    c.b1 = -c.b0;
    c.a1 = (k - 1.0) / (1.0 + k);
    return c;
}

Engine::Biquad lowPass300 (double fs)
{
    const double w0 = 2.0 * pi * designFrequency (300.0, fs) / fs;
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
    const double K = std::tan (pi * designFrequency (1681.974450955533, fs) / fs);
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
    const double K = std::tan (pi * designFrequency (38.13547087602444, fs) / fs);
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

Engine::GainCell::GainCell (double reduction) : GainCell (reduction, 1.0 / (1.0 + reduction))
{
}

Engine::GainCell::GainCell (double reduction, double gain)
    : g (reduction), A (reduction / cellSlopeDivisor), B (reduction / cellDerivDivisor),
      inverseOnePlusG (gain)
{
}

double Engine::GainCell::solve (double x) const
{
    double u = x * inverseOnePlusG;
    for (int step = 0; step < cellMaxSteps; ++step)
    {
        const double th = math::tanh (0.6 * u + 0.15);
        const double du = (A * (th - cellC0) + u - x) / (B * (1.0 - th * th) + 1.0);
        u = u - du;
        if (newtonSettled (du, u))
            break;
    }
    return u;
}

double Engine::GainCell::antiderivative (double x, double u) const
{
    return x * u - (A * ((lnCosh (0.6 * u + 0.15) - cellLc0) / 0.6 - cellC0 * u) + u * u / 2.0) -
           x * x / (2.0 * (1.0 + g));
}

double Engine::GainCell::residueBetween (double v, double uv, double vp, double up) const
{
    return (antiderivative (v, uv) - antiderivative (vp, up)) / (v - vp);
}

double Engine::GainCell::residue (double v, double vp) const
{
    if (std::fabs (v - vp) < cellNearEqual)
    {
        const double m = 0.5 * (vp + v);
        return solve (m) - m / (1.0 + g);
    }
    return residueBetween (v, solve (v), vp, solve (vp));
}

Engine::Engine()
{
    delayLines[0].assign (1, 0.0f);
    delayLines[1].assign (1, 0.0f);
}

std::uint64_t Engine::mix64 (std::uint64_t z)
{
    return splitMix (z);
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
    // A rate no host runs at (none, or beyond the highest) falls back to the usual one, so the delay
    // line stays small whatever a host passes.
    const double fs = newSampleRate > 0.0 && newSampleRate <= maxSampleRate ? newSampleRate : 44100.0;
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
    burstHoldSamples = static_cast<std::int32_t> (nearest (burstHoldSeconds * fs));
    envelopeFloor = 0.001;
    // sqrt(3) * 10^(-96/20): uniform noise of this peak has an RMS of -96 dBFS.
    noiseAmplitude = static_cast<float> (std::sqrt (3.0) * std::pow (10.0, -96.0 / 20.0));

    hp90State = {};
    hp10State = {};
    cellFromValid = {};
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
    mainRingDb.fill (silentDb);
    mainSubMaxDb = silentDb;
    mainOnsetRefDb = silentDb;
    lookOnsetRefDb = silentDb;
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

namespace
{
// The weight's column of the table: its position and fraction, clamped at the edges.
void weightColumn (double w, int& column, double& fw)
{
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
}

// Interpolates between the level rows, given each row already interpolated at the weight.
double interpolateLevel (const double* rowsAtWeight, double lvl)
{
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
        fl = (lvl - Engine::makeupLevelDb[row]) /
             (Engine::makeupLevelDb[row + 1] - Engine::makeupLevelDb[row]);
    }
    const double r0 = rowsAtWeight[row];
    const double r1 = rowsAtWeight[row + 1];
    return r0 + (r1 - r0) * fl;
}

void rowsAtWeight (double w, double* rows)
{
    int column;
    double fw;
    weightColumn (w, column, fw);
    for (int row = 0; row < 6; ++row)
    {
        const double* m = Engine::makeupDb[row];
        rows[row] = m[column] + (m[column + 1] - m[column]) * fw;
    }
}
} // namespace

double Engine::expectedReductionDb (double w, double lvl)
{
    double rows[6];
    rowsAtWeight (w, rows);
    return interpolateLevel (rows, lvl);
}

void Engine::updateMakeup (double w, double lvl)
{
    refreshMakeup (w, lvl);
    resolveGains();
}

// The library is built position-independent, where only inline functions are sure to be inlined.
inline void Engine::refreshMakeup (double w, double lvl)
{
    const double driveDb = (27.0 * w) * 0.01;
#ifdef QUIB_PLAIN_ENGINE
    drive = math::dbToGain (driveDb);
    double rows[6];
    rowsAtWeight (w, rows);
    makeupGainDb = interpolateLevel (rows, lvl) - driveDb;
    makeupGain = math::dbToGain (makeupGainDb);
#else
    // The level glides far more often than the weight ramps: keep what depends on the weight alone.
    if (!(w == makeupCache.weight && drive == makeupCache.drive))
    {
        drive = fastmath::dbToGain (driveDb);
        rowsAtWeight (w, makeupCache.rowsAtWeight);
        makeupCache.weight = w;
        makeupCache.drive = drive;
    }
    makeupGainDb = interpolateLevel (makeupCache.rowsAtWeight, lvl) - driveDb;
    makeupGainPending = true; // the linear gain is taken with the sample's other gains (resolveGains)
#endif
}

// The makeup and loudness-correction gains a sample left in dB only, as linear gains.
void Engine::resolveGains()
{
#ifdef QUIB_CELL_LANES
    // The same lanes as inside a block, so that where a block ends changes no bit.
    const Lanes4 gains = dbToGainLanes (Lanes4{0.0, makeupGainDb, partMatchDb, 0.0});
    if (makeupGainPending)
        makeupGain = gains[1];
    if (matchGainPending)
        matchGain = gains[2];
#else
    if (makeupGainPending)
        makeupGain = math::dbToGain (makeupGainDb);
    if (matchGainPending)
        matchGain = math::dbToGain (partMatchDb);
#endif
    makeupGainPending = matchGainPending = false;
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

// Every stage is inlined here, and the loop is built twice: for the x86-64 baseline and for processors
// with AVX2 and FMA (x86-64-v3), chosen once when the library loads. Not under ThreadSanitizer, which
// instruments the choosing function, and that runs while the library loads, before its run-time is up.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) &&      \
    !defined(QUIB_PLAIN_ENGINE)
__attribute__ ((flatten, target_clones ("arch=x86-64-v3", "default")))
#endif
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
        f.channelSum = f.a = f.b = f.inP = f.outP = 0.0;

        delay (f);
        learnLevel (f);
        glideLevelAndRampWeight();
        computeDetectorInputs (f);
        lowPassAndFollowEnvelope (f);
        trackPeriod (f);
        holdAndMeasureLevels (f);
        detectMain (f);
        computeMainGain (f);
        detectLookAhead (f);
        combineReduction (f);
        if (f.numChannels == 2)
            applyGainCell<2> (f, channels, j);
        else
            applyGainCell<1> (f, channels, j);
        updateLoudnessMatch (f);
        finishSample (f, trace, j);
    }
    resolveGains();
}

inline void Engine::delay (Frame& f)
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

inline void Engine::learnLevel (Frame& f)
{
    double q = 0.0;
    for (int k = 0; k < f.numChannels; ++k)
        if (std::fabs (f.d[k]) <= static_cast<double> (std::numeric_limits<float>::max()))
            q += f.d[k] * f.d[k];
    blockSum += f.numChannels == 2 ? q * 0.5 : q; // the mean over channels

    if (!learnEnabled)
        return;
    ++blockCount;
    // At or past: a prepare at a lower rate may shorten the block below the count already reached.
    if (blockCount >= blockLength)
        endLearningBlock();
}

void Engine::endLearningBlock()
{
    const double m = std::min (blockSum / blockCount, loudestLearnedMeanSquare);
    const double bdb = 10.0 * std::log10 (m + 1e-30);
    blockSum = 0.0;
    blockCount = 0;

    // Silence and passages far below the learned level must not pull it down.
    if (partSeconds > 0.0 && bdb <= partLevelDb - 20.0)
        return;
    if (bdb <= -60.0)
        return;

    shortMeanSquare = shortMeanSquare <= 0.0 ? m : shortMeanSquare + (m - shortMeanSquare) * 0.05;
    const double sdb = 10.0 * std::log10 (shortMeanSquare + 1e-30);

    if (partSeconds > 0.0 && std::fabs (sdb - partLevelDb) > 6.0)
        divergedSeconds += learningBlockSeconds;
    else
        divergedSeconds =
            divergedSeconds - learningBlockSeconds > 0.0 ? divergedSeconds - learningBlockSeconds : 0.0;

    if (divergedSeconds >= 8.0) // a new part of the program: start again from the short-term level
    {
        partMeanSquare = shortMeanSquare;
        partLevelDb = sdb;
        divergedSeconds = 0.0;
        partSeconds = learningBlockSeconds;
        blendMatchPrior (0.5);
    }

    if (partSeconds > 0.0 && bdb <= partLevelDb - 20.0)
        return;

    double secs = partSeconds + learningBlockSeconds;
    double alpha;
    if (secs > 10.0)
    {
        alpha = 0.005;
        secs = 10.0;
    }
    else
    {
        alpha = learningBlockSeconds / secs;
    }
    partMeanSquare = partMeanSquare + (m - partMeanSquare) * alpha;
    partSeconds = secs;
    partLevelDb = 10.0 * std::log10 (partMeanSquare + 1e-30);
}

inline void Engine::glideLevelAndRampWeight()
{
    const bool changed = !(levelUsedDb == partLevelDb);
    if (changed)
    {
        const double diff = partLevelDb - levelUsedDb;
        levelUsedDb = std::fabs (diff) < 0.001 ? partLevelDb : levelUsedDb + diff * levelGlideCoeff;
    }

    if (rampLeft > 0)
    {
        --rampLeft;
        weightNow = rampLeft == 0 ? weightTarget : weightNow + weightStep;
        refreshMakeup (weightNow, levelUsedDb);
    }
    else if (changed)
    {
        refreshMakeup (weightNow, levelUsedDb);
    }
}

inline void Engine::computeDetectorInputs (Frame& f)
{
    for (int k = 0; k < f.numChannels; ++k)
    {
        if (matchEnabled)
        {
            const double w = kWeight (kShelf, kHighPass, kInState[k], f.d[k]);
            f.inP += w * w;
        }
        f.channelSum += f.d[k];

        f.v[k] = f.d[k] * drive;
        const double y = std::fabs (firstOrderStep (hp90, hp90State[k], f.v[k]));
        if (y > f.a)
            f.a = y;

        const double u = f.x[k] * drive;
        const double yLook = std::fabs (firstOrderStep (hp90, lookHp90State[k], u));
        if (yLook > f.b)
            f.b = yLook;
    }
}

inline void Engine::lowPassAndFollowEnvelope (Frame& f)
{
    f.s = biquadStep (lp300, lp300State, f.channelSum / f.numChannels);
    const double level = std::fabs (f.s);
    envelope = level > envelope ? level : envelope + (level - envelope) * envelopeCoeff;
}

inline void Engine::trackPeriod (const Frame& f)
{
    const std::int64_t t = sampleCounter;
    if (envelope < envelopeFloor || (lastCrossing >= 0 && t - lastCrossing > maxGapSamples))
    {
        const double restingPeriod = initialPeriodSeconds * sampleRate;
        if (!(periodCount == 0 && periodSamples == restingPeriod))
        {
            periodSamples = restingPeriod;
            periodCount = 0;
            setPeriodTiming (periodSamples);
        }
        if (envelope < envelopeFloor)
        {
            armed = false;
            lastCrossing = -1;
            return;
        }
    }

    // Upward crossings with a hysteresis of 20 % of the envelope.
    const double threshold = 0.2 * envelope;
    if (f.s < -threshold)
    {
        armed = true;
    }
    else if (armed && f.s > threshold)
    {
        armed = false;
        if (lastCrossing >= 0 && t - lastCrossing <= maxGapSamples)
        {
            const double p =
                std::clamp (static_cast<double> (t - lastCrossing), minPeriodSamples, maxPeriodSamples);
            periodHistory[2] = periodHistory[1];
            periodHistory[1] = periodHistory[0];
            periodHistory[0] = p;
            periodCount = std::min (periodCount + 1, 3);
            periodSamples =
                periodCount < 3 ? p : medianOfThree (periodHistory[0], periodHistory[1], periodHistory[2]);
            setPeriodTiming (periodSamples);
        }
        lastCrossing = t;
    }
}

inline void Engine::holdAndMeasureLevels (Frame& f)
{
    // Both hold envelopes move first, so that the four levels in dB come from one logarithm of four lanes.
    mainHold = f.a > mainHold ? f.a : mainHold + (f.a - mainHold) * holdCoeff;
    lookHold = f.b > lookHold ? f.b : lookHold + (f.b - lookHold) * holdCoeff;
    const double levels[4] = {mainHold + 1e-12, f.a + 1e-12, f.b + 1e-12, lookHold + 1e-12};
#ifdef QUIB_CELL_LANES
    Lanes4 lanes;
    std::memcpy (&lanes, levels, sizeof lanes);
    const Lanes4 decibels = decibelsLanes (lanes);
    std::memcpy (f.levelDb, &decibels, sizeof decibels);
#else
    for (int i = 0; i < 4; ++i)
        f.levelDb[i] = 20.0 * math::log10 (levels[i]);
#endif
}

inline void Engine::detectMain (const Frame& f)
{
    const std::int64_t t = sampleCounter;
#ifdef QUIB_PLAIN_ENGINE
    const double h = std::max (f.levelDb[0], detectorFloorDb);
#else
    const double h =
        mainHold + 1e-12 <= detectorFloorLinear ? detectorFloorDb : std::max (f.levelDb[0], detectorFloorDb);
#endif

    if (t - mainOnsetAt < onsetSpacing)
    {
        mainTrackDb = h > mainTrackDb ? h : mainTrackDb + (h - mainTrackDb) * trackCoeff;
    }
    else if (h > mainTrackDb + onsetRiseDb && h > mainOnsetRefDb + onsetMarginDb)
    {
        onsetCount = static_cast<std::int32_t> (static_cast<std::uint32_t> (onsetCount) + 1u); // wraps
        mainTrackDb = h;
        mainOnsetAt = t;
        mainWindowEnd = t + mainWindowLength;
        restartGrDb = 0.0;
        capturedGrDb = mainGrDb;
    }
    else
    {
        mainTrackDb = mainTrackDb + (h - mainTrackDb) * trackCoeff;
    }
}

inline void Engine::computeMainGain (Frame& f)
{
#ifdef QUIB_PLAIN_ENGINE
    const double g1 = staticCurveDb (f.levelDb[1]);
#else
    // At or below the knee the curve gives 0 whatever the logarithm says.
    const double g1 = f.a + 1e-12 <= kneeLinear ? 0.0 : staticCurveDb (f.levelDb[1]);
#endif
    double gr;
    if (sampleCounter < mainWindowEnd)
    {
        // After an onset the reduction is rebuilt from 0 while the one held from before fades underneath.
        restartGrDb += (g1 - restartGrDb) * (g1 > restartGrDb ? attackCoeff : releaseCoeff);
        capturedGrDb = capturedGrDb - capturedGrDb * capturedDecayCoeff;
        gr = std::max (restartGrDb, capturedGrDb);
    }
    else
    {
        gr = mainGrDb + (g1 - mainGrDb) * (g1 > mainGrDb ? attackCoeff : releaseCoeff);
    }
    mainGrDb = gr;
    f.gr = gr;
}

inline void Engine::detectLookAhead (const Frame& f)
{
    const std::int64_t t = sampleCounter;
    const double bj = f.levelDb[2];
    const double g2 = staticCurveDb (bj);
#ifdef QUIB_PLAIN_ENGINE
    const double h = std::max (f.levelDb[3], detectorFloorDb);
#else
    const double h =
        lookHold + 1e-12 <= detectorFloorLinear ? detectorFloorDb : std::max (f.levelDb[3], detectorFloorDb);
#endif

    bool onset = false;
    if (t - lookOnsetAt < onsetSpacing)
    {
        lookTrackDb = h > lookTrackDb ? h : lookTrackDb + (h - lookTrackDb) * trackCoeff;
    }
    else if (h > lookTrackDb + onsetRiseDb && h > lookOnsetRefDb + onsetMarginDb)
    {
        onset = true;
        lookOnsetAt = t;
        lookTrackDb = h;
        lookWindowEnd = t + lookWindowLength;
    }
    else
    {
        lookTrackDb = lookTrackDb + (h - lookTrackDb) * trackCoeff;
    }

    if (!onset && bj > ringMaxDb + jumpDb)
        lookWindowEnd = t + lookWindowLength;

    fillSliceRings (f);

    // Outside a window the look-ahead reduction can only fall.
    if (t < lookWindowEnd && g2 > lookGrDb)
        lookGrDb += (g2 - lookGrDb) * lookAttackCoeff;
    else if (lookGrDb > g2)
        lookGrDb += (g2 - lookGrDb) * releaseCoeff;
}

// Peaks of the last ringLength completed 1 ms slices of both detectors' levels, refreshed once per
// slice; the main detector's onset test has already run this sample, the look-ahead's too. The jump rule
// takes every slice, the onset rules all but the newest onsetRecentSlices.
inline void Engine::fillSliceRings (const Frame& f)
{
    subMaxDb = std::max (subMaxDb, f.levelDb[2]);
    mainSubMaxDb = std::max (mainSubMaxDb, f.levelDb[1]);
    if (++subCount < subLength)
        return;
    ringDb[static_cast<std::size_t> (ringIndex)] = subMaxDb;
    mainRingDb[static_cast<std::size_t> (ringIndex)] = mainSubMaxDb;
    subMaxDb = mainSubMaxDb = silentDb;
    subCount = 0;
    if (++ringIndex >= ringLength)
        ringIndex = 0;
    double lookPeak = silentDb, lookOlderPeak = silentDb, mainOlderPeak = silentDb;
    // From the newest slice back to the oldest.
    for (std::int32_t age = 0, i = ringIndex; age < ringLength; ++age)
    {
        i = i == 0 ? ringLength - 1 : i - 1;
        const auto slot = static_cast<std::size_t> (i);
        lookPeak = std::max (lookPeak, ringDb[slot]);
        if (age >= onsetRecentSlices)
        {
            lookOlderPeak = std::max (lookOlderPeak, ringDb[slot]);
            mainOlderPeak = std::max (mainOlderPeak, mainRingDb[slot]);
        }
    }
    ringMaxDb = lookPeak;
    lookOnsetRefDb = lookOlderPeak;
    mainOnsetRefDb = mainOlderPeak;
}

inline void Engine::combineReduction (Frame& f)
{
    f.G = std::max (lookGrDb, f.gr);
#ifdef QUIB_CELL_LANES
    // The reduction's gain and the makeup and correction left in dB take one four-lane exponential.
    const Lanes4 decibels = {-f.G, makeupGainDb, partMatchDb, 0.0};
    const Lanes4 gains = dbToGainLanes (decibels);
    f.gain = gains[0];
    if (makeupGainPending)
        makeupGain = gains[1];
    if (matchGainPending)
        matchGain = gains[2];
    makeupGainPending = matchGainPending = false;
#else
    f.gain = math::dbToGain (-f.G);
    resolveGains();
#endif
    f.g = 1.0 / f.gain - 1.0;
    f.bias = (1.0 - f.gain) * 0.001;
    f.noiseBase = static_cast<std::uint64_t> (sampleCounter) * 0x9E3779B97F4A7C15ull;
}

#ifndef QUIB_PLAIN_ENGINE
namespace
{
constexpr double cellBendU = -0.25; // where 0.6 u + 0.15 = 0: the cell curve's one inflection

// ln cosh at the u Newton's method settled on, from the tanh it last evaluated a step du away: with
// th = tanh z, ln cosh z = |z| - ln(1 + |th|), and a second-order term bridges the step. The parts
// come separately so that two points share one logarithm.
struct LnCoshParts
{
    double absZ, onePlusAbsTh, bridge;
};

inline LnCoshParts lnCoshParts (double u, double uEvaluated, double thEvaluated)
{
    const double du = uEvaluated - u;
    if (std::fabs (du) <= 1e-7 * (std::fabs (u) + 1.0))
        return {std::fabs (0.6 * uEvaluated + 0.15), 1.0 + std::fabs (thEvaluated),
                -0.6 * du * thEvaluated + 0.18 * du * du * (1.0 - thEvaluated * thEvaluated)};
    // Newton's method ran out of steps away from the root: evaluate where u is.
    const double z = 0.6 * u + 0.15;
    return {std::fabs (z), 1.0 + std::fabs (fastmath::tanh (z)), 0.0};
}

// ln cosh z_a - ln cosh z_b for the points Newton's method settled on, from the tanh values it last
// evaluated near each. Close evaluations take the integral of tanh between them by the two-point
// Hermite rule with first and second derivatives, whose error is below 53 dz^7 / 100800 (under 7e-16 for
// dz up to 0.02, a residue error below 1e-11); others take one logarithm.
inline double lnCoshDifference (double ua, double uaEvaluated, double tha, double ub, double ubEvaluated,
                                double thb)
{
    const double dua = uaEvaluated - ua, dub = ubEvaluated - ub;
    const double dz = 0.6 * (uaEvaluated - ubEvaluated);
    const bool bridged =
        std::fabs (dua) <= 1e-7 * (std::fabs (ua) + 1.0) && std::fabs (dub) <= 1e-7 * (std::fabs (ub) + 1.0);
    if (bridged && std::fabs (dz) <= 0.02)
    {
        const double sech2a = 1.0 - tha * tha, sech2b = 1.0 - thb * thb;
        const double bridgeA = -0.6 * dua * tha + 0.18 * dua * dua * sech2a;
        const double bridgeB = -0.6 * dub * thb + 0.18 * dub * dub * sech2b;
        // tanh' = sech^2 and tanh'' = -2 tanh sech^2.
        return 0.5 * dz * (tha + thb) + dz * dz * 0.1 * (sech2b - sech2a) -
               dz * dz * dz * (1.0 / 60.0) * (thb * sech2b + tha * sech2a) + (bridgeA - bridgeB);
    }
    const LnCoshParts pa = lnCoshParts (ua, uaEvaluated, tha);
    const LnCoshParts pb = lnCoshParts (ub, ubEvaluated, thb);
    return (pa.absZ - pb.absZ) - fastmath::log (pa.onePlusAbsTh / pb.onePlusAbsTh) + (pa.bridge - pb.bridge);
}
} // namespace
#endif

template <int C> inline void Engine::applyGainCell (Frame& f, float* const* channels, int j)
{
    double e[2] = {0.0, 0.0};
#ifdef QUIB_PLAIN_ENGINE
    if (f.g > 0.0)
        for (int k = 0; k < C; ++k)
            e[k] = GainCell (f.g).residue (f.v[k], cellPrev[static_cast<std::size_t> (k)]);
#else
    constexpr int lanes = 2 * C;
    if (f.g > 0.0)
    {
        const double A = f.g * (1.0 / cellSlopeDivisor), B = f.g * (1.0 / cellDerivDivisor);
        // Lane 2k solves channel k's input v and lane 2k + 1 its previous input vp, or both the midpoint
        // when the two are near-equal. The lanes step side by side so that their work overlaps.
        //
        // The curve f(u) = u + A (tanh(0.6 u + 0.15) - c0) - x rises with f' >= 1 and bends once, at
        // u = -0.25: concave above, convex below. Its root lies above the bend when x >= -0.25 - A c0,
        // and within x - A (1 - c0) .. x + A (1 + c0), tanh lying within -1..1. Each lane starts inside
        // that bracket and keeps every iterate on the root's side of the bend, where a Newton step from
        // between the bend and the root moves towards the root without passing it and a step from beyond
        // the root lands short of it: so every start reaches the root, the one carried from the last
        // sample too, however far the input jumped (in at most nine steps in a search over inputs from
        // 10^-8 to 10^41, starts far outside the bracket and reductions up to 35 dB; from x / (1 + g),
        // eight).
        double x[lanes], u[lanes], uEvaluated[lanes], thEvaluated[lanes];
        bool nearEqual[C];
        for (int k = 0; k < C; ++k)
        {
            const auto kk = static_cast<std::size_t> (k);
            const double v = f.v[k], vp = cellPrev[kk];
            nearEqual[k] = std::fabs (v - vp) < cellNearEqual;
            x[2 * k] = nearEqual[k] ? 0.5 * (vp + v) : v;
            x[2 * k + 1] = nearEqual[k] ? x[2 * k] : vp;
            if (!cellFromValid[kk])
            {
                u[2 * k] = x[2 * k] * f.gain;
                u[2 * k + 1] = x[2 * k + 1] * f.gain;
                continue;
            }
            // One Chebyshev step (third order, like Halley's) from where tanh is known costs no tanh
            // and lands close to the root while the input moves smoothly; both lanes share the point and
            // so the one division.
            const double th = cellFromTh[kk], from = cellFromU[kk];
            const double sech2 = 1.0 - th * th;
            const double inverseFp = 1.0 / (B * sech2 + 1.0);
            const double halfFppOverFp = -0.6 * B * th * sech2 * inverseFp;
            for (int i = 2 * k; i < 2 * k + 2; ++i)
            {
                const double step = (A * (th - cellC0) + from - x[i]) * inverseFp; // f / f'
                u[i] = from - step - halfFppOverFp * step * step;
            }
        }
        // Each start is kept within the bracket, each iterate on the root's side of the bend.
        const double bendX = cellBendU - A * cellC0; // the input whose root is the bend
        const double belowX = A * (1.0 - cellC0), aboveX = A * (1.0 + cellC0);
        const auto onRootsSide = [bendX] (double value, double input)
        { return input >= bendX ? std::max (value, cellBendU) : std::min (value, cellBendU); };

        // Newton's steps with tanh as the fraction n / d, so that one division serves a step and the
        // tanh kept with it. Every lane takes the first step; few need a second. A lane has settled when
        // the step it took, kept on the root's side, is small.
        unsigned active = 0;
        const auto newtonStep = [&] (int i)
        {
            double n, d;
            fastmath::tanhFraction (0.6 * u[i] + 0.15, n, d);
            const double fd = A * (n - cellC0 * d) + (u[i] - x[i]) * d; // f * d
            const double fpd2 = B * (d - n) * (d + n) + d * d;          // f' * d^2
            const double r = 1.0 / (d * fpd2);
            const double du = fd * d * d * r;
            uEvaluated[i] = u[i];
            thEvaluated[i] = n * fpd2 * r;
            const double next = onRootsSide (u[i] - du, x[i]);
            const double moved = u[i] - next;
            u[i] = next;
            if (newtonSettled (moved, next))
                active &= ~(1u << i);
            else
                active |= 1u << i;
        };
#ifdef QUIB_CELL_LANES
        if constexpr (lanes == 4)
        {
            Lanes4 uv, xv;
            std::memcpy (&uv, u, sizeof uv);
            std::memcpy (&xv, x, sizeof xv);
            const LaneBits4 aboveBend = xv >= bendX;
            const auto keepOnRootsSide = [&aboveBend] (const Lanes4& value) {
                return aboveBend ? (value < cellBendU ? cellBendU : value)
                                 : (value > cellBendU ? cellBendU : value);
            };
            const Lanes4 bracketLow = xv - belowX, bracketHigh = xv + aboveX;
            uv = uv < bracketLow ? bracketLow : uv;
            uv = keepOnRootsSide (uv > bracketHigh ? bracketHigh : uv);
            Lanes4 n, d;
            tanhFractionLanes (uv * 0.6 + 0.15, n, d);
            const Lanes4 fd = A * (n - cellC0 * d) + (uv - xv) * d;
            const Lanes4 fpd2 = B * (d - n) * (d + n) + d * d;
            const Lanes4 r = 1.0 / (d * fpd2);
            const Lanes4 du = fd * d * d * r;
            const Lanes4 th = n * fpd2 * r;
            std::memcpy (uEvaluated, &uv, sizeof uv);
            std::memcpy (thEvaluated, &th, sizeof th);
            Lanes4 next = uv - du;
            next = keepOnRootsSide (next);
            const Lanes4 moved = uv - next;
            std::memcpy (u, &next, sizeof next);
            for (int i = 0; i < lanes; ++i)
                if (!newtonSettled (moved[i], u[i]))
                    active |= 1u << i;
        }
        else
#endif
        {
            for (int i = 0; i < lanes; ++i)
            {
                u[i] = onRootsSide (std::clamp (u[i], x[i] - belowX, x[i] + aboveX), x[i]);
                newtonStep (i);
            }
        }
        for (int step = 1; step < cellMaxSteps && active != 0; ++step)
            for (int i = 0; i < lanes; ++i)
                if ((active & (1u << i)) != 0)
                    newtonStep (i);

        for (int k = 0; k < C; ++k)
        {
            const int a = 2 * k, b = 2 * k + 1;
            const auto kk = static_cast<std::size_t> (k);
            const double thA = thEvaluated[a];
            cellFromU[kk] = uEvaluated[a];
            cellFromTh[kk] = thA;
            cellFromValid[kk] = true;
            if (nearEqual[k])
            {
                e[k] = u[a] - x[a] * f.gain;
                continue;
            }
            // (F(v) - F(vp)) / (v - vp), term by term so that the constants of F cancel exactly. The
            // difference of ln cosh between the two points is the integral of tanh between them.
            const double thB = thEvaluated[b];
            const double lcDiff = lnCoshDifference (u[a], uEvaluated[a], thA, u[b], uEvaluated[b], thB);
            const double dx = x[a] - x[b];
            const double du = u[a] - u[b];
            const double dF = (x[a] * u[a] - x[b] * u[b]) -
                              (A * (lcDiff * (1.0 / 0.6) - cellC0 * du) + 0.5 * du * (u[a] + u[b])) -
                              dx * (x[a] + x[b]) * (0.5 * f.gain);
            e[k] = dF / dx;
        }
    }
    else
    {
        cellFromValid = {};
    }
#endif

    for (int k = 0; k < C; ++k)
    {
        const auto kk = static_cast<std::size_t> (k);
        const double v = f.v[k];
        cellPrev[kk] = v;
        const double y = v * f.gain + firstOrderStep (hp10, hp10State[kk], e[k] + f.bias);
        if (matchEnabled)
        {
            const double w = kWeight (kShelf, kHighPass, kOutState[kk], y);
            f.outP += w * w;
        }

        const std::uint64_t n = splitMix (f.noiseBase + channelSeeds[kk]);
        const float r = static_cast<float> (n >> 40);
        const float noise = (r * 5.9604644775390625e-8f * 2.0f - 1.0f) * noiseAmplitude; // r * 2^-24
        // Kept within the float range: a sample near the largest float, driven and made up, would
        // otherwise leave as an infinity.
        const double out = std::clamp ((makeupGain * y) * matchGain, -largestFloat, largestFloat);
        channels[k][j] = noise + static_cast<float> (out);
    }
}

inline void Engine::updateLoudnessMatch (const Frame& f)
{
    if (!matchEnabled)
        return;
    // A burst and the ringing after it would outweigh the program in the running powers for the best
    // part of an hour: they are left out.
    if (f.inP > burstPower)
    {
        matchHold = std::max (matchHold, burstHoldSamples);
        return;
    }
    if (matchHold > 0)
    {
        --matchHold;
        return;
    }
    matchCount = std::min (matchCount + 1.0, matchMaxCount);
    priorWeight = priorWeight * priorDecay;
    const double q = 1.0 / matchCount;
    inPower = inPower + (f.inP - inPower) * q;
    outPower = outPower + (f.outP - outPower) * q;
    if (inPower <= 1e-10 || outPower <= 1.0000000000000002e-14)
        return;

    const double d = std::clamp (10.0 * math::log10 (inPower / outPower) - makeupGainDb, -10.0, 10.0);
    const double target = (d * matchCount + priorDb * priorWeight) / (matchCount + priorWeight);
    partMatchDb = partMatchDb + (target - partMatchDb) * matchCoeff;
#ifdef QUIB_PLAIN_ENGINE
    matchGain = math::dbToGain (partMatchDb);
#else
    matchGainPending = true; // taken as a linear gain with the next sample's reduction, or at the block's end
#endif
}

inline void Engine::finishSample (const Frame& f, const Trace* trace, int j)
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
