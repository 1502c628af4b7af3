// The shipped artwork and its resource table: every file of the inventory with its exact PNG
// header, the three scales of a piece being one drawing, no blank piece, dissolve orders that are
// designed rather than static, and the JWArt table's names, order, lookups and bytes.

#include "JWArt.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace
{

// PNG colour type codes as the IHDR chunk stores them: 0 greyscale, 2 truecolour, 6 truecolour
// with alpha. Each is compared with byte 25 of the file.
enum ColourType
{
    grey = 0,
    rgb = 2,
    rgba = 6
};

// One file of the inventory, with the exact pixel size and colour type its PNG header must
// declare.
struct Picture
{
    std::string folder; // "art" or "common/art"
    std::string piece;
    int scale;
    int width, height;
    ColourType type;

    std::string fileName() const { return piece + "@" + std::to_string (scale) + "x.png"; }
};

// Pieces that share one size at each scale; w1 and h1 are the 1x size, and so on up to 3x.
struct Family
{
    std::vector<std::string> pieces;
    int w1, h1, w2, h2, w3, h3;
};

// The inventory, written out here on its own so that the generator is checked against it.
std::vector<Picture> expectedPictures()
{
    // Each level gives one amp and one face piece, six of each, named amp0, face0 and so on.
    const std::vector<int> ampLevels{0, 15, 47, 65, 82, 100};
    std::vector<Family> families;
    Family amp{{}, 443, 211, 887, 422, 1330, 633}, face{{}, 150, 166, 299, 332, 449, 498};
    for (int w : ampLevels)
    {
        amp.pieces.push_back ("amp" + std::to_string (w));
        face.pieces.push_back ("face" + std::to_string (w));
    }
    families.push_back (amp);
    families.push_back (face);

    // Seven grille levels, each drawn in four frames: grille0_1 to grille0_4 and so on, 28 pieces.
    const std::vector<std::pair<int, Family>> grilles{
        {0, {{}, 136, 93, 272, 187, 409, 280}},    {15, {{}, 146, 104, 292, 208, 438, 313}},
        {30, {{}, 144, 107, 288, 214, 432, 321}},  {47, {{}, 150, 108, 299, 217, 449, 325}},
        {65, {{}, 151, 107, 303, 213, 454, 320}},  {82, {{}, 154, 115, 309, 231, 463, 346}},
        {100, {{}, 153, 112, 306, 224, 460, 336}},
    };
    // The family is taken by value, so adding its pieces leaves the table untouched.
    for (auto [level, f] : grilles)
    {
        for (int frame = 1; frame <= 4; ++frame)
            f.pieces.push_back ("grille" + std::to_string (level) + "_" + std::to_string (frame));
        families.push_back (f);
    }

    const std::vector<Family> singles{
        {{"badge"}, 44, 25, 88, 50, 132, 75},       {{"blink"}, 81, 46, 161, 91, 242, 137},
        {{"button"}, 37, 37, 75, 75, 112, 112},     {{"buttonGone"}, 19, 19, 38, 38, 57, 57},
        {{"dust0"}, 63, 81, 125, 161, 188, 242},    {{"dust1"}, 73, 112, 146, 225, 219, 337},
        {{"dust2"}, 99, 42, 198, 83, 298, 125},     {{"dust3"}, 52, 61, 104, 121, 156, 182},
        {{"dust4"}, 43, 19, 86, 39, 129, 58},       {{"dust5"}, 137, 72, 274, 144, 411, 215},
        {{"dust6"}, 125, 107, 251, 215, 376, 322},  {{"fallen"}, 23, 32, 46, 65, 68, 97},
        {{"hippo"}, 416, 209, 833, 418, 1249, 626}, {{"knob"}, 40, 40, 80, 80, 119, 119},
        {{"knobBody"}, 61, 59, 121, 118, 182, 177}, {{"lamp"}, 22, 22, 43, 43, 65, 65},
        {{"lampLit"}, 20, 20, 40, 40, 60, 60},      {{"lampRays"}, 48, 49, 96, 97, 145, 146},
        {{"spark"}, 44, 51, 88, 103, 132, 154},     {{"streaks"}, 90, 105, 179, 209, 269, 314},
        {{"tape"}, 74, 36, 147, 71, 221, 107},      {{"wobbleL"}, 19, 53, 37, 107, 56, 160},
        {{"wobbleR"}, 16, 29, 32, 58, 47, 87},
    };
    families.insert (families.end(), singles.begin(), singles.end());

    // Every piece comes at three scales, all RGBA: 6 + 6 + 28 + 23 = 63 pieces make 189 files.
    std::vector<Picture> v;
    for (const auto& f : families)
        for (const auto& p : f.pieces)
        {
            v.push_back ({"art", p, 1, f.w1, f.h1, rgba});
            v.push_back ({"art", p, 2, f.w2, f.h2, rgba});
            v.push_back ({"art", p, 3, f.w3, f.h3, rgba});
        }
    // The panel has no alpha channel.
    v.push_back ({"art", "panel", 1, 560, 418, rgb});
    v.push_back ({"art", "panel", 2, 1120, 837, rgb});
    v.push_back ({"art", "panel", 3, 1680, 1255, rgb});
    // The dissolve orders are greyscale and exist at 1x only.
    for (const char* order :
         {"order0_15", "order15_30", "order30_47", "order47_65", "order65_82", "order82_100"})
        v.push_back ({"art", order, 1, 560, 418, grey});
    // The logo alone lives in the common folder.
    v.push_back ({"common/art", "logo", 1, 44, 44, rgba});
    v.push_back ({"common/art", "logo", 2, 88, 88, rgba});
    v.push_back ({"common/art", "logo", 3, 132, 132, rgba});
    return v;
}

juce::File sourceFile (const std::string& relative)
{
    return juce::File (QUIB_SOURCE_DIR).getChildFile (relative);
}

// A file that cannot be read gives an empty block, which the size checks then catch.
juce::MemoryBlock readFile (const std::string& relative)
{
    juce::MemoryBlock mb;
    sourceFile (relative).loadFileAsData (mb);
    return mb;
}

// PNG stores its numbers big-endian: bytes 00 00 00 0D give 13.
uint32_t bigEndian (const uint8_t* p)
{
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
}

// The naming rule: every "." becomes "_", every "@" goes.
std::string resourceNameFor (const std::string& file)
{
    std::string out;
    for (char c : file)
    {
        if (c == '.')
            out += '_';
        else if (c != '@')
            out += c;
    }
    return out;
}

std::vector<std::string> expectedFileOrder()
{
    std::vector<std::string> art, common{"charset.json", "common.json"};
    for (const auto& p : expectedPictures())
        (p.folder == "art" ? art : common).push_back (p.fileName());
    art.push_back ("art.json");
    std::sort (art.begin(), art.end());
    std::sort (common.begin(), common.end());
    art.insert (art.end(), common.begin(), common.end());
    return art;
}

// Each byte is taken as signed and sign-extended, and the sum wraps at 32 bits: h = h x 31 + byte.
uint32_t tableHash (const char* s)
{
    uint32_t h = 0;
    for (; *s != 0; ++s)
        h = h * 31u + uint32_t (int32_t (static_cast<signed char> (*s)));
    return h;
}

// ---------------------------------------------------------------------------------------------
// Pixels

struct Rgba
{
    // Premultiplied, so a fully transparent pixel adds nothing, whatever colour it stores.
    std::vector<float> px; // premultiplied RGBA, 0..1
    int w = 0, h = 0;
};

// Converting to ARGB first lets greyscale, RGB and RGBA files be read the same way; each colour
// channel is then multiplied by alpha.
Rgba pixelsOf (const juce::Image& image)
{
    Rgba out;
    out.w = image.getWidth();
    out.h = image.getHeight();
    out.px.resize (size_t (out.w * out.h * 4));
    const juce::Image argb = image.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData d (argb, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
        {
            const auto c = d.getPixelColour (x, y);
            const float a = c.getFloatAlpha();
            float* p = &out.px[size_t ((y * out.w + x) * 4)];
            p[0] = c.getFloatRed() * a;
            p[1] = c.getFloatGreen() * a;
            p[2] = c.getFloatBlue() * a;
            p[3] = a;
        }
    return out;
}

// Area-averages a larger picture down onto a smaller grid that covers the same design rectangle,
// weighting the source pixels cut by a destination pixel's edge by their covered part.
Rgba downscaled (const Rgba& big, int w, int h)
{
    Rgba out;
    out.w = w;
    out.h = h;
    out.px.assign (size_t (w * h * 4), 0.0f);
    // Source pixels per destination pixel: a 2x picture 887 wide onto 443 gives about 2.002.
    const double sx = double (big.w) / w, sy = double (big.h) / h;
    // The length of the span a0..a1 that falls in source pixel i: with a0 = 2.002, a1 = 4.005 and
    // i = 2, that is 3 - 2.002 = 0.998.
    auto overlap = [] (double a0, double a1, int i)
    { return std::max (0.0, std::min (a1, i + 1.0) - std::max (a0, double (i))); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double fx0 = x * sx, fx1 = (x + 1) * sx, fy0 = y * sy, fy1 = (y + 1) * sy;
            double sum[4] = {}, weight = 0.0;
            // Only the source pixels the span touches, clipped to the picture's edge.
            for (int yy = int (fy0); yy < std::min (big.h, int (std::ceil (fy1))); ++yy)
                for (int xx = int (fx0); xx < std::min (big.w, int (std::ceil (fx1))); ++xx)
                {
                    const double wgt = overlap (fx0, fx1, xx) * overlap (fy0, fy1, yy);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += wgt * big.px[size_t ((yy * big.w + xx) * 4 + c)];
                    weight += wgt;
                }
            // The weighted mean; a pixel with no source under it stays zero.
            for (int c = 0; c < 4; ++c)
                out.px[size_t ((y * w + x) * 4 + c)] = weight > 0.0 ? float (sum[c] / weight) : 0.0f;
        }
    return out;
}

// How different two drawings of one size are: both are blurred a little so that the half-pixel
// differences of separate antialiased renderings fade, then the per-pixel difference is averaged
// over small blocks and the worst block counts. A changed detail anywhere shows; resampling does not.
double drawingDifference (const Rgba& a, const Rgba& b)
{
    // A 3x3 box blur per channel, averaging only the neighbours inside the picture: 4 at a corner,
    // 6 on an edge, 9 inside.
    auto blur = [] (const Rgba& s)
    {
        Rgba o = s;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    float sum = 0.0f;
                    int n = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                        {
                            const int xx = x + dx, yy = y + dy;
                            if (xx >= 0 && yy >= 0 && xx < s.w && yy < s.h)
                            {
                                sum += s.px[size_t ((yy * s.w + xx) * 4 + c)];
                                ++n;
                            }
                        }
                    o.px[size_t ((y * s.w + x) * 4 + c)] = sum / float (n);
                }
        return o;
    };
    // The two pictures must be the same size, as the loops take a's size for both.
    const Rgba ba = blur (a), bb = blur (b);
    constexpr int block = 8;
    double worst = 0.0;
    // Blocks at the right and bottom edges may be smaller; n counts the pixels each one really
    // holds. Every pixel adds the mean of its four channel differences.
    for (int by = 0; by < ba.h; by += block)
        for (int bx = 0; bx < ba.w; bx += block)
        {
            double sum = 0.0;
            int n = 0;
            for (int y = by; y < std::min (by + block, ba.h); ++y)
                for (int x = bx; x < std::min (bx + block, ba.w); ++x, ++n)
                    for (int c = 0; c < 4; ++c)
                    {
                        const size_t i = size_t ((y * ba.w + x) * 4 + c);
                        sum += std::abs (double (ba.px[i]) - double (bb.px[i])) / 4.0;
                    }
            // The result is the worst block's mean, so a small changed detail is not averaged away
            // over the whole picture.
            worst = std::max (worst, sum / double (n));
        }
    return worst;
}

// Below this a picture and another are the same drawing. A piece's own scales stay under 0.07;
// neighbouring levels of a family, the nearest different drawings we ship, differ by over 0.12.
constexpr double sameDrawing = 0.085;

// An unreadable or missing file gives an invalid image.
juce::Image loadPicture (const Picture& p)
{
    return juce::ImageFileFormat::loadFrom (sourceFile (p.folder + "/" + p.fileName()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The files

TEST (ArtAssetFiles, FoldersHoldExactlyTheInventory)
{
    std::set<std::string> expectedArt{"art.json"}, expectedCommon{"charset.json", "common.json"};
    for (const auto& p : expectedPictures())
        (p.folder == "art" ? expectedArt : expectedCommon).insert (p.fileName());
    // 199 = 189 piece files + 3 panels + 6 orders + art.json; 5 = 3 logos + the two manifests.
    ASSERT_EQ (expectedArt.size(), 199u);
    ASSERT_EQ (expectedCommon.size(), 5u);

    for (const auto& [folder, expected] :
         {std::pair{std::string ("art"), expectedArt}, std::pair{std::string ("common/art"), expectedCommon}})
    {
        std::set<std::string> found;
        // Only files directly in the folder count; the sets are compared whole, so a stray or
        // missing file fails.
        for (const auto& f : sourceFile (folder).findChildFiles (juce::File::findFiles, false))
            found.insert (f.getFileName().toStdString());
        EXPECT_EQ (found, expected) << folder;
    }
}

TEST (ArtAssetFiles, EveryPictureHasItsExactSizeAndFormat)
{
    // The fixed eight-byte PNG signature.
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    for (const auto& p : expectedPictures())
    {
        SCOPED_TRACE (p.folder + "/" + p.fileName());
        const auto data = readFile (p.folder + "/" + p.fileName());
        // 8 signature bytes, then the IHDR chunk's 4 length bytes, 4 type bytes, 13 data bytes and
        // 4 checksum bytes: 33.
        ASSERT_GE (data.getSize(), 33u);
        const auto* b = static_cast<const uint8_t*> (data.getData());
        EXPECT_EQ (std::memcmp (b, signature, 8), 0);
        // The first chunk is IHDR, 13 bytes long.
        EXPECT_EQ (bigEndian (b + 8), 13u);
        EXPECT_EQ (std::memcmp (b + 12, "IHDR", 4), 0);
        // IHDR data offsets: width at 16, height at 20, bit depth at 24, colour type at 25,
        // interlace method at 28.
        EXPECT_EQ (bigEndian (b + 16), uint32_t (p.width));
        EXPECT_EQ (bigEndian (b + 20), uint32_t (p.height));
        EXPECT_EQ (b[24], 8) << "bit depth";
        EXPECT_EQ (b[25], uint8_t (p.type)) << "colour type";
        EXPECT_EQ (b[28], 0) << "interlace";
    }
}

TEST (ArtAssetFiles, EveryPictureDecodesToItsSize)
{
    for (const auto& p : expectedPictures())
    {
        // Decoding checks the pixel data as well, beyond the header.
        const auto image = loadPicture (p);
        ASSERT_TRUE (image.isValid()) << p.fileName();
        EXPECT_EQ (image.getWidth(), p.width) << p.fileName();
        EXPECT_EQ (image.getHeight(), p.height) << p.fileName();
    }
}

TEST (ArtAssetFiles, NoPictureIsBlank)
{
    for (const auto& p : expectedPictures())
    {
        SCOPED_TRACE (p.fileName());
        const auto image = loadPicture (p).convertedToFormat (juce::Image::ARGB);
        const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
        // covered counts the pixels with any alpha; colours gathers their distinct ARGB values.
        int covered = 0;
        std::set<uint32_t> colours;
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
            {
                const auto c = d.getPixelColour (x, y);
                if (c.getAlpha() > 0)
                {
                    ++covered;
                    colours.insert (c.getARGB());
                }
            }
        // A real drawing covers a good part of its picture with many different colours.
        EXPECT_GT (covered, d.width * d.height / 20);
        // More than 20 distinct colours rules out a flat fill.
        EXPECT_GT (colours.size(), 20u);
    }
}

TEST (ArtAssetFiles, TheThreeScalesOfAPieceAreOneDrawing)
{
    // Pieces by name, then by scale.
    std::map<std::string, std::map<int, Picture>> pieces;
    for (const auto& p : expectedPictures())
        pieces[p.piece][p.scale] = p;

    for (const auto& [name, scales] : pieces)
    {
        if (scales.size() < 3)
            continue; // the order maps exist at 1x only
        SCOPED_TRACE (name);
        // The 1x picture sets the size at which all scales are compared.
        const Rgba one = pixelsOf (loadPicture (scales.at (1)));
        for (int s : {2, 3})
        {
            // Each larger scale is area-averaged down to the 1x size and compared with the 1x
            // picture.
            const Rgba big = downscaled (pixelsOf (loadPicture (scales.at (s))), one.w, one.h);
            EXPECT_LT (drawingDifference (one, big), sameDrawing) << "scale " << s;
        }
    }
}

// The comparison above must tell drawings apart: neighbouring levels of a family differ by far
// more than one piece's own scales do.
TEST (ArtAssetFiles, NeighbouringLevelsAreDifferentDrawings)
{
    // Every piece at 1x, by name.
    std::map<std::string, Picture> ones;
    for (const auto& p : expectedPictures())
        if (p.scale == 1)
            ones[p.piece] = p;
    // Ends and nearest levels of the amp and face families, and the first and last frame of one
    // grille.
    const std::pair<const char*, const char*> neighbours[] = {
        {"amp0", "amp100"},    {"amp47", "amp65"},         {"face0", "face15"},
        {"face82", "face100"}, {"grille0_1", "grille0_4"},
    };
    for (const auto& [a, b] : neighbours)
    {
        const double d =
            drawingDifference (pixelsOf (loadPicture (ones[a])), pixelsOf (loadPicture (ones[b])));
        // Above the threshold, so the same measure that lets scales pass tells these apart.
        EXPECT_GT (d, sameDrawing) << a << " and " << b << " look alike";
    }
}

TEST (ArtAssetFiles, PanelIsOpaqueAndTheOrderMapsAreDesignedDissolves)
{
    for (const char* order :
         {"order0_15", "order15_30", "order30_47", "order47_65", "order65_82", "order82_100"})
    {
        SCOPED_TRACE (order);
        const auto image =
            juce::ImageFileFormat::loadFrom (sourceFile (std::string ("art/") + order + "@1x.png"));
        ASSERT_TRUE (image.isValid());
        // Read straight from the greyscale file, where red holds the grey value.
        const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
        std::vector<int> histogram (256, 0);
        double neighbourStep = 0.0;
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
            {
                const int v = d.getPixelColour (x, y).getRed();
                ++histogram[size_t (v)];
                // Only horizontal neighbours are compared; the mean is taken over (width - 1) x
                // height pairs, 559 x 418 for these maps.
                if (x > 0)
                    neighbourStep += std::abs (v - d.getPixelColour (x - 1, y).getRed());
            }
        // Every threshold from 0 to 255 is used, so the dissolve runs through the whole fade...
        EXPECT_EQ (std::count (histogram.begin(), histogram.end(), 0), 0);
        // ...and neighbouring pixels hold near thresholds: a spreading front, not static (random
        // values would differ by about 85 on average).
        EXPECT_LT (neighbourStep / double ((d.width - 1) * d.height), 12.0);
    }
}

// ---------------------------------------------------------------------------------------------
// The resource table

TEST (ArtAssetTable, Holds204NamesInListOrder)
{
    // 204 = 199 art files + 5 common ones.
    const auto files = expectedFileOrder();
    ASSERT_EQ (files.size(), 204u);
    ASSERT_EQ (JWArt::namedResourceListSize, 204);
    for (size_t i = 0; i < files.size(); ++i)
    {
        // Both arrays follow expectedFileOrder, index for index.
        EXPECT_EQ (std::string (JWArt::originalFilenames[i]), files[i]) << i;
        EXPECT_EQ (std::string (JWArt::namedResourceList[i]), resourceNameFor (files[i])) << i;
    }
}

TEST (ArtAssetTable, NamingRuleWorksBothWays)
{
    // Gathers every name to catch duplicates.
    std::set<std::string> names;
    for (int i = 0; i < JWArt::namedResourceListSize; ++i)
    {
        const std::string file = JWArt::originalFilenames[i];
        const std::string name = JWArt::namedResourceList[i];
        // File to resource name, and resource name back to its file.
        EXPECT_EQ (resourceNameFor (file), name);
        // Checked first, as building a std::string from a null pointer is not allowed.
        ASSERT_NE (JWArt::getNamedResourceOriginalFilename (name.c_str()), nullptr) << name;
        EXPECT_EQ (std::string (JWArt::getNamedResourceOriginalFilename (name.c_str())), file);
        // Only letters, digits and "_" remain, and no two files share a name.
        EXPECT_TRUE (std::all_of (name.begin(), name.end(),
                                  [] (char c) { return std::isalnum ((unsigned char)c) || c == '_'; }))
            << name;
        // insert gives false for a name already seen.
        EXPECT_TRUE (names.insert (name).second) << name;
    }
    // Once "@" is gone, the digits of a level, frame and scale run together, as grille0_12x_png
    // shows.
    const std::pair<const char*, const char*> examples[] = {
        {"amp0@2x.png", "amp02x_png"},
        {"grille0_1@2x.png", "grille0_12x_png"},
        {"order82_100@1x.png", "order82_1001x_png"},
        {"art.json", "art_json"},
    };
    for (const auto& [file, name] : examples)
        EXPECT_EQ (resourceNameFor (file), name);
}

TEST (ArtAssetTable, EveryResourceIsItsFileUnchanged)
{
    for (int i = 0; i < JWArt::namedResourceListSize; ++i)
    {
        const std::string file = JWArt::originalFilenames[i];
        // A prefix test by rfind at 0: the two manifests and the logo files live in common/art,
        // everything else in art.
        const bool common = file == "charset.json" || file == "common.json" || file.rfind ("logo@", 0) == 0;
        const auto bytes = readFile ((common ? "common/art/" : "art/") + file);
        // -1 shows if the lookup leaves the size unset.
        int size = -1;
        const char* data = JWArt::getNamedResource (JWArt::namedResourceList[i], size);
        ASSERT_NE (data, nullptr) << file;
        // The sizes are matched first so that memcmp reads within both blocks.
        ASSERT_EQ (size_t (size), bytes.getSize()) << file;
        EXPECT_EQ (std::memcmp (data, bytes.getData(), bytes.getSize()), 0) << file;
    }
}

TEST (ArtAssetTable, HashMatchesTheDocumentedExamples)
{
    EXPECT_EQ (tableHash ("art_json"), 0xB6373144u);
    EXPECT_EQ (tableHash ("knob1x_png"), 0x75447A47u);
    // One byte: 0 x 31 + 97 = 97, which is 0x61.
    EXPECT_EQ (tableHash ("a"), 0x61u);
    // Bytes above 0x7F count as negative: 0xC3 is -61 and 0xA9 is -87, so h = -61 x 31 - 87 =
    // -1978, which wraps to 0xFFFFF846.
    const char accented[] = {char (0xC3), char (0xA9), 0};
    EXPECT_EQ (tableHash (accented), 0xFFFFF846u);
}

TEST (ArtAssetTable, LooksUpByHash)
{
    int size = -1;
    const char* knob = JWArt::getNamedResource ("knob1x_png", size);
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (size_t (size), readFile ("art/knob@1x.png").getSize());
    // The knob's data starts with the PNG signature.
    EXPECT_EQ (std::memcmp (knob, "\x89PNG\r\n\x1a\n", 8), 0);

    // A name outside the table with the hash of a table name ("ar" -> "bS" keeps h x 31 + b)
    // yields that name's resource: there is no string comparison after the hash.
    ASSERT_EQ (tableHash ("bSt_json"), tableHash ("art_json"));
    int artSize = 0, twinSize = 0;
    const char* art = JWArt::getNamedResource ("art_json", artSize);
    // Both names reach art_json's entry: 97 x 31 + 114 = 3121 = 98 x 31 + 83, and the rest of the
    // two names is the same.
    EXPECT_EQ (JWArt::getNamedResource ("bSt_json", twinSize), art);
    EXPECT_EQ (twinSize, artSize);
}

TEST (ArtAssetTable, AbsentNamesGiveNothing)
{
    // A wrong scale, an empty name, a partial name, the wrong case and a file name in place of a
    // resource name all miss, and each resets the size to 0.
    for (const char* name : {"knob9x_png", "", "art", "ART_JSON", "knob@1x.png"})
    {
        // A value that the lookup must overwrite.
        int size = 123;
        EXPECT_EQ (JWArt::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }
    int size = 123;
    // A null name gives nothing too.
    EXPECT_EQ (JWArt::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (ArtAssetTable, TextIsFollowedByAZeroAndPicturesByTwo)
{
    for (int i = 0; i < JWArt::namedResourceListSize; ++i)
    {
        const std::string name = JWArt::namedResourceList[i];
        int size = 0;
        const char* data = JWArt::getNamedResource (name.c_str(), size);
        ASSERT_NE (data, nullptr) << name;
        // Manifests are told apart by their "_json" suffix; all other resources are pictures.
        if (name.size() > 5 && name.compare (name.size() - 5, 5, "_json") == 0)
        {
            // The manifest's text ends at its size: one zero follows, and none comes earlier.
            EXPECT_EQ (data[size], 0) << name;
            // strlen reaching exactly size proves that no zero lies inside the text.
            EXPECT_EQ (std::strlen (data), size_t (size)) << name;
        }
        else
        {
            // Two zero bytes follow each picture's data, read just past its size.
            EXPECT_EQ (data[size], 0) << name;
            EXPECT_EQ (data[size + 1], 0) << name;
        }
    }
}

TEST (ArtAssetTable, OriginalFilenameLookup)
{
    // The reverse lookup maps a resource name back to its file name, without the folder.
    EXPECT_STREQ (JWArt::getNamedResourceOriginalFilename ("grille30_43x_png"), "grille30_4@3x.png");
    EXPECT_STREQ (JWArt::getNamedResourceOriginalFilename ("charset_json"), "charset.json");
    EXPECT_STREQ (JWArt::getNamedResourceOriginalFilename ("logo3x_png"), "logo@3x.png");
    // By exact name only: a twin hash or a near name finds nothing.
    EXPECT_EQ (JWArt::getNamedResourceOriginalFilename ("bSt_json"), nullptr);
    EXPECT_EQ (JWArt::getNamedResourceOriginalFilename ("knob9x_png"), nullptr);
    EXPECT_EQ (JWArt::getNamedResourceOriginalFilename (""), nullptr);
}
