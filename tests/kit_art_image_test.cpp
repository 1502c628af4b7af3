/*
 * Tests how jw::ArtImage picks, decodes, draws and releases its per-scale pictures, using PNGs
 * made in memory from solid or patterned images. Each test fills slots with addResource, then
 * calls forScale, decode, draw, drawFrame, drawRotated, designSize or releaseDecoded. It checks
 * the returned image, the pixels that land on a scratch target, or which slots hold a decoded
 * picture. The strip fixture encodes each column's index in its red channel, so the pixels on the
 * target show which source columns were drawn.
 */
#include "kit_art_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>

namespace
{

using kitart::pngBytes;
using kitart::solidImage;

// Each scale's picture has its own width, so the chosen picture shows in its size.
constexpr int widthAtScale[4] = {0, 10, 20, 30};

// Builds a piece holding one white PNG, 5 pixels high, for each listed scale; scale s is
// widthAtScale[s] wide, so a picture's width tells which slot was used.
struct Piece
{
    // The piece keeps only a pointer to these bytes (AddResourceIgnoresBadScalesAndEmptyData
    // compares slots[2].data with the caller's array). They are declared before image so they
    // outlive it. Index 0 is never filled, because scale 0 is refused.
    std::vector<char> bytes[4];
    jw::ArtImage image;

    explicit Piece (const std::vector<int>& scales)
    {
        for (int scale : scales)
        {
            bytes[scale] = pngBytes (solidImage (widthAtScale[scale], 5, juce::Colours::white));
            image.addResource (scale, bytes[scale].data(), static_cast<int> (bytes[scale].size()));
        }
    }
};

struct ScaleCase
{
    const char* what;
    std::vector<int> scales;
    float pixelScale;
    int chosenScale;
};

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// In these expected results, the chosen scale is the smallest one held that is at least the pixel
// scale, with 1.0005 still counting as 1. Above every held scale the largest is used. NaN, zero,
// negative and minus infinity give the smallest held. For example, {1, 3} at 2.0 gives 3, and {1,
// 2} at 3.0 gives 2.
const ScaleCase scaleCases[] = {
    {"three scales at 1.0", {1, 2, 3}, 1.0f, 1},
    {"three scales at 1.0005", {1, 2, 3}, 1.0005f, 1},
    {"three scales at 1.25", {1, 2, 3}, 1.25f, 2},
    {"three scales at 2.0", {1, 2, 3}, 2.0f, 2},
    {"three scales at 2.2", {1, 2, 3}, 2.2f, 3},
    {"three scales at 0", {1, 2, 3}, 0.0f, 1},
    {"three scales at -1.5", {1, 2, 3}, -1.5f, 1},
    {"three scales at 7.5", {1, 2, 3}, 7.5f, 3},
    {"three scales at NaN", {1, 2, 3}, nan, 1},
    {"three scales at +inf", {1, 2, 3}, inf, 3},
    {"three scales at -inf", {1, 2, 3}, -inf, 1},
    {"1x only at 1", {1}, 1.0f, 1},
    {"1x only at 2", {1}, 2.0f, 1},
    {"1x only at 3", {1}, 3.0f, 1},
    {"1x and 3x at 2 takes the larger", {1, 3}, 2.0f, 3},
    {"1x and 3x at 1", {1, 3}, 1.0f, 1},
    {"1x and 2x at 3", {1, 2}, 3.0f, 2},
    {"2x only at 1 takes the larger", {2}, 1.0f, 2},
    {"2x and 3x at 1 takes the nearest larger", {2, 3}, 1.0f, 2},
};

// Lets gtest name each parameterised case by its description instead of dumping the struct's
// bytes.
void PrintTo (const ScaleCase& c, std::ostream* os)
{
    *os << c.what;
}

class ArtImageScaleChoice : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P (ArtImageScaleChoice, PicksThePictureForThePixelScale)
{
    const ScaleCase& c = GetParam();
    Piece piece (c.scales);

    const juce::Image& picture = piece.image.forScale (c.pixelScale);

