#pragma once

// ALSA's whole configuration for a standalone program a test starts, handed to it in ALSA_CONFIG_PATH:
// the devices the test defines and nothing of the system's. The system's configuration loads the
// plug-ins of whatever the workstation has installed (JACK, PulseAudio), which wait on servers that are
// not there and leave leaks behind that are not the program's. Plain C++: host tests do not link the
// code they test.
#include <filesystem>
#include <fstream>
#include <string>

namespace alsaConfiguration
{
constexpr const char* variable = "ALSA_CONFIG_PATH";

// Written into the folder (the test's private HOME); returns its path.
inline std::filesystem::path write (const std::filesystem::path& folder, const std::string& devices = {})
{
    const auto path = folder / "alsa.conf";
    std::ofstream (path) << "# The program's only ALSA configuration, written by the test.\n" << devices;
    return path;
}
} // namespace alsaConfiguration
