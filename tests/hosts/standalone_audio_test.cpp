// Runs the standalone program's main job for real: audio in and out through ALSA. A private HOME holds
// the program's only ALSA configuration, with two devices, a capture device that reads its samples
// from a FIFO this test writes and a playback device that writes what it plays to a file, and a
// settings file that picks them, unmutes the input and holds a state block with a chosen weight and
// noise seed. A bass WAV is played in; what comes out must be the processed input: finite, not
// silent, following the notes, and equal to a processor driven directly from the same state block.
//
// Both devices sit on ALSA's null device, which has no clock: the program runs as fast as the FIFO
// is fed, so the test paces it and knows which input each output block came from.
#include <gtest/gtest.h>

#include "AlsaConfiguration.h"
#include "ChildProcess.h"
#include "ProcessorFixture.h"
#include "engine_signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
// One block of stereo 32-bit float frames is 4096 bytes, the most a FIFO write hands over whole, so
// every read of the capture device takes exactly one block this test wrote.
constexpr int blockSize = 512;
constexpr int channels = 2;
constexpr float weight = 72.5f;
// Each stage waits at most this long for the program; a healthy run takes a second or two.
constexpr auto stageLimit = 60s;

// The samples in the FIFO and the played file: the framework's ALSA device takes the first format of
// its list that a device offers, 32-bit float, and the null device offers them all.
using Sample = float;

// A device on ALSA's null device that writes what passes through it to a file; a capture device
// also reads what it delivers from another.
std::string fileDevice (const std::string& name, const std::string& description,
                        const std::filesystem::path& file, const std::filesystem::path& infile = {})
{
    std::string text = "pcm." + name + " {\n    type file\n    slave.pcm \"null\"\n";
    text += "    file \"" + file.string() + "\"\n";
    if (!infile.empty())
        text += "    infile \"" + infile.string() + "\"\n";
    return text + "    format \"raw\"\n    hint { show on description \"" + description + "\" }\n}\n";
}

std::string alsaDevices (const std::filesystem::path& home)
{
    return "pcm.null {\n    type null\n}\n" +
           fileDevice ("quib_test_capture", "Quib test capture", home / "captured.raw", home / "input.fifo") +
           fileDevice ("quib_test_playback", "Quib test playback", home / "played.raw");
}

// The framework's properties file as the standalone program reads it at start-up.
std::string settingsFile (const juce::MemoryBlock& state)
{
    juce::XmlElement properties ("PROPERTIES");
    auto* audio = properties.createNewChildElement ("VALUE");
    audio->setAttribute ("name", "audioSetup");
    auto* setup = audio->createNewChildElement ("DEVICESETUP");
    setup->setAttribute ("deviceType", "ALSA");
    setup->setAttribute ("audioInputDeviceName", "Quib test capture");
    setup->setAttribute ("audioOutputDeviceName", "Quib test playback");
    setup->setAttribute ("audioDeviceRate", sampleRate);
    setup->setAttribute ("audioDeviceBufferSize", blockSize);
    setup->setAttribute ("audioDeviceInChans", "11");
    setup->setAttribute ("audioDeviceOutChans", "11");
    auto* mute = properties.createNewChildElement ("VALUE");
    mute->setAttribute ("name", "shouldMuteInput");
    mute->setAttribute ("val", "0");
    auto* filter = properties.createNewChildElement ("VALUE");
    filter->setAttribute ("name", "filterState");
    filter->setAttribute ("val", state.toBase64Encoding());
    return properties.toString().toStdString();
}

void writeText (const std::filesystem::path& path, const std::string& text)
{
    std::ofstream (path) << text;
}

