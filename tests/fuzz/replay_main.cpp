// Stands in for libFuzzer where it is not linked (compilers other than clang, ordinary builds): runs
// the target once over every file of the given files and folders, so every test run replays the seed
// corpus and any crash inputs kept beside it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);

    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);
        if (std::filesystem::is_directory (path))
        {
            for (const auto& entry : std::filesystem::directory_iterator (path))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
        }
        else
        {
            inputs.push_back (path);
        }
    }
    std::sort (inputs.begin(), inputs.end());

    for (const auto& input : inputs)
    {
        std::ifstream file (input, std::ios::binary);
        const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (file)),
                                          std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
    }
    std::printf ("replayed %zu inputs\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
