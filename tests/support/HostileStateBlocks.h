#pragma once

// State blocks a corrupt or hostile session file can hold, shared by the processor's suite and the
// tests that hand them to the built plug-ins through their hosts' state interfaces. Plain C++: the
// host tests do not link the code they test.
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace hostileState
{
struct Case
{
    std::string what;
    std::string text;
};

const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The root as a fresh block has it, with the given weight and seed, around the given children.
inline std::string stateText (const std::string& seed, const std::string& weight,
                              const std::string& extra = {})
{
    return header + "<STATE noiseSeed=\"" + seed + "\">" + extra + "<PARAM id=\"weight\" value=\"" + weight +
           "\"/></STATE>";
}

// Elements nested inside the root to the given number of levels below it.
inline std::string nestedText (int levels)
{
    std::string text = header + "<STATE noiseSeed=\"424242\"><PARAM id=\"weight\" value=\"80.0\"/>";
    text.reserve (text.size() + static_cast<size_t> (levels) * 7 + 10);
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text + "</STATE>";
}

// Text that is not UTF-8 is not well-formed XML.
inline std::vector<Case> notUtf8()
{
    const auto weighted = "<PARAM id=\"weight\" value=\"80.0\"/>";
    const auto whole = stateText ("424242", "80.0");
    return {
        {"ends inside a three-byte sequence after the root", whole + "\xE2\x82"},
        {"ends inside a sequence within the root",
         header + "<STATE noiseSeed=\"424242\">" + weighted + "\xE2\x82"},
        {"ends inside a four-byte sequence", whole + "\xF0\x9F\x98"},
        {"a lead byte without its continuation",
         header + "<STATE noiseSeed=\"424242\" x=\"\xC3\">" + weighted + "</STATE>"},
        {"a continuation byte alone",
         header + "<STATE noiseSeed=\"424242\" x=\"\x80\">" + weighted + "</STATE>"},
        {"a byte that never occurs in UTF-8",
         header + "<STATE noiseSeed=\"424242\" x=\"\xFF\">" + weighted + "</STATE>"},
        {"an overlong two-byte form in an element name",
         header + "<STATE noiseSeed=\"424242\"><PAR\xC0\xB2 id=\"x\"/>" + weighted + "</STATE>"},
        {"an overlong three-byte form",
         header + "<STATE noiseSeed=\"424242\" x=\"\xE0\x80\xAF\">" + weighted + "</STATE>"},
        {"a surrogate", header + "<STATE noiseSeed=\"424242\" x=\"\xED\xA0\x80\">" + weighted + "</STATE>"},
        {"a code point past U+10FFFF",
         header + "<STATE noiseSeed=\"424242\" x=\"\xF4\x90\x80\x80\">" + weighted + "</STATE>"},
    };
}

// Accepted, the parameter took one value and the restored tree the other.
inline std::vector<Case> repeatedAttributes()
{
    return {
        {"a value named twice", header + "<STATE noiseSeed=\"424242\"><PARAM id=\"weight\" value=\"80.0\" "
                                         "value=\"0.0\"/></STATE>"},
        {"a seed named twice", header + "<STATE noiseSeed=\"424242\" noiseSeed=\"5\"><PARAM id=\"weight\" "
                                        "value=\"80.0\"/></STATE>"},
        {"a part length named twice",
         header + "<STATE noiseSeed=\"424242\" partSeconds=\"2.0\" "
                  "partSeconds=\"3.0\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>"},
    };
}

// Character references must be digits closed by ';' naming a character XML text may hold.
inline std::vector<Case> badCharacterReferences()
{
    const auto withNote = [] (const std::string& note)
    {
        return header + "<STATE noiseSeed=\"424242\" note=\"" + note +
               "\"><PARAM id=\"weight\" value=\"80.0\"/></STATE>";
    };
    return {
        {"an unclosed hexadecimal reference at the end of the text",
         header + "<STATE noiseSeed=\"424242\"><PARAM id=\"weight\" value=\"80.0\"/>12&#x3"},
        {"no semicolon after a hexadecimal reference", withNote ("&#x41")},
        {"no semicolon after a decimal reference", withNote ("&#65")},
        {"no hexadecimal digits", withNote ("&#x;")},
        {"no digits", withNote ("&#;")},
        {"an upper-case X", withNote ("&#X41;")},
        {"a surrogate", withNote ("&#xD800;")},
        {"zero", withNote ("&#0;")},
        {"a control character", withNote ("&#1;")},
        {"past Unicode", withNote ("&#x110000;")},
        {"past 32 bits", withNote ("&#4294967361;")},
    };
}

// Text the framework's own reader never returned from, or read past the end of, and other text that is
// not well-formed.
inline std::vector<Case> notWellFormed()
{
    return {
        {"an instruction without a target", stateText ("424242", "80.0", "<?\?>6")},
        {"a second declaration inside the root",
         "<STATE noiseSeed=\"424242\"><?xml version=\"1.0\"?><PARAM id=\"weight\" value=\"80.0\"/></STATE>"},
        {"an unclosed root", header + "<STATE noiseSeed=\"424242\"><PARAM id=\"weight\" value=\"80.0\"/>"},
        {"an element after the root", stateText ("424242", "80.0") + "<STATE noiseSeed=\"5\"/>"},
        {"a document type defining an entity",
         "<?xml version=\"1.0\"?><!DOCTYPE STATE [<!ENTITY w \"80.0\">]>"
         "<STATE noiseSeed=\"424242\"><PARAM id=\"weight\" value=\"&w;\"/></STATE>"},
        {"an undefined entity", stateText ("424242", "&w;")},
        {"nested one level too deep", nestedText (32)},
    };
}

// Every case above: each must leave a processor, and a plug-in around it, as it was.
inline std::vector<Case> allRefused()
{
    std::vector<Case> all;
    for (auto&& group : {notUtf8(), repeatedAttributes(), badCharacterReferences(), notWellFormed()})
        all.insert (all.end(), group.begin(), group.end());
    return all;
}

// The framework's binary container around the given bytes: magic number, length, text, closing zero.
inline std::vector<uint8_t> blockAround (const std::string& text)
{
    std::vector<uint8_t> block{0x56, 0x43, 0x32, 0x21};
    const auto length = static_cast<uint32_t> (text.size());
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back (static_cast<uint8_t> (length >> shift));
    block.insert (block.end(), text.begin(), text.end());
    block.push_back (0);
    return block;
}

// Runs the function on a thread with the given stack, as a host's loading thread may have; a call
// that recurses once per nesting level overflows it.
inline void runOnStack (size_t stackBytes, const std::function<void()>& function)
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, stackBytes);
    pthread_t thread;
    auto* call = new std::function<void()> (function);
    const auto started = pthread_create (
        &thread, &attributes,
        [] (void* argument) -> void*
        {
            auto* f = static_cast<std::function<void()>*> (argument);
            (*f)();
            delete f;
            return nullptr;
        },
        call);
    pthread_attr_destroy (&attributes);
    if (started != 0)
    {
        delete call;
        std::fprintf (stderr, "could not start a thread with a %zu-byte stack\n", stackBytes);
        std::abort();
    }
    pthread_join (thread, nullptr);
}

constexpr size_t smallStackBytes = 256 * 1024;
constexpr int deepLevels = 100000;
} // namespace hostileState