// A bass line as a 24-bit WAV, the way a recorded DI track would come; returned as it reads back.
juce::AudioBuffer<float> writeBassWav (const std::filesystem::path& path, double seconds, double noteSeconds)
{
    const auto left = quib::signals::bassLine (sampleRate, seconds, 0.6, noteSeconds);
    juce::AudioBuffer<float> bass (channels, static_cast<int> (left.size()));
    for (int j = 0; j < bass.getNumSamples(); ++j)
    {
        bass.setSample (0, j, left[static_cast<size_t> (j)]);
        bass.setSample (1, j, 0.8f * left[static_cast<size_t> (j)]);
    }
    {
        auto stream = std::make_unique<juce::FileOutputStream> (juce::File (path.string()));
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, channels, 24, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        writer->writeFromAudioSampleBuffer (bass, 0, bass.getNumSamples());
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path.string())));
    if (reader == nullptr || reader->numChannels != channels)
        return {};
    juce::AudioBuffer<float> played (channels, static_cast<int> (reader->lengthInSamples));
    reader->read (&played, 0, played.getNumSamples(), 0, true, true);
    return played;
}

// An X server of the program's own: other tests look for windows titled "Quib" on the shared display
// and close them, and would close this program's.
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        // Neither end is left open in the program under test.
        int ready[2];
        if (pipe2 (ready, O_CLOEXEC) != 0)
            return;
        // Built before fork: the child may only call what is safe after it.
        const auto readyFd = std::to_string (ready[1]);
        // It keeps its atoms when its last client leaves, as the suite's shared server does.
        const char* argv[] = {"Xvfb",    "-displayfd", readyFd.c_str(), "-noreset", "-nolisten", "tcp",
                              "-screen", "0",          "1280x1024x24",  nullptr};
        pid = fork();
        if (pid == 0)
        {
            endWithParent();
            fcntl (ready[1], F_SETFD, 0);
            const int quiet = open ("/dev/null", O_WRONLY);
            dup2 (quiet, STDOUT_FILENO);
            dup2 (quiet, STDERR_FILENO);
            execvp (argv[0], const_cast<char**> (argv));
            _exit (127);
        }
        close (ready[1]);
        // The server writes its display number, then a newline, once it takes connections; it ends
        // if it cannot write either, so the pipe stays open until the server is stopped.
        readEnd = ready[0];
        std::string number;
        for (char c = 0; pid > 0 && c != '\n';)
        {
            pollfd written{readEnd, POLLIN, 0};
            if (poll (&written, 1, 30000) != 1 || ::read (readEnd, &c, 1) != 1)
                return;
            if (c != '\n')
                number += c;
        }
        name = ":" + number;
    }

    ~PrivateDisplay()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
        if (readEnd >= 0)
            close (readEnd);
    }

    std::string name; // empty if the server did not start
private:
    pid_t pid = -1;
    int readEnd = -1;
};

// The standalone program in a private HOME on its own display; it never outlives the test.
class StandaloneProgram
{
public:
    StandaloneProgram (const std::filesystem::path& home, const std::string& display,
                       const std::filesystem::path& alsa)
    {
        // Built before fork: the child may only call what is safe after it.
        const std::string alsaVariable = std::string (alsaConfiguration::variable) + "=";
        std::vector<std::string> variables{"HOME=" + home.string(), "DISPLAY=" + display,
                                           alsaVariable + alsa.string()};
        for (char** v = environ; *v != nullptr; ++v)
            if (std::strncmp (*v, "HOME=", 5) != 0 && std::strncmp (*v, "DISPLAY=", 8) != 0 &&
                std::strncmp (*v, alsaVariable.c_str(), alsaVariable.size()) != 0)
                variables.emplace_back (*v);
        std::vector<char*> envp;
        for (auto& v : variables)
            envp.push_back (v.data());
        envp.push_back (nullptr);
        char* argv[] = {const_cast<char*> (QUIB_STANDALONE_PATH), nullptr};

        pid = fork();
        if (pid == 0)
        {
            endWithParent();
            execve (argv[0], argv, envp.data());
            _exit (127);
        }
    }

    ~StandaloneProgram()
    {
        if (pid > 0 && running())
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }

    bool running()
    {
        if (!exited && (pid <= 0 || waitpid (pid, &status, WNOHANG) == pid))
            exited = true;
        return !exited;
    }

    std::string howItEnded() const
    {
        return WIFSIGNALED (status) ? "ended by signal " + std::to_string (WTERMSIG (status))
                                    : "exited with status " + std::to_string (WEXITSTATUS (status));
    }

private:
    pid_t pid = -1;
    bool exited = false;
    int status = 0;
};

