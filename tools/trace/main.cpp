// quib_trace: runs quib::Engine over a WAV file or a built-in signal and writes, per sample, the input,
// the output and the engine's four trace values as CSV, for plotting and inspection.
//
//   quib_trace [--wav FILE | --signal bass|sine:HZ|silence] [--rate HZ] [--weight W] [--seed N]
//              [--seconds S] [--block N] [--out FILE]
//
// Anything it cannot use (an argument, a file that is no regular file or cannot be read, a length or
// a rate beyond its limits) ends it with one line on stderr and a non-zero exit.
#include "Engine.h"
#include "engine_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{

// The rates a host can run at.
constexpr double lowestRate = 1.0;
// The engine's own limit on the sample rate bounds both --rate and the rate read from a file.
constexpr double highestRate = quib::Engine::maxSampleRate;
// Every sample is held eight times over (input, output, trace) and written as a line of CSV: about
// 11 minutes at 48 kHz, 1 GiB of buffers and some 4 GB of CSV.
constexpr double maxFrames = 33554432.0; // 2^25
// 1 GiB. It is checked against the file's stated size before reading, and again against the bytes
// actually read.
constexpr std::uint64_t maxWavBytes = std::uint64_t (1) << 30;

struct Options
{
    std::string wav;
    std::string signal = "bass";
    // A --rate given with --wav replaces the file's rate without resampling, so the same samples
    // are processed as if they were at that rate.
    double rate = 0.0; // 0: the file's rate, or 48000 for a built-in signal
    double weight = 30.0;
    // Passed to setNoiseSeed before the engine is prepared.
    std::uint64_t seed = 1;
    double seconds = 2.0;
    int block = 512;
    std::string out;
};

const char* const usage =
    "usage: quib_trace [--wav FILE | --signal bass|sine:HZ|silence] [--rate HZ] [--weight W]\n"
    "                  [--seed N] [--seconds S] [--block N] [--out FILE]\n";

// Always returns false, so a bool function can report and stop in one step with "return fail
// (...)".
bool fail (const std::string& message)
{
    std::fprintf (stderr, "quib_trace: %s\n", message.c_str());
    return false;
}

// %.10g prints up to ten significant digits without trailing zeros, so 33554432 prints as 33554432
// and not in exponent form.
std::string number (double x)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.10g", x);
    return text;
}

// A finite number, the whole text.
bool toNumber (const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text, &end);
    return end != text && *end == '\0' && std::isfinite (value);
}

bool parse (int argc, char** argv, Options& o)
{
    // Every option takes a value, so each pass consumes two arguments, and a lone final argument
    // fails. --help is answered by run only when it is the one argument.
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return fail (arg + " needs a value, or is no option (see --help)");
        const char* value = argv[++i];
        double parsed = 0.0;
        char* end = nullptr;
        if (arg == "--wav")
            o.wav = value;
        else if (arg == "--signal")
            o.signal = value;
        else if (arg == "--rate")
        {
            // The rate must lie from 1 Hz up to the engine's maximum.
            if (!toNumber (value, parsed) || !(parsed >= lowestRate && parsed <= highestRate))
                return fail (std::string ("--rate ") + value + ": give a rate from 1 to 1536000 Hz");
            o.rate = parsed;
        }
        else if (arg == "--weight")
        {
            if (!toNumber (value, parsed) || !(parsed >= 0.0 && parsed <= 100.0))
                return fail (std::string ("--weight ") + value + ": give a weight from 0 to 100");
            o.weight = parsed;
        }
        else if (arg == "--seed")
        {
            // Parsed in base 10; the whole text must be used.
            o.seed = std::strtoull (value, &end, 10);
            if (end == value || *end != '\0')
                return fail (std::string ("--seed ") + value + ": give a whole number");
        }
        else if (arg == "--seconds")
        {
            if (!toNumber (value, parsed) || !(parsed > 0.0))
                return fail (std::string ("--seconds ") + value + ": give a length above 0");
            o.seconds = parsed;
        }
        else if (arg == "--block")
        {
            // strtol gives a long, and the INT_MAX bound keeps the cast to int exact wherever long
            // is wider.
            const long block = std::strtol (value, &end, 10);
            if (end == value || *end != '\0' || block < 1 || block > INT_MAX)
                return fail (std::string ("--block ") + value + ": give a block size of 1 or more samples");
            o.block = static_cast<int> (block);
        }
        else if (arg == "--out")
            o.out = value;
        else
            return fail ("unknown option " + arg + " (see --help)");
    }
    return true;
}

