// Reads a state.ttl that jalv saved for the plug-in: finds the plug-in's Base64 state string, decodes
// it, checks that it is a whole state block, and prints what the test compares between sessions as
// key=value lines. Exits with 1 when the file holds no valid block. Plain C++, no framework code.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "StateBlockText.h"

namespace
{
// The text of the first attribute `name` of the element that `tagStart` begins, or "" when absent.
std::string attribute (const std::string& xml, const std::string& tagStart, const std::string& name)
{
    const auto element = xml.find (tagStart);
    if (element == std::string::npos)
        return {};
    const auto end = xml.find ('>', element);
    const std::regex pattern ("\\s" + name + "=\"([^\"]*)\"");
    std::smatch match;
    const auto tag = xml.substr (element, end == std::string::npos ? std::string::npos : end - element);
    return std::regex_search (tag, match, pattern) ? match[1].str() : std::string();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <state.ttl> <plug-in URI>\n", argv[0]);
        return 2;
    }

    std::ifstream file (argv[1]);
    const std::string ttl ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    const std::string key = std::string ("<") + argv[2] + ":StateString>";
    const auto keyAt = ttl.find (key);
    if (keyAt == std::string::npos)
    {
        std::fprintf (stderr, "%s: no %s in the saved state\n", argv[1], key.c_str());
        return 1;
    }

    const auto open = ttl.find ('"', keyAt + key.size());
    const auto close = open == std::string::npos ? open : ttl.find ('"', open + 1);
    if (close == std::string::npos)
    {
        std::fprintf (stderr, "%s: the state string is not a quoted literal\n", argv[1]);
        return 1;
    }

    const auto xml = xmlOfStateBlock (decodeFrameworkBase64 (ttl.substr (open + 1, close - open - 1)));
    if (xml.rfind ("<?xml", 0) != 0 || xml.find ("<STATE ") == std::string::npos)
    {
        std::fprintf (stderr, "%s: the state string does not decode to a state block\n", argv[1]);
        return 1;
    }

    std::printf ("noiseSeed=%s\n", attribute (xml, "<STATE ", "noiseSeed").c_str());
    std::printf ("weight=%s\n", attribute (xml, "<PARAM id=\"weight\"", "value").c_str());
    for (const char* name : {"partLevelDb", "partSeconds", "partMatchDb"})
        std::printf ("%s=%s\n", name, attribute (xml, "<STATE ", name).c_str());
    return 0;
}