// The capture device's FIFO, held open for reading and writing so that neither end ever waits for
// the other to open, and the program's probing opens and closes of the device lose nothing. It keeps
// the blocks that were not silent, by the frame they start at, as the input the program was given.
class CaptureFeed
{
public:
    explicit CaptureFeed (const std::filesystem::path& path)
    {
        if (mkfifo (path.c_str(), 0600) == 0)
            fd = open (path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }

    ~CaptureFeed()
    {
        if (fd >= 0)
            close (fd);
    }

    bool isOpen() const { return fd >= 0; }

    // Writes one block of frames, waiting while the FIFO is full; false if the program stops taking
    // them before the deadline.
    bool writeBlock (const std::vector<Sample>& interleaved, Clock::time_point deadline,
                     StandaloneProgram& program)
    {
        const auto bytes = interleaved.size() * sizeof (Sample);
        while (Clock::now() < deadline && program.running())
        {
            const auto written = write (fd, interleaved.data(), bytes);
            if (written == static_cast<ssize_t> (bytes))
            {
                if (std::any_of (interleaved.begin(), interleaved.end(), [] (Sample x) { return x != 0.0f; }))
                    sounding[framesWritten] = interleaved;
                framesWritten += static_cast<int64_t> (interleaved.size() / channels);
                return true;
            }
            if (written >= 0 || errno != EAGAIN)
                return false; // a write this size is all or nothing; anything else is a fault
            pollfd ready{fd, POLLOUT, 0};
            poll (&ready, 1, 10);
        }
        return false;
    }

    float sampleAt (int64_t frame, int channel) const
    {
        const auto block = sounding.find (frame / blockSize * blockSize);
        return block == sounding.end()
                   ? 0.0f
                   : block->second[static_cast<size_t> ((frame % blockSize) * channels + channel)];
    }

    int64_t framesWritten = 0;
    std::map<int64_t, std::vector<Sample>> sounding;

private:
    int fd = -1;
};

// The frames the playback device has written so far, read as they arrive.
class PlaybackFile
{
public:
    explicit PlaybackFile (std::filesystem::path p) : path (std::move (p)) {}

    const std::vector<Sample>& read()
    {
        std::ifstream in (path, std::ios::binary);
        in.seekg (static_cast<std::streamoff> (samples.size() * sizeof (Sample)));
        std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        const auto whole = bytes.size() / (sizeof (Sample) * channels) * channels;
        if (whole > 0)
        {
            const auto start = samples.size();
            samples.resize (start + whole);
            std::memcpy (samples.data() + start, bytes.data(), whole * sizeof (Sample));
        }
        return samples;
    }

    int64_t frames() const { return static_cast<int64_t> (samples.size() / channels); }

private:
    std::filesystem::path path;
    std::vector<Sample> samples;
};

std::vector<Sample> interleave (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    std::vector<Sample> out (static_cast<size_t> (numFrames * channels), 0.0f);
    for (int j = 0; j < numFrames && start + j < buffer.getNumSamples(); ++j)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t> (j * channels + c)] = buffer.getSample (c, start + j);
    return out;
}

// The bass period in samples: the shortest lag between 10 and 50 ms whose normalised autocorrelation
// peaks within a tenth of the strongest, so a level that changes across the window or a repeat at
// twice the period does not mistake the octave.
int dominantPeriod (const float* x, int n, int stride)
{
    const auto shortest = static_cast<int> (sampleRate / 100), longest = static_cast<int> (sampleRate / 20);
    std::vector<double> score (static_cast<size_t> (longest + 2), 0.0);
    for (int lag = shortest - 1; lag <= longest + 1; ++lag)
    {
        double sum = 0.0, early = 0.0, late = 0.0;
        for (int j = 0; j + lag < n; ++j)
        {
            const double a = x[j * stride], b = x[(j + lag) * stride];
            sum += a * b;
            early += a * a;
            late += b * b;
        }
        score[static_cast<size_t> (lag)] = early > 0.0 && late > 0.0 ? sum / std::sqrt (early * late) : 0.0;
    }
    const auto strongest = *std::max_element (score.begin() + shortest, score.begin() + longest + 1);
    for (int lag = shortest; lag <= longest; ++lag)
    {
        const auto here = score[static_cast<size_t> (lag)];
        if (here >= 0.9 * strongest && here >= score[static_cast<size_t> (lag - 1)] &&
            here >= score[static_cast<size_t> (lag + 1)])
            return lag;
    }
    return 0;
}

