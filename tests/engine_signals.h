#pragma once
// Short synthetic signals for the engine's tests, fixtures, benchmark and trace tool.

#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quib::signals
{

constexpr double twoPi = 6.283185307179586;

inline std::vector<float> sine (double fs, double hz, double peak, int numSamples)
{
    std::vector<float> out (static_cast<size_t> (numSamples));
    for (int j = 0; j < numSamples; ++j)
        out[static_cast<size_t> (j)] = static_cast<float> (peak * std::sin (twoPi * hz * j / fs));
    return out;
}

// A bass line: notes of a fundamental with two harmonics, a 5 ms attack and a decay, one note every
// noteSeconds, cycling through a few pitches and loudnesses, so the detectors see onsets and periods.
inline std::vector<float> bassLine (double fs, double seconds, double peak = 0.5, double noteSeconds = 0.25)
{
    const double pitches[] = {41.2, 55.0, 73.4, 49.0, 61.7, 36.7};
    const double levels[] = {1.0, 0.6, 0.85, 0.4, 0.95, 0.7};
    const int numSamples = static_cast<int> (seconds * fs);
    const int noteLength = std::max (1, static_cast<int> (noteSeconds * fs)); // a sample at rates of a few Hz
    std::vector<float> out (static_cast<size_t> (numSamples));
    double phase = 0.0;
    for (int j = 0; j < numSamples; ++j)
    {
        const int note = j / noteLength;
        const double t = (j % noteLength) / fs;
        const double hz = pitches[note % 6];
        phase += twoPi * hz / fs;
        const double envelope = std::min (t / 0.005, 1.0) * std::exp (-t / 0.18);
        const double tone = std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.25 * std::sin (3.0 * phase);
        out[static_cast<size_t> (j)] = static_cast<float> (peak * levels[note % 6] * envelope * tone / 1.4);
    }
    return out;
}

// The waveforms of a synth bass: naive (not band-limited) edges, as simple oscillators make them, and
// band-limited saws, whose sampled peaks differ from period to period.
enum class Wave
{
    sine,
    square,
    sawUp,
    sawDown,
    pulse5,
    pulse10,
    pulse25,
    pulse50,
    filteredSaw, // a saw through a 250 Hz low-pass
    harmonics,   // eight partials falling as 1/n, at scattered phases
    blepSaw,     // a saw with PolyBLEP-smoothed edges
    additiveSaw, // a saw's partials up to 0.45 fs (64 at most)
    count
};

inline const char* waveName (Wave w)
{
    const char* names[] = {"sine",    "square",  "sawUp",       "sawDown",   "pulse5",  "pulse10",
                           "pulse25", "pulse50", "filteredSaw", "harmonics", "blepSaw", "additiveSaw"};
    return names[static_cast<int> (w)];
}

// numSamples of the waveform at hz from the given phase (0..1), scaled to the given peak and then
// shaped by envelope(seconds); a constant envelope holds the note.
template <class Envelope>
std::vector<float> synthTone (Wave wave, double fs, double hz, double peak, int numSamples, double phase,
                              Envelope envelope)
{
    const double w0 = twoPi * 250.0 / fs; // the filtered saw's low-pass, as lp300 is made
    const double alpha = std::sin (w0) / 1.4142135623730951, a0 = 1.0 + alpha, cw = std::cos (w0);
    const double b0 = (1.0 - cw) / 2.0 / a0, b1 = (1.0 - cw) / a0, a1 = -2.0 * cw / a0,
                 a2 = (1.0 - alpha) / a0;
    double s1 = 0.0, s2 = 0.0;
    std::vector<double> raw (static_cast<size_t> (numSamples));
    double largest = 0.0;
    for (auto& v : raw)
    {
        switch (wave)
        {
        case Wave::sine:
            v = std::sin (twoPi * phase);
            break;
        case Wave::square:
            v = phase < 0.5 ? 1.0 : -1.0;
            break;
        case Wave::sawUp:
            v = 2.0 * phase - 1.0;
            break;
        case Wave::sawDown:
            v = 1.0 - 2.0 * phase;
            break;
        case Wave::pulse5:
            v = phase < 0.05 ? 1.0 : 0.0;
            break;
        case Wave::pulse10:
            v = phase < 0.1 ? 1.0 : 0.0;
            break;
        case Wave::pulse25:
            v = phase < 0.25 ? 1.0 : 0.0;
            break;
        case Wave::pulse50:
            v = phase < 0.5 ? 1.0 : 0.0;
            break;
        case Wave::filteredSaw:
        {
            const double x = 2.0 * phase - 1.0;
            v = b0 * x + s1;
            s1 = b1 * x - a1 * v + s2;
            s2 = b0 * x - a2 * v;
            break;
        }
        case Wave::harmonics:
        {
            const double phases[] = {0.0, 1.3, 2.1, 0.4, 2.9, 1.7, 0.8, 2.5};
            v = 0.0;
            for (int n = 1; n <= 8; ++n)
                v += std::sin (twoPi * n * phase + phases[n - 1]) / n;
            break;
        }
        case Wave::blepSaw:
        {
            const double dt = hz / fs;
            v = 2.0 * phase - 1.0;
            if (phase < dt)
            {
                const double x = phase / dt;
                v -= 2.0 * x - x * x - 1.0;
            }
            else if (phase > 1.0 - dt)
            {
                const double x = (phase - 1.0) / dt;
                v -= x * x + 2.0 * x + 1.0;
            }
            break;
        }
        case Wave::additiveSaw:
        {
            v = 0.0;
            for (int n = 1; n <= 64 && n * hz < 0.45 * fs; ++n)
                v += std::sin (twoPi * n * phase) / n;
            break;
        }
        case Wave::count:
            break;
        }
        largest = std::max (largest, std::fabs (v));
        phase += hz / fs;
        phase -= std::floor (phase);
    }
    std::vector<float> out (raw.size());
    for (size_t j = 0; j < raw.size(); ++j)
        out[j] = static_cast<float> (raw[j] * peak / largest * envelope (static_cast<double> (j) / fs));
    return out;
}

// A small deterministic generator for test noise and block sizes.
struct TestRandom
{
    std::uint64_t state;
    explicit TestRandom (std::uint64_t seed) : state (seed) {}
    std::uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double> (next() >> 11) * 0x1.0p-53; }
    int between (int lo, int hi)
    {
        return lo + static_cast<int> (next() % static_cast<std::uint64_t> (hi - lo + 1));
    }
};

// Runs the engine over a stereo signal in blocks of blockSize, in place, with every trace output.
struct StereoRun
{
    std::vector<float> left, right;
    std::vector<float> grDb, periodMs, inOnsetWindow, matchDb;
};

inline StereoRun runStereo (Engine& engine, std::vector<float> left, std::vector<float> right,
                            int blockSize = 512)
{
    StereoRun run;
    const size_t n = left.size();
    run.grDb.resize (n);
    run.periodMs.resize (n);
    run.inOnsetWindow.resize (n);
    run.matchDb.resize (n);
    for (size_t start = 0; start < n; start += static_cast<size_t> (blockSize))
    {
        const int count = static_cast<int> (std::min (n - start, static_cast<size_t> (blockSize)));
        float* channels[2] = {left.data() + start, right.data() + start};
        Engine::Trace trace;
        trace.grDb = run.grDb.data() + start;
        trace.periodMs = run.periodMs.data() + start;
        trace.inOnsetWindow = run.inOnsetWindow.data() + start;
        trace.matchDb = run.matchDb.data() + start;
        engine.process (channels, 2, count, &trace);
    }
    run.left = std::move (left);
    run.right = std::move (right);
    return run;
}

} // namespace quib::signals
