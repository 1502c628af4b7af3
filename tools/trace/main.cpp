// quib_trace: runs quib::Engine over a WAV file or a built-in signal and writes, per sample, the input,
// the output and the engine's four trace values as CSV, for plotting and inspection.
//
//   quib_trace [--wav FILE | --signal bass|sine:HZ|silence] [--rate HZ] [--weight W] [--seed N]
//              [--seconds S] [--block N] [--out FILE]
#include "Engine.h"
#include "engine_signals.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{

struct Options
{
    std::string wav;
    std::string signal = "bass";
    double rate = 0.0; // 0: the file's rate, or 48000 for a built-in signal
    double weight = 30.0;
    std::uint64_t seed = 1;
    double seconds = 2.0;
    int block = 512;
    std::string out;
};

void usage()
{
    std::fprintf (stderr,
                  "usage: quib_trace [--wav FILE | --signal bass|sine:HZ|silence] [--rate HZ] [--weight W]\n"
                  "                  [--seed N] [--seconds S] [--block N] [--out FILE]\n");
}

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        if (arg == "--wav")
            o.wav = value;
        else if (arg == "--signal")
            o.signal = value;
        else if (arg == "--rate")
            o.rate = std::atof (value);
        else if (arg == "--weight")
            o.weight = std::atof (value);
        else if (arg == "--seed")
            o.seed = std::strtoull (value, nullptr, 10);
        else if (arg == "--seconds")
            o.seconds = std::atof (value);
        else if (arg == "--block")
            o.block = std::atoi (value);
        else if (arg == "--out")
            o.out = value;
        else
            return false;
    }
    return o.block > 0 && o.seconds > 0.0 && o.weight >= 0.0 && o.weight <= 100.0;
}

std::uint32_t readLe (const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Reads 16-, 24- or 32-bit integer PCM or 32-bit float WAV; keeps the first two channels.
bool readWav (const std::string& path, std::vector<std::vector<float>>& channels, double& rate)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)),
                                      std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return false;

    int format = 0, numChannels = 0, bits = 0;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;
    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const size_t size = readLe (&bytes[pos + 4], 4);
        const size_t body = pos + 8;
        if (size > bytes.size() - body)
            break;
        if (std::memcmp (&bytes[pos], "fmt ", 4) == 0 && size >= 16)
        {
            format = static_cast<int> (readLe (&bytes[body], 2));
            numChannels = static_cast<int> (readLe (&bytes[body + 2], 2));
            rate = readLe (&bytes[body + 4], 4);
            bits = static_cast<int> (readLe (&bytes[body + 14], 2));
            if (format == 0xFFFE && size >= 26)
                format = static_cast<int> (readLe (&bytes[body + 24], 2));
        }
        else if (std::memcmp (&bytes[pos], "data", 4) == 0)
        {
            data = &bytes[body];
            dataSize = size;
        }
        pos = body + size + (size & 1);
    }

    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool floats = format == 3 && bits == 32;
    if (data == nullptr || numChannels < 1 || rate <= 0.0 || !(pcm || floats))
        return false;

    const int frameBytes = numChannels * bits / 8;
    const size_t frames = dataSize / static_cast<size_t> (frameBytes);
    const int kept = std::min (numChannels, 2);
    channels.assign (static_cast<size_t> (kept), std::vector<float> (frames));
    for (size_t f = 0; f < frames; ++f)
        for (int k = 0; k < kept; ++k)
        {
            const unsigned char* p =
                data + f * static_cast<size_t> (frameBytes) + static_cast<size_t> (k * bits / 8);
            float v;
            if (floats)
                std::memcpy (&v, p, sizeof v);
            else
            {
                const std::uint32_t raw = readLe (p, bits / 8);
                const int shift = 32 - bits;
                const auto s = static_cast<std::int32_t> (raw << shift); // sign-extend through the top bits
                v = static_cast<float> (s / 2147483648.0);
            }
            channels[static_cast<size_t> (k)][f] = v;
        }
    return true;
}

bool makeSignal (const Options& o, double rate, std::vector<std::vector<float>>& channels)
{
    const int n = static_cast<int> (o.seconds * rate);
    if (o.signal == "bass")
        channels = {quib::signals::bassLine (rate, o.seconds),
                    quib::signals::bassLine (rate, o.seconds, 0.35, 0.325)};
    else if (o.signal == "silence")
        channels.assign (2, std::vector<float> (static_cast<size_t> (n), 0.0f));
    else if (o.signal.rfind ("sine:", 0) == 0)
        channels.assign (2, quib::signals::sine (rate, std::atof (o.signal.c_str() + 5), 0.5, n));
    else
        return false;
    return true;
}

} // namespace

int main (int argc, char** argv)
{
    Options o;
    if (!parse (argc, argv, o))
    {
        usage();
        return 2;
    }

    std::vector<std::vector<float>> input;
    double rate = o.rate > 0.0 ? o.rate : 48000.0;
    if (!o.wav.empty())
    {
        double fileRate = 0.0;
        if (!readWav (o.wav, input, fileRate))
        {
            std::fprintf (stderr, "quib_trace: cannot read %s (PCM 16/24/32-bit or float WAV)\n",
                          o.wav.c_str());
            return 1;
        }
        rate = o.rate > 0.0 ? o.rate : fileRate;
    }
    else if (!makeSignal (o, rate, input))
    {
        usage();
        return 2;
    }

    quib::Engine engine;
    engine.setNoiseSeed (o.seed);
    engine.setWeightTarget (o.weight);
    engine.prepare (rate);

    const size_t n = input[0].size();
    const int numChannels = static_cast<int> (input.size());
    std::vector<std::vector<float>> output = input;
    std::vector<float> gr (n), period (n), window (n), match (n);
    for (size_t start = 0; start < n; start += static_cast<size_t> (o.block))
    {
        const int count = static_cast<int> (std::min (n - start, static_cast<size_t> (o.block)));
        float* ch[2] = {output[0].data() + start, output.back().data() + start};
        quib::Engine::Trace trace{gr.data() + start, period.data() + start, window.data() + start,
                                  match.data() + start};
        engine.process (ch, numChannels, count, &trace);
    }

    std::ofstream file;
    if (!o.out.empty())
    {
        file.open (o.out);
        if (!file)
        {
            std::fprintf (stderr, "quib_trace: cannot write %s\n", o.out.c_str());
            return 1;
        }
    }
    std::ostream& csv = o.out.empty() ? std::cout : file;
    csv.precision (9);
    csv << "sample,time_s,in_left,in_right,out_left,out_right,gr_db,period_ms,in_onset_window,match_db\n";
    for (size_t j = 0; j < n; ++j)
        csv << j << ',' << j / rate << ',' << input[0][j] << ',' << input.back()[j] << ',' << output[0][j]
            << ',' << output.back()[j] << ',' << gr[j] << ',' << period[j] << ',' << window[j] << ','
            << match[j] << '\n';
    std::fprintf (stderr,
                  "quib_trace: %zu samples at %g Hz, weight %g: %d onsets, learned %.2f dB, match %.2f dB\n",
                  n, rate, o.weight, engine.onsetCount, engine.partLevelDb, engine.partMatchDb);
    return csv.good() ? 0 : 1;
}