double rms (const float* x, int n, int stride)
{
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        sum += static_cast<double> (x[j * stride]) * x[j * stride];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}
} // namespace

TEST (StandaloneAudio, BassThroughAlsaComesOutAsTheProcessorMakesIt)
{
    char pattern[] = "/tmp/quib-standalone-audio-XXXXXX";
    ASSERT_NE (mkdtemp (pattern), nullptr);
    const std::filesystem::path home = pattern;
    struct RemoveOnExit
    {
        std::filesystem::path path;
        ~RemoveOnExit() { std::filesystem::remove_all (path); }
    } removeHome{home};

    // The state the program starts with, and the reference starts from.
    juce::MemoryBlock state;
    {
        QuibProcessor source;
        quibtest::setWeight (source, weight);
        state = quibtest::saveState (source);
    }
    std::filesystem::create_directories (home / ".config");
    const auto alsa = alsaConfiguration::write (home, alsaDevices (home));
    writeText (home / ".config" / "Quib.settings", settingsFile (state));

    constexpr double noteSeconds = 0.4;
    const auto bass = writeBassWav (home / "bass.wav", 6 * noteSeconds, noteSeconds);
    ASSERT_EQ (bass.getNumChannels(), channels);
    const int bassFrames = bass.getNumSamples();

    CaptureFeed feed (home / "input.fifo");
    ASSERT_TRUE (feed.isOpen());
    PlaybackFile played (home / "played.raw");
    PrivateDisplay display;
    ASSERT_FALSE (display.name.empty()) << "no X server of its own for the program";
    StandaloneProgram program (home, display.name, alsa);
    ASSERT_TRUE (program.started());

    // Why a stage could not go on: the program still runs but stopped short, or it ended.
    auto stalled = [&] (const std::string& whileRunning)
    { return program.running() ? whileRunning : "the program " + program.howItEnded(); };
    const std::vector<Sample> silence (static_cast<size_t> (blockSize * channels), 0.0f);
    auto deadline = Clock::now() + stageLimit;
    auto playSilenceUntilPlayed = [&] (int64_t frames)
    {
        while (played.frames() < frames)
        {
            if (!feed.writeBlock (silence, deadline, program))
                return false;
            played.read();
        }
        return true;
    };

    // Silence until the processor runs: until then the program plays exact zeros, and from its first
    // block on the engine's noise floor, so the first sample that is not zero marks where it started.
    int64_t start = -1;
    for (size_t scanned = 0; start < 0;)
    {
        ASSERT_TRUE (feed.writeBlock (silence, deadline, program))
            << stalled ("the program did not start processing the capture device's input");
        const auto& samples = played.read();
        for (; scanned < samples.size() && start < 0; ++scanned)
            if (samples[scanned] != 0.0f)
                start = static_cast<int64_t> (scanned / channels);
    }
    // Every block in is a block out, in order: processing starts at a block boundary.
    EXPECT_EQ (start % blockSize, 0);

    // The program takes the settings' unmuted input on its message thread, after the audio has
    // started, and hands the processor silence until then. A short burst shows when the input gets
    // through; the bursts it swallowed are not part of the input the processor was given.
    constexpr float burstLevel = 0.2f;
    std::vector<Sample> burst (silence);
    for (int j = 0; j < blockSize / 4; ++j)
        for (int c = 0; c < channels; ++c)
            burst[static_cast<size_t> (j * channels + c)] =
                static_cast<Sample> (burstLevel * std::sin (quib::signals::twoPi * 80.0 * j / sampleRate));
    deadline = Clock::now() + stageLimit;
    int swallowed = 0;
    for (bool heard = false; !heard;)
    {
        const auto at = feed.framesWritten;
        ASSERT_TRUE (feed.writeBlock (burst, deadline, program) &&
                     playSilenceUntilPlayed (at + 2 * blockSize))
            << stalled ("the program kept its input muted");
        const auto& samples = played.read();
        const auto loudest = std::accumulate (
            samples.begin() + at * channels, samples.begin() + (at + 2 * blockSize) * channels, 0.0f,
            [] (float peak, Sample x) { return std::max (peak, std::abs (x)); });
        heard = loudest > burstLevel / 10;
        if (!heard)
        {
            feed.sounding.erase (at);
            ++swallowed;
        }
        // The message thread needs a moment; the program waits for input meanwhile.
        std::this_thread::sleep_for (5ms);
    }

    std::printf ("processing from frame %lld, input muted for %d bursts\n", static_cast<long long> (start),
                 swallowed);

    // The bass, then silence until its processed, delayed end has been played.
    const int64_t bassStart = feed.framesWritten;
    deadline = Clock::now() + stageLimit;
    for (int j = 0; j < bassFrames; j += blockSize)
        ASSERT_TRUE (feed.writeBlock (interleave (bass, j, blockSize), deadline, program))
            << stalled ("the program stopped taking input");
    const int64_t end = feed.framesWritten + 4 * blockSize;
    ASSERT_TRUE (playSilenceUntilPlayed (end)) << stalled ("the program stopped playing");
    const auto& output = played.read();

    // The reference: a processor restored from the same state block before it is prepared, as the
    // program does, fed the same input from the block the program started processing with.
    auto reference = std::make_unique<QuibProcessor>();
    reference->setPlayConfigDetails (channels, channels, sampleRate, blockSize);
    reference->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    reference->prepareToPlay (sampleRate, blockSize);
    const int latency = reference->getLatencySamples();
    juce::MidiBuffer noMidi;
    juce::AudioBuffer<float> block (channels, blockSize);
    float largestDifference = 0.0f;
    int64_t worstFrame = -1;
    bool finite = true;
    for (int64_t frame = start; frame + blockSize <= end; frame += blockSize)
    {
        for (int j = 0; j < blockSize; ++j)
            for (int c = 0; c < channels; ++c)
                block.setSample (c, j, feed.sampleAt (frame + j, c));
        reference->processBlock (block, noMidi);
        for (int j = 0; j < blockSize; ++j)
            for (int c = 0; c < channels; ++c)
            {
                const auto out = output[static_cast<size_t> ((frame + j) * channels + c)];
                finite = finite && std::isfinite (out);
                const auto difference = std::abs (out - block.getSample (c, j));
                if (!(difference <= largestDifference))
                {
                    largestDifference = difference;
                    worstFrame = frame + j;
                }
            }
    }
    EXPECT_TRUE (finite);
    // The device passes 32-bit float samples through unchanged both ways, and the program runs the
    // same code on them: its output is the reference's to the bit.
    EXPECT_EQ (largestDifference, 0.0f) << "at frame " << worstFrame - bassStart << " of the bass";

    // Apart from the reference: each note comes out loud, at the note's pitch.
    const auto noteFrames = static_cast<int> (noteSeconds * sampleRate);
    const auto* left = output.data();
    for (int note = 0; note * noteFrames < bassFrames; ++note)
    {
        // The middle of the note, past its attack and the program's delay.
        const int inStart = note * noteFrames + noteFrames / 8;
        const int length = noteFrames / 2;
        const auto outStart = static_cast<size_t> ((bassStart + inStart + latency) * channels);
        const auto inputPeriod = dominantPeriod (bass.getReadPointer (0, inStart), length, 1);
        const auto outputPeriod = dominantPeriod (left + outStart, length, channels);
        EXPECT_NEAR (outputPeriod, inputPeriod, inputPeriod * 0.02) << "note " << note;
        // A compressor with its makeup keeps a note within 12 dB of how it came in.
        EXPECT_GT (rms (left + outStart, length, channels),
                   rms (bass.getReadPointer (0, inStart), length, 1) / 4)
            << "note " << note;
        if (note > 0)
            EXPECT_NE (inputPeriod, dominantPeriod (bass.getReadPointer (0, inStart - noteFrames), length, 1))
                << "the bass line repeats a note; the check would not see the output follow it";
    }
}
