#pragma once

// Reading the processor's state block as hosts store it, without the framework: the test hosts
// must not link the code they test.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The framework's Base64 form: "<byte count>.<characters>", six bits per character, low bits first.
std::vector<uint8_t> decodeFrameworkBase64 (const std::string& text)
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};
    const auto size = std::strtoul (text.substr (0, dot).c_str(), nullptr, 10);
    std::vector<uint8_t> bytes (size, 0);
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size() && text[i] != '\0'; ++i, bit += 6)
    {
        const auto value = alphabet.find (text[i]);
        if (value == std::string::npos)
            return {};
        for (size_t b = 0; b < 6; ++b)
            if ((value >> b) & 1u && (bit + b) / 8 < bytes.size())
                bytes[(bit + b) / 8] |= static_cast<uint8_t> (1u << ((bit + b) % 8));
    }
    return bytes;
}

// The inverse, as the framework writes a block into a host's store.
std::string encodeFrameworkBase64 (const std::vector<uint8_t>& bytes)
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (bytes.size()) + ".";
    const size_t bits = bytes.size() * 8;
    for (size_t bit = 0; bit < bits; bit += 6)
    {
        size_t value = 0;
        for (size_t b = 0; b < 6 && bit + b < bits; ++b)
            value |= static_cast<size_t> ((bytes[(bit + b) / 8] >> ((bit + b) % 8)) & 1u) << b;
        text += alphabet[value];
    }
    return text;
}

// The value of <VALUE name="key" val="..."/> in the framework's properties file, where the standalone program
// keeps its state block.
std::string propertyValue (const std::string& xml, const std::string& key)
{
    const auto at = xml.find ("name=\"" + key + "\"");
    if (at == std::string::npos)
        return {};
    const auto val = xml.find ("val=\"", at);
    if (val == std::string::npos)
        return {};
    const auto start = val + 5;
    return xml.substr (start, xml.find ('"', start) - start);
}

// A valid state block: magic, length, one line of XML with the STATE root, and a trailing zero.
std::string xmlOfStateBlock (const std::vector<uint8_t>& block)
{
    if (block.size() < 9 || block[0] != 0x56 || block[1] != 0x43 || block[2] != 0x32 || block[3] != 0x21)
        return {};
    const uint32_t length =
        block[4] | block[5] << 8 | block[6] << 16 | static_cast<uint32_t> (block[7]) << 24;
    if (block.size() != 8u + length + 1u || block[8 + length] != 0)
        return {};
    return std::string (block.begin() + 8, block.begin() + 8 + length);
}

} // namespace