// Little-endian: the last byte is shifted in first, so the bytes 0x10 0x27 give 0x2710, which is
// 10000.
std::uint32_t readLe (const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The whole of a regular file of at most maxWavBytes. A folder, a device or a pipe (which could block
// the open, or never end) is refused before anything is read, and a file that keeps giving more than
// it said it held is cut off at the limit.
bool readFile (const std::string& path, std::vector<unsigned char>& bytes, std::string& error)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. fstat checks the same
    // descriptor that is then read, so the type is checked on the file actually read.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        error = std::strerror (errno);
        return false;
    }
    struct stat info;
    bool ok = false;
    if (::fstat (fd, &info) != 0)
        error = std::strerror (errno);
    else if (!S_ISREG (info.st_mode))
        error = S_ISDIR (info.st_mode) ? "a folder, not a WAV file" : "a device or pipe, not a WAV file";
    else if (static_cast<std::uint64_t> (info.st_size) > maxWavBytes)
        error = "larger than 1 GiB";
    else
    {
        ok = true;
        bytes.clear();
        // Reads 64 KiB at a time. A read interrupted by a signal (EINTR) is retried; any other
        // read error fails.
        unsigned char chunk[1 << 16];
        for (;;)
        {
            const ssize_t got = ::read (fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                error = std::strerror (errno);
                ok = false;
                break;
            }
            if (got == 0)
                break;
            // Checked before appending, so the buffer never holds more than maxWavBytes, even if
            // the file grew after fstat.
            if (bytes.size() + static_cast<std::size_t> (got) > maxWavBytes)
            {
                error = "larger than 1 GiB";
                ok = false;
                break;
            }
            bytes.insert (bytes.end(), chunk, chunk + got);
        }
    }
    ::close (fd);
    return ok;
}

// Reads 16-, 24- or 32-bit integer PCM or 32-bit float WAV; keeps the first two channels.
bool readWav (const std::string& path, std::vector<std::vector<float>>& channels, double& rate,
              std::string& error)
{
    std::vector<unsigned char> bytes;
    if (!readFile (path, bytes, error))
        return false;
    // The RIFF header has "RIFF" at 0, a size at 4 and "WAVE" at 8; the chunks start at 12.
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a WAV file";
        return false;
    }

    int format = 0, numChannels = 0, bits = 0;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;
    // Walks the chunks, each with a four-character id and a 32-bit little-endian size; an odd size
    // is followed by one pad byte. A chunk that claims to run past the end stops the walk, and a
    // later fmt or data chunk replaces an earlier one.
    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const size_t size = readLe (&bytes[pos + 4], 4);
        const size_t body = pos + 8;
        // Written as a subtraction so that a huge size can't overflow body + size.
        if (size > bytes.size() - body)
            break;
        if (std::memcmp (&bytes[pos], "fmt ", 4) == 0 && size >= 16)
        {
            format = static_cast<int> (readLe (&bytes[body], 2));
            numChannels = static_cast<int> (readLe (&bytes[body + 2], 2));
            rate = readLe (&bytes[body + 4], 4);
            // In the fmt body: format at 0, channels at 2, rate at 4, bits per sample at 14.
            bits = static_cast<int> (readLe (&bytes[body + 14], 2));
            // WAVE_FORMAT_EXTENSIBLE keeps the actual format code in the first two bytes of its
            // subformat GUID, 24 bytes into the body.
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

    // Only these combinations are read; 8-bit PCM, 64-bit float and compressed formats are
    // refused.
    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool floats = format == 3 && bits == 32;
    if (data == nullptr || numChannels < 1 || !(pcm || floats))
    {
        error = "not PCM 16/24/32-bit or float WAV";
        return false;
    }

    // Bytes per interleaved frame: stereo 24-bit is 6. Integer division drops a partial frame at
    // the end.
    const int frameBytes = numChannels * bits / 8;
    const size_t frames = dataSize / static_cast<size_t> (frameBytes);
    if (static_cast<double> (frames) > maxFrames)
    {
        error = "more than " + number (maxFrames) + " samples";
        return false;
    }
    // Channels past the second are skipped. A mono file stays one channel, which the rest of run
    // reads as both left and right.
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
                // Moves the sample's bytes to the top of 32 bits so the signed cast carries the
                // sign, then divides by 2^31 to scale into -1..1. A 16-bit 0x8000 becomes
                // 0x80000000, which gives -1.0.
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
    // Checked before anything is allocated: 2 s at 48 kHz is 96000 samples, far inside the limit.
    if (!(o.seconds * rate <= maxFrames))
        return fail ("--seconds " + number (o.seconds) + " at " + number (rate) + " Hz: more than " +
                     number (maxFrames) + " samples");
    const int n = static_cast<int> (o.seconds * rate);
    double hz = 0.0;
    // The bass signal is stereo; the right channel comes from a second bassLine call with two more
    // arguments.
    if (o.signal == "bass")
        channels = {quib::signals::bassLine (rate, o.seconds),
                    quib::signals::bassLine (rate, o.seconds, 0.35, 0.325)};
    else if (o.signal == "silence")
        channels.assign (2, std::vector<float> (static_cast<size_t> (n), 0.0f));
    else if (o.signal.rfind ("sine:", 0) == 0 && toNumber (o.signal.c_str() + 5, hz))
        channels.assign (2, quib::signals::sine (rate, hz, 0.5, n));
    else
        return fail ("--signal " + o.signal + ": give bass, sine:HZ or silence");
    return true;
}

