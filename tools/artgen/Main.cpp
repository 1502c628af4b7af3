// artgen: draws Quib's artwork. Usage: artgen <repository root> [--sheet <folder>]
// Writes every picture of art/ and common/art/ and the three manifests; with --sheet it also
// writes a contact sheet of the composed scene into <folder>.

#include "ContactSheet.h"
#include "Inventory.h"
#include "Manifests.h"
#include "Scene.h"

#include <iostream>

namespace
{

// replaceWithData reports failure as false, which the caller folds into its overall result.
bool writeText (const juce::File& file, const juce::String& text)
{
    // No byte-order mark, "\n" line ends: the bytes are the text.
    return file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // The repository root must come first; an option in its place prints usage and exits with 2.
    if (args.isEmpty() || args[0].startsWith ("-"))
    {
        std::cerr << "usage: artgen <repository root> [--sheet <folder>] [--only <piece>]\n";
        return 2;
    }

    // A relative root is resolved against the working directory.
    const juce::File root = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const int sheetIndex = args.indexOf ("--sheet");
    const int onlyIndex = args.indexOf ("--only");
    // If "--only" is the last argument, the out-of-range index yields an empty string, so nothing
    // is filtered.
    const juce::String only = onlyIndex >= 0 ? args[onlyIndex + 1] : juce::String();

    const auto artDir = root.getChildFile ("art");
    const auto commonDir = root.getChildFile ("common/art");
    // createDirectory also succeeds when the folder already exists.
    if (!artDir.createDirectory() || !commonDir.createDirectory())
    {
        std::cerr << "artgen: cannot create the art folders under " << root.getFullPathName() << "\n";
        return 1;
    }

    // The && chain stops at the first manifest that fails, leaving the later ones unwritten.
    bool ok = writeText (artDir.getChildFile ("art.json"), artgen::artJson()) &&
              writeText (commonDir.getChildFile ("common.json"), artgen::commonJson()) &&
              writeText (commonDir.getChildFile ("charset.json"), artgen::charsetJson());

    int written = 0;
    for (const auto& piece : artgen::inventory())
    {
        // This is a prefix match, so "--only grille15" selects all four of its frames.
        if (only.isNotEmpty() && !piece.name.startsWith (only))
            continue;
        const auto dir = root.getChildFile (piece.folder);
        for (int scale = 1; scale <= 3; ++scale)
        {
            // A zero width marks an absent scale, such as scales 2 and 3 of the order maps.
            if (piece.size[size_t (scale)].x == 0)
                continue;
            const auto file = dir.getChildFile (artgen::fileName (piece, scale));
            if (piece.orderPair >= 0)
            {
                const auto map = artgen::makeOrderMap (piece.orderPair, piece.size[1].x, piece.size[1].y);
                // ok is placed last so the write always runs and any earlier failure stays
                // recorded.
                ok = artgen::writeGreyPng (file, piece.size[1].x, piece.size[1].y, map) && ok;
            }
            else
            {
                ok = artgen::writePng (file, artgen::renderPiece (piece, scale), piece.format) && ok;
            }
            // Failed writes are counted too.
            ++written;
        }
    }
    std::cout << "artgen: wrote " << written << " pictures and 3 manifests under " << root.getFullPathName()
              << "\n";

    if (sheetIndex >= 0)
    {
        // The sheet folder is resolved against the working directory, not the repository root.
        const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (args[sheetIndex + 1]);
        ok = artgen::writeContactSheet (root, dir) && ok;
        std::cout << "artgen: contact sheet in " << dir.getFullPathName() << "\n";
    }

    if (!ok)
        std::cerr << "artgen: some files could not be written\n";
    return ok ? 0 : 1;
}