    ASSERT_TRUE (picture.isValid()) << c.what;
    // Passing the width check alone would not prove laziness, so the loop below also requires that
    // no other slot was decoded along the way.
    EXPECT_EQ (picture.getWidth(), widthAtScale[c.chosenScale]) << c.what;
    // Only the chosen picture is decoded.
    for (int scale = 0; scale < 4; ++scale)
        EXPECT_EQ (piece.image.slots[scale].decoded.isValid(), scale == c.chosenScale)
            << c.what << ", slot " << scale;
}

INSTANTIATE_TEST_SUITE_P (Table, ArtImageScaleChoice, ::testing::ValuesIn (scaleCases));

TEST (ArtImage, EmptyPieceGivesNothingAndDrawsNothing)
{
    jw::ArtImage piece;
    // With no slots at all, forScale gives an invalid image, designSize gives (0, 0), and all
    // three draw calls report false.
    EXPECT_FALSE (piece.forScale (1.0f).isValid());
    EXPECT_EQ (piece.designSize(), juce::Point<int>());

    juce::Image target = solidImage (8, 8, juce::Colours::transparentBlack);
    juce::Graphics g (target);
    EXPECT_FALSE (piece.draw (g, {0, 0, 8, 8}, 1.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_FALSE (piece.drawFrame (g, {0, 0, 8, 8}, 1.0f, 0, 1));
    EXPECT_FALSE (piece.drawRotated (g, {0, 0, 8, 8}, 1.0f, 0.0f));
}

TEST (ArtImage, AddResourceIgnoresBadScalesAndEmptyData)
{
    const char bytes[] = "x";
    jw::ArtImage piece;
    // Scales 0, 4 and -1 fall outside 1 to 3; a null pointer and a zero size are refused too. None
    // of them reaches a slot or raises maxScale.
    piece.addResource (0, bytes, 1);
    piece.addResource (4, bytes, 1);
    piece.addResource (-1, bytes, 1);
    piece.addResource (2, nullptr, 1);
    piece.addResource (2, bytes, 0);
    EXPECT_EQ (piece.maxScale, 0);
    for (const auto& slot : piece.slots)
        EXPECT_EQ (slot.data, nullptr);

    piece.addResource (2, bytes, 1);
    // Adding 1x after 2x leaves maxScale at 2, so maxScale holds the largest accepted scale, not
    // the last one added.
    piece.addResource (1, bytes, 1);
    EXPECT_EQ (piece.maxScale, 2);
    EXPECT_EQ (piece.slots[2].data, bytes);
}

TEST (ArtImage, DecodeOutOfRangeGivesAnEmptyImage)
{
    Piece piece ({1, 2, 3});
    EXPECT_FALSE (piece.image.decode (0).isValid());
    EXPECT_FALSE (piece.image.decode (4).isValid());
    EXPECT_FALSE (piece.image.decode (-1).isValid());
    // Only scales 1 to 3 decode; scale 3 holds the 30-pixel-wide picture.
    EXPECT_EQ (piece.image.decode (3).getWidth(), 30);
}

TEST (ArtImage, UndecodablePictureIsStillTheChoiceAndDrawsNothing)
{
    Piece piece ({1});
    const char garbage[] = "not a picture at all";
    // The 2x slot holds bytes that do not decode, while the 1x slot holds a valid picture.
    piece.image.addResource (2, garbage, static_cast<int> (sizeof (garbage)));

    juce::Image target = solidImage (8, 8, juce::Colours::transparentBlack);
    juce::Graphics g (target);

    // The choice follows the slots, not the decoding: 2x is chosen and fails.
    EXPECT_FALSE (piece.image.forScale (2.0f).isValid());
    // A failed decode makes draw return false and leaves the target untouched. It does not fall
    // back to the 1x picture.
    EXPECT_FALSE (piece.image.draw (g, {0, 0, 8, 8}, 2.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_EQ (kitart::pixelAt (target, 4, 4).getAlpha(), 0);

    EXPECT_TRUE (piece.image.draw (g, {0, 0, 8, 8}, 1.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_EQ (kitart::pixelAt (target, 4, 4), juce::Colours::white);
}

TEST (ArtImage, DrawFillsTheAreaWithThePlacement)
{
    Piece piece ({1});
    juce::Image target = solidImage (20, 20, juce::Colours::transparentBlack);
    juce::Graphics g (target);

    // A 10 x 5 picture centred in a 10 x 15 area keeps its aspect: rows 5 to 9 only.
    ASSERT_TRUE (piece.image.draw (g, {5, 0, 10, 15}, 1.0f, juce::RectanglePlacement::centred));
    EXPECT_EQ (kitart::pixelAt (target, 10, 7), juce::Colours::white);
    EXPECT_EQ (kitart::pixelAt (target, 10, 2).getAlpha(), 0);
    EXPECT_EQ (kitart::pixelAt (target, 10, 12).getAlpha(), 0);
    EXPECT_EQ (kitart::pixelAt (target, 3, 7).getAlpha(), 0);
}

TEST (ArtImage, EmptyOrNegativeAreasDrawNothing)
{
    Piece piece ({1});
    juce::Image target = solidImage (20, 20, juce::Colours::transparentBlack);
    juce::Graphics g (target);

    const juce::Rectangle<float> areas[] = {{0, 0, 0, 10}, {0, 0, 10, 0}, {5, 5, -4, 4}};
    for (auto area : areas)
    {
        EXPECT_FALSE (piece.image.draw (g, area, 1.0f, juce::RectanglePlacement::stretchToFit));
        EXPECT_FALSE (piece.image.drawFrame (g, area, 1.0f, 0, 1));
        EXPECT_FALSE (piece.image.drawRotated (g, area, 1.0f, 0.0f));
    }
    // Slot 1 is still undecoded after all nine refusals, so the area check comes before any
    // decode.
    EXPECT_FALSE (piece.image.slots[1].decoded.isValid()) << "refused before fetching the picture";
}

//==============================================================================
// A 100-pixel strip whose column x has red = x: what lands on the target tells
// exactly which source columns were drawn.
class ArtImageStrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Blue 200 and full alpha on every pixel make covered columns distinguishable from the
        // transparent background, even at red 0.
        juce::Image strip (juce::Image::ARGB, 100, 4, true);
        for (int x = 0; x < strip.getWidth(); ++x)
            for (int y = 0; y < strip.getHeight(); ++y)
                strip.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x), 0, 200, 1.0f));
        bytes = pngBytes (strip);
        piece.addResource (1, bytes.data(), static_cast<int> (bytes.size()));
    }

    /** Draws one frame 1:1 into a fresh target; returns the first source column
        shown, after checking the frame's 33 columns run on without a break. */
    int drawnFirstColumn (int frame, int frameCount)
    {
        juce::Image target = solidImage (40, 4, juce::Colours::transparentBlack);
        {
            juce::Graphics g (target);
            // Each of three frames is about 33.3 source columns wide, and the 33-wide area draws
            // one frame at 1:1. Column 33 must stay empty.
            EXPECT_TRUE (piece.drawFrame (g, {0, 0, 33, 4}, 1.0f, frame, frameCount));
        }
        const int first = kitart::pixelAt (target, 0, 2).getRed();
        for (int x = 0; x < 33; ++x)
            EXPECT_EQ (kitart::pixelAt (target, x, 2).getRed(), first + x) << "column " << x;
        EXPECT_EQ (kitart::pixelAt (target, 33, 2).getAlpha(), 0) << "nothing outside the area";
        return first;
    }

    std::vector<char> bytes;
    jw::ArtImage piece;
};

TEST_F (ArtImageStrip, FramesOfAStripOfThree)
{
    struct
    {
        int frame;
        int firstColumn;
    } const cases[] = {{0, 0}, {1, 33}, {2, 66}, {7, 66}, {-2, 0}};

    for (const auto& c : cases)
        EXPECT_EQ (drawnFirstColumn (c.frame, 3), c.firstColumn) << "frame " << c.frame;
}

TEST_F (ArtImageStrip, FrameIsStretchedToFillTheArea)
{
    juce::Image target = solidImage (80, 10, juce::Colours::transparentBlack);
    juce::Graphics g (target);
    ASSERT_TRUE (piece.drawFrame (g, {0, 0, 66, 8}, 1.0f, 1, 3));

    // 33 source columns over 66 target columns: each source column twice.
    EXPECT_NEAR (kitart::pixelAt (target, 1, 4).getRed(), 33, 1);
    EXPECT_NEAR (kitart::pixelAt (target, 64, 4).getRed(), 65, 1);
    EXPECT_EQ (kitart::pixelAt (target, 33, 7).getAlpha(), 255);
    EXPECT_EQ (kitart::pixelAt (target, 70, 4).getAlpha(), 0);
}

TEST_F (ArtImageStrip, RefusesBadFrameCounts)
{
    juce::Image target = solidImage (40, 4, juce::Colours::transparentBlack);
    juce::Graphics g (target);
    EXPECT_FALSE (piece.drawFrame (g, {0, 0, 33, 4}, 1.0f, 0, 0));
    // A count of 0 is refused before slot 1 is decoded, just as empty areas are.
    EXPECT_FALSE (piece.slots[1].decoded.isValid()) << "count 0 is refused before the picture is fetched";
    EXPECT_FALSE (piece.drawFrame (g, {0, 0, 33, 4}, 1.0f, 0, -3));
    // 101 frames in a 100-pixel strip are narrower than a pixel.
    EXPECT_FALSE (piece.drawFrame (g, {0, 0, 33, 4}, 1.0f, 0, 101));
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ (kitart::pixelAt (target, x, 2).getAlpha(), 0);

    // One frame per pixel still draws.
    EXPECT_TRUE (piece.drawFrame (g, {0, 0, 1, 4}, 1.0f, 42, 100));
    EXPECT_EQ (kitart::pixelAt (target, 0, 2).getRed(), 42);
}

//==============================================================================
TEST (ArtImageRotated, AngleZeroDrawsAtNaturalSizeCentred)
{
    jw::ArtImage piece;
    const auto bytes = pngBytes (solidImage (20, 10, juce::Colours::white));
    piece.addResource (1, bytes.data(), static_cast<int> (bytes.size()));

    // The area is 20 wide but 60 high: the height only places the centre (y 35).
    juce::Image target = solidImage (60, 80, juce::Colours::transparentBlack);
    {
        juce::Graphics g (target);
        // The picture stays 20 x 10, the same as the area's width. It is centred on (20, 35), so
        // it covers x 10 to 29 and y 30 to 39, and every other pixel must stay clear.
        ASSERT_TRUE (piece.drawRotated (g, {10, 5, 20, 60}, 1.0f, 0.0f));
    }

    const juce::Rectangle<int> expected (10, 30, 20, 10);
    for (int y = 0; y < target.getHeight(); ++y)
        for (int x = 0; x < target.getWidth(); ++x)
            ASSERT_EQ (kitart::pixelAt (target, x, y).getAlpha(), expected.contains (x, y) ? 255 : 0)
                << "at " << x << ", " << y;
}

TEST (ArtImageRotated, ScalesToTheAreaWidthAndTurnsClockwise)
{
    // Left half red, right half blue.
    juce::Image picture = solidImage (40, 10, juce::Colours::red);
    picture.clear ({20, 0, 20, 10}, juce::Colours::blue);
    const auto bytes = pngBytes (picture);
    jw::ArtImage piece;
    piece.addResource (1, bytes.data(), static_cast<int> (bytes.size()));

    juce::Image target = solidImage (100, 100, juce::Colours::transparentBlack);
    {
        juce::Graphics g (target);
        // Width 80 over 40 doubles the picture to 80 x 20; a quarter turn stands it up.
        ASSERT_TRUE (piece.drawRotated (g, {10, 0, 80, 100}, 1.0f, juce::MathConstants<float>::halfPi));
    }

    // Centred on (50, 50), 20 wide and 80 high; clockwise puts the left half on top.
    EXPECT_EQ (kitart::pixelAt (target, 50, 20), juce::Colours::red);
    EXPECT_EQ (kitart::pixelAt (target, 50, 80), juce::Colours::blue);
    EXPECT_EQ (kitart::pixelAt (target, 41, 50).getAlpha(), 255);
    EXPECT_EQ (kitart::pixelAt (target, 58, 50).getAlpha(), 255);
    EXPECT_EQ (kitart::pixelAt (target, 37, 50).getAlpha(), 0);
    EXPECT_EQ (kitart::pixelAt (target, 62, 50).getAlpha(), 0);
    EXPECT_EQ (kitart::pixelAt (target, 50, 7).getAlpha(), 0);
    EXPECT_EQ (kitart::pixelAt (target, 50, 93).getAlpha(), 0);
}

//==============================================================================
TEST (ArtImage, DesignSizeComesFromTheLargestPicture)
{
    jw::ArtImage piece;
    const auto small = pngBytes (solidImage (3, 3, juce::Colours::white));
    const auto large = pngBytes (solidImage (1249, 626, juce::Colours::white));
    piece.addResource (1, small.data(), static_cast<int> (small.size()));
    piece.addResource (3, large.data(), static_cast<int> (large.size()));

    // The design size is the largest picture divided by its scale, rounded down: 1249 / 3 = 416
    // and 626 / 3 = 208. Finding it decodes only slot 3.
    EXPECT_EQ (piece.designSize(), juce::Point<int> (416, 208));
    EXPECT_TRUE (piece.slots[3].decoded.isValid());
    EXPECT_FALSE (piece.slots[1].decoded.isValid());
}

TEST (ArtImage, ReleaseDecodedCountsTheDecodedBytesOnce)
{
    jw::ArtImage piece;
    const auto small = pngBytes (solidImage (443, 211, juce::Colours::white));
    const auto large = pngBytes (solidImage (887, 422, juce::Colours::white));
    piece.addResource (1, small.data(), static_cast<int> (small.size()));
    piece.addResource (2, large.data(), static_cast<int> (large.size()));

    // Nothing has been decoded yet, so there is nothing to free.
    EXPECT_EQ (piece.releaseDecoded(), 0);
    ASSERT_EQ (piece.forScale (2.0f).getWidth(), 887);
    // The 887 x 422 ARGB picture takes 887 * 422 * 4 = 1497256 bytes. A second call returns 0, so
    // no byte is counted twice.
    EXPECT_EQ (piece.releaseDecoded(), 1497256);
    EXPECT_EQ (piece.releaseDecoded(), 0);

    // The bytes stay, so the picture decodes again on the next request.
    EXPECT_EQ (piece.forScale (2.0f).getWidth(), 887);
    ASSERT_EQ (piece.forScale (1.0f).getWidth(), 443);
    // Both slots were decoded again, so the total is 1497256 plus 443 * 211 * 4 = 373892 bytes.
    EXPECT_EQ (piece.releaseDecoded(), 1497256 + 443 * 211 * 4);
}

} // namespace