int run (int argc, char** argv)
{
    if (argc == 2 && (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0))
    {
        std::fputs (usage, stdout);
        return 0;
    }
    Options o;
    if (!parse (argc, argv, o))
        return 2;

    std::vector<std::vector<float>> input;
    // 48000 Hz unless --rate is given. For a file, the file's rate is used unless --rate replaces
    // it.
    double rate = o.rate > 0.0 ? o.rate : 48000.0;
    if (!o.wav.empty())
    {
        double fileRate = 0.0;
        std::string error;
        if (!readWav (o.wav, input, fileRate, error))
        {
            fail ("cannot read " + o.wav + ": " + error);
            return 1;
        }
        rate = o.rate > 0.0 ? o.rate : fileRate;
        if (!(rate >= lowestRate && rate <= highestRate))
        {
            fail (o.wav + " is at " + number (fileRate) + " Hz: give --rate from 1 to 1536000 Hz");
            return 1;
        }
    }
    else if (!makeSignal (o, rate, input))
        return 2;

    // The engine gets its seed and weight target, then is prepared at the run's rate, before any
    // block is processed.
    quib::Engine engine;
    engine.setNoiseSeed (o.seed);
    engine.setWeightTarget (o.weight);
    engine.prepare (rate);

    // Every channel holds n samples. For mono input there is one channel, which is used as both
    // left and right below.
    const size_t n = input[0].size();
    const int numChannels = static_cast<int> (input.size());
    // The engine works in place, so the output starts as a copy of the input.
    std::vector<std::vector<float>> output = input;
    std::vector<float> gr (n), period (n), window (n), match (n);
    for (size_t start = 0; start < n; start += static_cast<size_t> (o.block))
    {
        const int count = static_cast<int> (std::min (n - start, static_cast<size_t> (o.block)));
        // With one channel both pointers address the same buffer, and numChannels tells the engine
        // how many to use.
        float* ch[2] = {output[0].data() + start, output.back().data() + start};
        // Each block's trace pointers start at the same offset as its samples, so the four arrays
        // line up sample for sample with the audio.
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
            fail ("cannot write " + o.out);
            return 1;
        }
    }
    // Without --out the CSV goes to stdout, and the summary on stderr stays out of it.
    std::ostream& csv = o.out.empty() ? std::cout : file;
    // Nine significant digits are enough for a float to read back exactly.
    csv.precision (9);
    csv << "sample,time_s,in_left,in_right,out_left,out_right,gr_db,period_ms,in_onset_window,match_db\n";
    for (size_t j = 0; j < n; ++j)
        csv << j << ',' << j / rate << ',' << input[0][j] << ',' << input.back()[j] << ',' << output[0][j]
            << ',' << output.back()[j] << ',' << gr[j] << ',' << period[j] << ',' << window[j] << ','
            << match[j] << '\n';
    csv.flush();
    // One check after the flush catches a write that failed anywhere in the loop, such as on a
    // full disk.
    if (!csv.good())
    {
        fail ("cannot write " + (o.out.empty() ? std::string ("the CSV") : o.out));
        return 1;
    }
    // The summary goes to stderr: sample count, rate, weight, and three values the engine holds
    // after the run.
    std::fprintf (stderr,
                  "quib_trace: %zu samples at %g Hz, weight %g: %d onsets, learned %.2f dB, match %.2f dB\n",
                  n, rate, o.weight, engine.onsetCount, engine.partLevelDb, engine.partMatchDb);
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    // Memory for the buffers is the one thing left that can throw.
    try
    {
        return run (argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "quib_trace: %s\n", e.what());
        return 1;
    }
}
