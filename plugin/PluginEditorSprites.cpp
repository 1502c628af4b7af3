// QuibEditor's device art: the scene's pieces resampled once to the device pixels they cover, so that a
// paint is mostly blits at whole device pixels. Pieces squashed with the hippo keep their art's rows and
// take one pass down the columns per squash; the cross-fade masks are stretched to the device once per
// fade position. Everything here is a cache of what the direct drawing would put on screen, held to a
// fixed budget: a picture that would not fit is not made, and its piece is drawn from the art. The
// pictures of the weight levels are made a few per animation step, those on show first, then those the
// level position is heading to, so that crossing into a level pair never waits for all of its pictures.

#include "PluginEditor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace
{
using Rect = juce::Rectangle<float>;

// Larger device scales would make the pictures too big to be worth keeping; they draw directly.
constexpr float largestDeviceScale = 8.0f;

// Steps a level waits from when it is first wanted before its pictures are made. Its art decodes on the
// pool's thread meanwhile; the wait is the same whether or not the art was decoded already, so the same
// steps always give the same frames.
constexpr int decodeLeadSteps = 6;

// What the device pictures may hold together, at any size and scale.
constexpr juce::int64 pictureBudget = 96LL * 1024 * 1024;

// Bytes of a software image, with the framework's row padding.
juce::int64 bytesFor (juce::Image::PixelFormat format, int width, int height)
{
    const int pixelStride = format == juce::Image::ARGB ? 4 : (format == juce::Image::RGB ? 3 : 1);
    return (juce::int64) ((pixelStride * std::max (1, width) + 3) & ~3) * (juce::int64)height;
}

juce::int64 bytesOf (const juce::Image& image)
{
    return image.isValid() ? bytesFor (image.getFormat(), image.getWidth(), image.getHeight()) : 0;
}

// The pixel scale of the picture the kit's art image hands out for `pixelScale`: the wanted one, else
// larger before smaller; 0 when the piece has none.
int artScaleFor (const jw::ArtImage& piece, float pixelScale)
{
    const float raised = std::ceil (pixelScale - 0.001f);
    const int wanted = !(raised > 1.0f) ? 1 : (raised >= 3.0f ? 3 : (int)raised);
    static constexpr int order[4][3] = {{}, {1, 2, 3}, {2, 3, 1}, {3, 2, 1}};
    for (int scale : order[wanted])
        if (piece.slots[(size_t)scale].data != nullptr)
            return scale;
    return 0;
}

// Spare rows kept on each side of a squashed picture, so that a bounce rarely reallocates it: at least
// this many, and a sixteenth of the picture's height, since a bounce moves the top by a few design
// pixels whatever the device scale.
constexpr int squashSpareRows = 8;
constexpr int squashSpareFraction = 16;

// Device pixels resampled or masked per band when a piece is drawn through the working picture: a
// megabyte of working space. Bands of narrow pieces are kept as short as those of wide ones: the
// working picture is as wide as the widest band and as tall as the tallest, so tall narrow bands
// beside wide ones would make it several times the space either needs.
constexpr int scaledBandPixels = 1 << 18;
constexpr int largestBandRows = 96;

// Rows of `area` in one band.
int bandRowsOf (juce::Rectangle<int> area)
{
    return juce::jlimit (1, std::max (1, std::min (largestBandRows, area.getHeight())),
                         scaledBandPixels / std::max (1, area.getWidth()));
}

// Calls `useBand` with each band of `area`, top to bottom.
template <typename UseBand> void forEachBand (juce::Rectangle<int> area, UseBand&& useBand)
{
    const int rows = bandRowsOf (area);
    for (int first = area.getY(); first < area.getBottom(); first += rows)
        useBand (area.withTop (first).withHeight (std::min (rows, area.getBottom() - first)));
}

bool isVerticalOnly (const juce::AffineTransform& t)
{
    return t.mat00 == 1.0f && t.mat01 == 0.0f && t.mat02 == 0.0f && t.mat10 == 0.0f && t.mat11 > 0.0f;
}

// The art's own placement of a picture in its design rectangle.
juce::AffineTransform placement (const juce::Image& picture, Rect area)
{
    return juce::AffineTransform::scale (area.getWidth() / (float)picture.getWidth(),
                                         area.getHeight() / (float)picture.getHeight())
        .translated (area.getX(), area.getY());
}

// Where a bilinear sample at device pixel `index` falls between two source pixels, in the framework's
// convention: pixel centres, 8 fractional bits, edges held.
struct Tap
{
    int first;
    int second;
    int weight;
};

Tap tapAt (float sourceCentre, int size)
{
    const int hiRes = (int)(sourceCentre * 256.0f) - 128;
    const int first = hiRes >> 8;

    if (first < 0)
        return {0, 0, 0};
    if (first >= size - 1)
        return {size - 1, size - 1, 0};
    return {first, first + 1, hiRes & 255};
}

// Whether this processor has AVX2, for the pixel loops' widest forms.
bool hasAvx2()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool has = __builtin_cpu_supports ("avx2");
    return has;
#else
    return false;
#endif
}

// Whether the pixel loops take their widest forms now: the processor has them and no test turned them off.
bool wideLoopsOn()
{
    return hasAvx2() && QuibEditor::wideLoops;
}

// The pixel loops' widest forms, used where wideLoopsOn() says so. Each gives what its narrower loop
// gives, to the bit, for as many pixels as it takes whole groups of, and returns where it stopped; the
// narrower loop does the rest. Elsewhere they do nothing.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Device pixels i and i + 1 across a row of blended source rows, in the two lanes as four 32-bit
// channels each: the same sums and rounding as the one-pixel loop in resampleRows.
__attribute__ ((target ("avx2"))) inline __m256i acrossTwo (const uint16_t* row, const int* taps,
                                                            const uint16_t* weights, int i)
{
    const __m128i first = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (row + (size_t)taps[i * 3] * 4));
    const __m128i second = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (row + (size_t)taps[(i + 1) * 3] * 4));
    const __m256i t = _mm256_inserti128_si256 (_mm256_castsi128_si256 (first), second, 1);
    const __m256i w = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (weights + (size_t)i * 8));
    const __m256i low = _mm256_mullo_epi16 (t, w);
    const __m256i high = _mm256_mulhi_epu16 (t, w);
    const __m256i v = _mm256_add_epi32 (_mm256_unpacklo_epi16 (low, high), _mm256_unpackhi_epi16 (low, high));
    return _mm256_srli_epi32 (_mm256_add_epi32 (v, _mm256_set1_epi32 (32768)), 16);
}

// Four device pixels at a time across a row, for columns the piece covers whole. `taps` holds three
// ints a column (its first source column first), `weights` eight 16-bit weights a column (the first
// tap's four, then the second's). Returns how many pixels it wrote; the rest are left to the caller.
__attribute__ ((target ("avx2"))) int acrossFourAtATime (const uint16_t* row, const int* taps,
                                                         const uint16_t* weights, uint8_t* out, int count)
{
    const __m256i order = _mm256_setr_epi32 (0, 4, 1, 5, 0, 0, 0, 0);
    int x = 0;
    for (; x + 4 <= count; x += 4)
    {
        // Lane 0 ends up with pixels x and x + 2, lane 1 with x + 1 and x + 3; the permute puts them in order.
        const __m256i words =
            _mm256_packs_epi32 (acrossTwo (row, taps, weights, x), acrossTwo (row, taps, weights, x + 2));
        const __m256i bytes = _mm256_packus_epi16 (words, words);
        const __m256i ordered = _mm256_permutevar8x32_epi32 (bytes, order);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + (size_t)x * 4), _mm256_castsi256_si128 (ordered));
    }
    return x;
}

// blendRow's sums sixteen bytes at a time. Returns how many bytes it wrote.
__attribute__ ((target ("avx2"))) int blendBytesSixteenAtATime (const uint8_t* lo, const uint8_t* hi,
                                                                const uint16_t* weights, uint8_t* out,
                                                                int bytes)
{
    int i = 0;
    for (; i + 16 <= bytes; i += 16)
    {
        const __m256i l = _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (lo + i)));
        const __m256i h = _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (hi + i)));
        const __m256i w = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (weights + i));
        const __m256i d = _mm256_sub_epi16 (h, l);
        const __m256i low = _mm256_mullo_epi16 (d, w);
        const __m256i high =
            _mm256_sub_epi16 (_mm256_mulhi_epu16 (d, w), _mm256_and_si256 (w, _mm256_srai_epi16 (d, 15)));
        const __m256i v = _mm256_add_epi16 (l, _mm256_add_epi16 (high, _mm256_srli_epi16 (low, 15)));
        const __m256i packed = _mm256_permute4x64_epi64 (_mm256_packus_epi16 (v, v), 0x08);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm256_castsi256_si128 (packed));
    }
    return i;
}

// scaleByClip's sums for pixels [1, width) eight at a time, in 16-bit lanes; it stops short of the last
// few. Returns the first pixel it left.
__attribute__ ((target ("avx2"))) int scaleByClipEightAtATime (const uint32_t* in, uint32_t* out,
                                                               const uint8_t* levels, int width)
{
    const __m128i all = _mm_set1_epi16 (255);
    const __m128i almost = _mm_set1_epi16 (254);
    const __m128i two = _mm_set1_epi16 (2);
    const __m256i zero = _mm256_setzero_si256();
    int x = 1;
    for (; x + 8 <= width; x += 8)
    {
        const __m128i level =
            _mm_cvtepu8_epi16 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (levels + x)));
        const __m128i before =
            _mm_cvtepu8_epi16 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (levels + x - 1)));
        // A comparison's true is -1: subtracting it adds one.
        const __m128i afterAlmost =
            _mm_and_si128 (_mm_cmpeq_epi16 (level, almost), _mm_cmpeq_epi16 (before, almost));
        const __m128i scale = _mm_add_epi16 (_mm_sub_epi16 (level, _mm_cmpeq_epi16 (level, all)),
                                             _mm_and_si128 (afterAlmost, two));

        // Each pixel's scale on its four channels, in the order the byte unpacking leaves the pixels.
        const __m128i pairs0 = _mm_unpacklo_epi16 (scale, scale);
        const __m128i pairs1 = _mm_unpackhi_epi16 (scale, scale);
        const __m256i scaleLo =
            _mm256_set_m128i (_mm_unpacklo_epi32 (pairs1, pairs1), _mm_unpacklo_epi32 (pairs0, pairs0));
        const __m256i scaleHi =
            _mm256_set_m128i (_mm_unpackhi_epi32 (pairs1, pairs1), _mm_unpackhi_epi32 (pairs0, pairs0));

        const __m256i p = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + x));
        const __m256i lo =
            _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (p, zero), scaleLo), 8);
        const __m256i hi =
            _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (p, zero), scaleHi), 8);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x), _mm256_packus_epi16 (lo, hi));
    }
    return x;
}

// A device row of mask samples from two mask rows already blended across, sixteen at a time: the same
// 32-bit sums and rounding as sampleMaskRows' own loop. Returns how many it wrote.
__attribute__ ((target ("avx2"))) int maskSamplesSixteenAtATime (const uint16_t* a0, const uint16_t* a1,
                                                                 uint32_t w1, uint8_t* samples, int width)
{
    const __m256i first = _mm256_set1_epi16 ((short)(256u - w1));
    const __m256i second = _mm256_set1_epi16 ((short)w1);
    const __m256i half = _mm256_set1_epi32 (32768);
    int x = 0;
    for (; x + 16 <= width; x += 16)
    {
        const __m256i v0 = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (a0 + x));
        const __m256i v1 = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (a1 + x));
        const __m256i lo0 = _mm256_mullo_epi16 (v0, first), hi0 = _mm256_mulhi_epu16 (v0, first);
        const __m256i lo1 = _mm256_mullo_epi16 (v1, second), hi1 = _mm256_mulhi_epu16 (v1, second);
        // The 32-bit products of each half of the lanes, from their low and high 16 bits.
        const __m256i sumLo =
            _mm256_add_epi32 (_mm256_unpacklo_epi16 (lo0, hi0), _mm256_unpacklo_epi16 (lo1, hi1));
        const __m256i sumHi =
            _mm256_add_epi32 (_mm256_unpackhi_epi16 (lo0, hi0), _mm256_unpackhi_epi16 (lo1, hi1));
        const __m256i words = _mm256_packus_epi32 (_mm256_srli_epi32 (_mm256_add_epi32 (sumLo, half), 16),
                                                   _mm256_srli_epi32 (_mm256_add_epi32 (sumHi, half), 16));
        const __m256i bytes = _mm256_permute4x64_epi64 (_mm256_packus_epi16 (words, words), 0x08);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (samples + x), _mm256_castsi256_si128 (bytes));
    }
    return x;
}

// Eight opaque pixels at a time, each half from sixteen bytes of which it uses twelve; it stops where the
// last load would read past the row. Returns how many pixels it wrote.
__attribute__ ((target ("avx2"))) int copyOpaqueEightAtATime (const uint8_t* in, uint32_t* out, int width)
{
    const __m256i spread = _mm256_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2,
                                             -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i opaque = _mm256_set1_epi32 ((int)0xff000000u);
    int x = 0;
    for (; x + 10 <= width; x += 8)
    {
        const __m128i first = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + x * 3));
        const __m128i second = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + x * 3 + 12));
        const __m256i both = _mm256_inserti128_si256 (_mm256_castsi128_si256 (first), second, 1);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x),
                             _mm256_or_si256 (_mm256_shuffle_epi8 (both, spread), opaque));
    }
    return x;
}

// blendOverRow's sums eight pixels at a time. Returns how many pixels it did.
__attribute__ ((target ("avx2"))) int blendOverEightAtATime (const uint32_t* in, uint32_t* out, int width)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32 ((int)0xff000000u);
    const __m256i full = _mm256_set1_epi16 (256);
    // Each pixel's alpha on its four 16-bit channels.
    const __m256i alphas = _mm256_setr_epi8 (6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6,
                                             7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m256i s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in + x));
        if (_mm256_movemask_epi8 (_mm256_cmpeq_epi32 (s, zero)) == -1)
            continue;
        if (_mm256_movemask_epi8 (_mm256_cmpeq_epi32 (_mm256_and_si256 (s, opaque), opaque)) == -1)
        {
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x), s);
            continue;
        }

        const __m256i d = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (out + x));
        const __m256i sLo = _mm256_unpacklo_epi8 (s, zero), sHi = _mm256_unpackhi_epi8 (s, zero);
        const __m256i dLo = _mm256_unpacklo_epi8 (d, zero), dHi = _mm256_unpackhi_epi8 (d, zero);
        const __m256i lo = _mm256_add_epi16 (
            sLo,
            _mm256_srli_epi16 (
                _mm256_mullo_epi16 (dLo, _mm256_sub_epi16 (full, _mm256_shuffle_epi8 (sLo, alphas))), 8));
        const __m256i hi = _mm256_add_epi16 (
            sHi,
            _mm256_srli_epi16 (
                _mm256_mullo_epi16 (dHi, _mm256_sub_epi16 (full, _mm256_shuffle_epi8 (sHi, alphas))), 8));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x), _mm256_packus_epi16 (lo, hi));
    }
    return x;
}
#else
int acrossFourAtATime (const uint16_t*, const int*, const uint16_t*, uint8_t*, int)
{
    return 0;
}
int blendBytesSixteenAtATime (const uint8_t*, const uint8_t*, const uint16_t*, uint8_t*, int)
{
    return 0;
}
int scaleByClipEightAtATime (const uint32_t*, uint32_t*, const uint8_t*, int)
{
    return 1;
}
int maskSamplesSixteenAtATime (const uint16_t*, const uint16_t*, uint32_t, uint8_t*, int)
{
    return 0;
}
int copyOpaqueEightAtATime (const uint8_t*, uint32_t*, int)
{
    return 0;
}
int blendOverEightAtATime (const uint32_t*, uint32_t*, int)
{
    return 0;
}
#endif

// Resamples an ARGB picture through a transform that only scales and shifts along the axes, for the
// device pixels of `bounds`, a row at a time: `rowStart (y)` gives where row y goes, `rowDone (y)` is
// called once it is written. Each device pixel blends two rows and two columns with the framework's
// bilinear weights and rounding; edge pixels take the piece's coverage.
template <typename RowStart, typename RowDone>
void resampleRows (const juce::Image& picture, const juce::AffineTransform& toDevice,
                   juce::Rectangle<int> bounds, QuibEditor::ResampleWork& work, RowStart&& rowStart,
                   RowDone&& rowDone)
{
    const float left = toDevice.mat02;
    const float right = toDevice.mat00 * (float)picture.getWidth() + left;
    const float top = toDevice.mat12;
    const float bottom = toDevice.mat11 * (float)picture.getHeight() + top;
    const int width = bounds.getWidth();
    const int sourceWidth = picture.getWidth();

    // Per column: its first source column, the blend weight and how much of the column the piece covers;
    // and for the widest loop the two taps' weights, four of each. Columns covered whole run from
    // `wholeFrom` to `wholeTo`.
    const bool wide = wideLoopsOn();
    auto& columnTaps = work.columnTaps;
    columnTaps.resize ((size_t)width * 3);
    if (wide)
        work.columnWeights.resize ((size_t)width * 8);
    int wholeFrom = width, wholeTo = 0;
    for (int x = 0; x < width; ++x)
    {
        const float px = (float)(bounds.getX() + x);
        const auto tap = tapAt ((px + 0.5f - left) / toDevice.mat00, sourceWidth);
        const float cover = std::min (px + 1.0f, right) - std::max (px, left);
        const int coverage = juce::jlimit (0, 256, (int)(cover * 256.0f));
        columnTaps[(size_t)x * 3] = tap.first;
        columnTaps[(size_t)x * 3 + 1] = tap.weight;
        columnTaps[(size_t)x * 3 + 2] = coverage;
        if (wide)
        {
            std::fill_n (work.columnWeights.begin() + (std::ptrdiff_t)x * 8, 4, (uint16_t)(256 - tap.weight));
            std::fill_n (work.columnWeights.begin() + (std::ptrdiff_t)x * 8 + 4, 4, (uint16_t)tap.weight);
        }
        if (coverage >= 256)
        {
            wholeFrom = std::min (wholeFrom, x);
            wholeTo = x + 1;
        }
    }

    // Partly covered columns lie only at the edges; the widest loop needs whole ones between.
    for (int x = wholeFrom; x < wholeTo; ++x)
        if (columnTaps[(size_t)x * 3 + 2] < 256)
            wholeTo = wholeFrom;

    auto& blendedRow = work.blendedRow;

    blendedRow.resize (((size_t)sourceWidth + 1) * 4);
    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < bounds.getHeight(); ++y)
    {
        const float py = (float)(bounds.getY() + y);
        const auto tap = tapAt ((py + 0.5f - top) / toDevice.mat11, picture.getHeight());
        const float cover = std::min (py + 1.0f, bottom) - std::max (py, top);
        const int rowCoverage = juce::jlimit (0, 256, (int)(cover * 256.0f));

        // The two source rows blended first, kept at 16 bits; then two taps across per pixel.
        const uint8_t* r0 = src.getLinePointer (tap.first);
        const uint8_t* r1 = src.getLinePointer (tap.second);
        const auto w1 = (uint16_t)tap.weight;
        const auto w0 = (uint16_t)(256 - tap.weight);
        uint16_t* row = blendedRow.data();
        const size_t sourceBytes = (size_t)sourceWidth * 4;

        for (size_t i = 0; i < sourceBytes; ++i)
            row[i] = (uint16_t)(r0[i] * w0 + r1[i] * w1);
        for (size_t i = 0; i < 4; ++i)
            row[sourceBytes + i] = row[sourceBytes - 4 + i];

        uint8_t* const out = rowStart (y);

        // One pixel at a time, for columns [from, to).
        auto across = [&] (int from, int to)
        {
            uint8_t* o = out + (size_t)from * 4;
            for (int x = from; x < to; ++x, o += 4)
            {
                const uint16_t* p0 = row + (size_t)columnTaps[(size_t)x * 3] * 4;
                const auto wx = (uint32_t)columnTaps[(size_t)x * 3 + 1];
                const uint32_t coverage = ((uint32_t)columnTaps[(size_t)x * 3 + 2] * (uint32_t)rowCoverage) >> 8;

#if defined(__SSE2__)
                // The same sums four channels at once: the two taps' 16-bit values times their weights
                // as 32-bit products, added, rounded, then scaled by the coverage (both at most 255 there).
                const auto near = (short)(256 - wx), far = (short)wx;
                const __m128i taps = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p0));
                const __m128i weights = _mm_set_epi16 (far, far, far, far, near, near, near, near);
                const __m128i low = _mm_mullo_epi16 (taps, weights);
                const __m128i high = _mm_mulhi_epu16 (taps, weights);
                __m128i v = _mm_add_epi32 (_mm_unpacklo_epi16 (low, high), _mm_unpackhi_epi16 (low, high));
                v = _mm_srli_epi32 (_mm_add_epi32 (v, _mm_set1_epi32 (32768)), 16);
                if (coverage < 256)
                    v = _mm_srli_epi32 (_mm_madd_epi16 (v, _mm_set1_epi32 ((int)coverage)), 8);
                const __m128i bytes = _mm_packus_epi16 (_mm_packs_epi32 (v, v), v);
                const auto pixel = (uint32_t)_mm_cvtsi128_si32 (bytes);
                std::memcpy (o, &pixel, 4);
#else
                for (int c = 0; c < 4; ++c)
                {
                    const uint32_t v = ((uint32_t)p0[c] * (256 - wx) + (uint32_t)p0[c + 4] * wx + 32768) >> 16;
                    o[c] = (uint8_t)(coverage >= 256 ? v : (v * coverage) >> 8);
                }
#endif
            }
        };

        if (wide && rowCoverage >= 256 && wholeTo > wholeFrom)
        {
            const int done = acrossFourAtATime (row, columnTaps.data() + (size_t)wholeFrom * 3,
                                                work.columnWeights.data() + (size_t)wholeFrom * 8,
                                                out + (size_t)wholeFrom * 4, wholeTo - wholeFrom);
            across (0, wholeFrom);
            across (wholeFrom + done, width);
        }
        else
        {
            across (0, width);
        }

        rowDone (y);
    }
}

// The same into the top left of `out`.
void resample (const juce::Image& picture, const juce::AffineTransform& toDevice, juce::Rectangle<int> bounds,
               juce::Image& out, QuibEditor::ResampleWork& work)
{
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    resampleRows (
        picture, toDevice, bounds, work, [&dst] (int y) { return dst.getLinePointer (y); }, [] (int) {});
}

// A row of premultiplied ARGB pixels drawn over a row of RGB ones, as the framework blends them:
// each channel becomes the source's plus the destination's share left by the source's alpha, at most 255.
void blendOver (uint8_t* __restrict rgb, const uint8_t* __restrict argb, int width)
{
    for (int x = 0; x < width; ++x)
    {
        const uint32_t left = 256u - argb[x * 4 + 3];
        for (int c = 0; c < 3; ++c)
            rgb[x * 3 + c] = (uint8_t)std::min (255u, argb[x * 4 + c] + ((rgb[x * 3 + c] * left) >> 8));
    }
}

// One row of two RGB pictures blended by a mask row: `weights` is working space of three values a
// pixel. Each byte becomes lo + ((hi - lo) * mask * 257 + 32768) >> 16.
void blendRow (const uint8_t* __restrict lo, const uint8_t* __restrict hi, const uint8_t* __restrict mask,
               uint8_t* __restrict out, int width, uint16_t* __restrict weights)
{
    for (int x = 0; x < width; ++x)
    {
        const auto w = (uint16_t)(mask[x] * 257);
        weights[x * 3] = w;
        weights[x * 3 + 1] = w;
        weights[x * 3 + 2] = w;
    }

    const int bytes = width * 3;
    int i = wideLoopsOn() ? blendBytesSixteenAtATime (lo, hi, weights, out, bytes) : 0;

#if defined(__SSE2__)
    // Eight bytes at once in 16-bit lanes: the signed difference times the unsigned weight as a high
    // and a low half, the high half corrected for the difference's sign, the low half's carry from
    // the rounding added. The same sums as the plain loop below.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= bytes; i += 8)
    {
        const __m128i l = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (lo + i)), zero);
        const __m128i h = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (hi + i)), zero);
        const __m128i w = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (weights + i));
        const __m128i d = _mm_sub_epi16 (h, l);
        const __m128i low = _mm_mullo_epi16 (d, w);
        const __m128i high = _mm_sub_epi16 (_mm_mulhi_epu16 (d, w), _mm_and_si128 (w, _mm_srai_epi16 (d, 15)));
        const __m128i v = _mm_add_epi16 (l, _mm_add_epi16 (high, _mm_srli_epi16 (low, 15)));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + i), _mm_packus_epi16 (v, v));
    }
#endif

    for (; i < bytes; ++i)
        out[i] = (uint8_t)(lo[i] + ((((int)hi[i] - (int)lo[i]) * (int)weights[i] + 32768) >> 16));
}

// A row of premultiplied ARGB pixels scaled as the framework scales a picture drawn through a clip
// by an image: a run of level 255 whole, a run of 254 whole after its first pixel, any other level
// each channel times level/256, rounded down. `levelBefore` is the level of the pixel left of the
// row, 0 where the picture starts: a row cut short by a repaint's edge scales as it does in a full
// paint. `in` may be `out`.
void scaleByClip (const uint32_t* in, uint32_t* out, const uint8_t* levels, int width, uint8_t levelBefore)
{
    auto scaled = [] (uint32_t pixel, uint32_t level, uint32_t before)
    {
        const uint32_t scale = level + (level == 255u) + 2u * (level == 254u && before == 254u);
        return ((((pixel & 0x00ff00ffu) * scale) >> 8) & 0x00ff00ffu) |
               ((((pixel >> 8) & 0x00ff00ffu) * scale) & 0xff00ff00u);
    };

    if (width <= 0)
        return;

    out[0] = scaled (in[0], levels[0], levelBefore);
    const int from = wideLoopsOn() ? scaleByClipEightAtATime (in, out, levels, width) : 1;
    if (in == out)
        for (int x = from; x < width; ++x)
            out[x] = scaled (out[x], levels[x], levels[x - 1]);
    else
        for (int x = from; x < width; ++x)
            out[x] = scaled (in[x], levels[x], levels[x - 1]);
}

// Device rows [y0, y1) of a piece's columns squashed down by `toDevice` (its vertical scale and shift),
// written to the rows of `dst` from device row `dstTop`: the framework's vertical taps and rounding,
// and each row scaled by how much of it the piece covers.
void squashRows (const juce::Image& columns, const juce::AffineTransform& toDevice, int y0, int y1,
                 const juce::Image::BitmapData& dst, int dstTop)
{
    const float a = toDevice.mat11;
    const float b = toDevice.mat12;
    const int rows = columns.getHeight();
    const float top = b;
    const float bottom = a * (float)rows + b;
    const size_t rowBytes = (size_t)columns.getWidth() * 4;
    const juce::Image::BitmapData src (columns, juce::Image::BitmapData::readOnly);

    for (int y = y0; y < y1; ++y)
    {
        const Tap tap = tapAt (((float)y + 0.5f - b) / a, rows);
        const float cover = std::min ((float)y + 1.0f, bottom) - std::max ((float)y, top);
        const int coverage = juce::jlimit (0, 256, (int)(cover * 256.0f));

        const uint8_t* r0 = src.getLinePointer (tap.first);
        const uint8_t* r1 = src.getLinePointer (tap.second);
        uint8_t* o = dst.getLinePointer (y - dstTop);
        const uint16_t w1 = (uint16_t)tap.weight;
        const uint16_t w0 = (uint16_t)(256 - tap.weight);

        // A convex blend of bytes never exceeds 255 x 256, so 16 bits hold it.
        for (size_t i = 0; i < rowBytes; ++i)
            o[i] = (uint8_t)((uint16_t)(r0[i] * w0 + r1[i] * w1 + 128) >> 8);

        if (coverage < 256)
            for (size_t i = 0; i < rowBytes; ++i)
                o[i] = (uint8_t)((uint16_t)(o[i] * coverage) >> 8);
    }
}

// The software renderer's current state, or nullptr for any other kind of context. The framework keeps
// its stack of states protected; a pointer to the member, formed through a derived class, reaches it.
juce::RenderingHelpers::SoftwareRendererSavedState* softwareStateOf (juce::Graphics& g)
{
    struct Access : juce::LowLevelGraphicsSoftwareRenderer
    {
        static juce::RenderingHelpers::SoftwareRendererSavedState& top (juce::LowLevelGraphicsSoftwareRenderer& r)
        {
            return *(r.*(&Access::stack));
        }
    };

    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    return renderer != nullptr ? &Access::top (*renderer) : nullptr;
}

// One row of opaque RGB pixels over ARGB ones: the framework's blend of an opaque pixel is a copy with
// alpha 255.
void copyOpaqueRow (const uint8_t* __restrict in, uint32_t* __restrict out, int width)
{
    int x = wideLoopsOn() ? copyOpaqueEightAtATime (in, out, width) : 0;

    // Four pixels from three little-endian words.
    for (; x + 4 <= width; x += 4)
    {
        uint32_t w[3];
        std::memcpy (w, in + x * 3, sizeof (w));
        out[x] = 0xff000000u | w[0];
        out[x + 1] = 0xff000000u | (w[0] >> 24) | (w[1] << 8);
        out[x + 2] = 0xff000000u | (w[1] >> 16) | (w[2] << 16);
        out[x + 3] = 0xff000000u | (w[2] >> 8);
    }

    for (; x < width; ++x)
        out[x] = 0xff000000u | (uint32_t)in[x * 3] | ((uint32_t)in[x * 3 + 1] << 8) | ((uint32_t)in[x * 3 + 2] << 16);
}

// One row of premultiplied ARGB pixels over ARGB ones with the framework's arithmetic: each channel
// becomes src + dest * (256 - src alpha) / 256 rounded down, held at 255. A clear source pixel leaves
// the destination as it is, an opaque one replaces it.
void blendOverRow (const uint32_t* __restrict in, uint32_t* __restrict out, int width)
{
    int x = wideLoopsOn() ? blendOverEightAtATime (in, out, width) : 0;
#if defined(__SSE2__)
    // Four pixels at once in 16-bit lanes; a group wholly clear or wholly opaque takes no arithmetic.
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32 ((int)0xff000000u);
    const __m128i full = _mm_set1_epi16 (256);
    for (; x + 4 <= width; x += 4)
    {
        const __m128i s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + x));
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, zero)) == 0xffff)
            continue;
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (s, opaque), opaque)) == 0xffff)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x), s);
            continue;
        }

        const __m128i d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (out + x));
        auto half = [&] (__m128i sHalf, __m128i dHalf)
        {
            const __m128i a = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (sHalf, 0xff), 0xff);
            const __m128i scaled = _mm_srli_epi16 (_mm_mullo_epi16 (dHalf, _mm_sub_epi16 (full, a)), 8);
            return _mm_add_epi16 (sHalf, scaled);
        };
        const __m128i lo = half (_mm_unpacklo_epi8 (s, zero), _mm_unpacklo_epi8 (d, zero));
        const __m128i hi = half (_mm_unpackhi_epi8 (s, zero), _mm_unpackhi_epi8 (d, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x), _mm_packus_epi16 (lo, hi));
    }
#endif

    // The rest pixel by pixel, by the framework's own blend.
    for (; x < width; ++x)
        reinterpret_cast<juce::PixelARGB*> (out + x)->blend (*reinterpret_cast<const juce::PixelARGB*> (in + x));
}

// Where the device pixels of a picture at `origin` go in the component's coordinates.
juce::AffineTransform placementOnScreen (juce::Point<int> origin, float physicalScale)
{
    return juce::AffineTransform::translation ((float)origin.x, (float)origin.y).scaled (1.0f / physicalScale);
}

// Where device art placed by `place` lands in the software renderer's image at whole pixels: the
// renderer's state, its clip's rectangles and the shift of the art's pixels on the image. Empty where the
// framework has to draw it (another renderer or target format, a clip that is not made of rectangles, an
// opacity, a transform that is more than a shift).
struct DirectTarget
{
    juce::RenderingHelpers::SoftwareRendererSavedState* state = nullptr;
    const juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion*
        list = nullptr;
    juce::Point<int> shift;

    explicit operator bool() const { return list != nullptr; }

    // Calls `usePart (part, pixelAt)` for each rectangle of the art's `area` that lands within the clip,
    // in art pixels: `pixelAt (x, y)` is the image's pixel for art pixel (x, y).
    template <typename UsePart> void forEachPart (juce::Rectangle<int> area, UsePart&& usePart) const
    {
        const auto onImage = (area + shift).getIntersection (state->image.getBounds());
        if (onImage.isEmpty())
            return;

        const juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);
        auto pixelAt = [&dest, this] (int x, int y)
        { return reinterpret_cast<uint32_t*> (dest.getPixelPointer (x + shift.x, y + shift.y)); };

        for (const auto& clip : list->clip)
            if (const auto part = clip.getIntersection (onImage); !part.isEmpty())
                usePart (part - shift, pixelAt);
    }
};

DirectTarget directTargetFor (juce::Graphics& g, const juce::AffineTransform& place)
{
    using namespace juce::RenderingHelpers;
    using ListClip = ClipRegions<SoftwareRendererSavedState>::RectangleListRegion;

    auto* state = softwareStateOf (g);
    if (state == nullptr || state->clip == nullptr || state->fillType.colour.getAlpha() != 255)
        return {};

    const auto* list = dynamic_cast<const ListClip*> (state->clip.get());
    if (list == nullptr || state->image.getFormat() != juce::Image::ARGB)
        return {};

    // Where the framework would place it, rounded as it rounds.
    const auto t = state->transform.getTransformWith (place);
    if (!SoftwareRendererSavedState::isOnlyTranslationAllowingError (t, 0.002f))
        return {};
    int tx = (int)(t.getTranslationX() * 256.0f);
    int ty = (int)(t.getTranslationY() * 256.0f);
    if (state->interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0)
        return {};

    return {state, list, {(tx + 128) >> 8, (ty + 128) >> 8}};
}

// Calls `drawRow (in, out, width, opaque)` for each row of `picture` placed through `place` that lands
// within the software renderer's clip, `out` being the renderer's image there: for blits the framework
// would only copy or blend at whole pixels. False where the framework has to draw the picture.
template <typename DrawRow>
bool forEachDirectRow (juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& place,
                       DrawRow&& drawRow)
{
    const auto format = picture.getFormat();
    if (format != juce::Image::ARGB && format != juce::Image::RGB)
        return false;

    const auto target = directTargetFor (g, place);
    if (!target)
        return false;

    const bool opaque = format == juce::Image::RGB;
    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
    target.forEachPart (picture.getBounds(),
                        [&] (juce::Rectangle<int> part, auto&& pixelAt)
                        {
                            for (int y = part.getY(); y < part.getBottom(); ++y)
                                drawRow (src.getPixelPointer (part.getX(), y), pixelAt (part.getX(), y),
                                         part.getWidth(), opaque);
                        });
    return true;
}

// Blits `picture` through `place` straight into the software renderer's image, where the framework
// would only copy or blend it at whole pixels: the same pixels, without its per-pixel calls. False
// where the framework has to draw it.
bool blitDirect (juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& place)
{
    return forEachDirectRow (g, picture, place,
                             [] (const uint8_t* in, uint32_t* out, int width, bool opaque)
                             {
                                 if (opaque)
                                     copyOpaqueRow (in, out, width);
                                 else
                                     blendOverRow (reinterpret_cast<const uint32_t*> (in), out, width);
                             });
}

// Blits `picture` as blitDirect does, faded to `alpha` (0 to 255) as the framework fades a picture it
// draws: each pixel scaled by the run's level and blended over. The framework blends the first pixel of
// each run through its clip one level stronger than the rest, so what it shows would depend on where a
// repaint's rectangles start; here every pixel is blended as the rest of a run. `row` is working space.
bool blitDirectFaded (juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& place,
                      int alpha, std::vector<uint32_t>& row)
{
    // A run's level through the framework's clip is (255 * (alpha + 1)) >> 8; from 254 on it is drawn whole.
    const uint32_t level = (uint32_t)((255 * (alpha + 1)) >> 8);
    const uint32_t scale = level < 0xfe ? level : 256;

    return forEachDirectRow (g, picture, place,
                             [&row, scale] (const uint8_t* in, uint32_t* out, int width, bool opaque)
                             {
                                 row.resize ((size_t)width);
                                 if (opaque)
                                     copyOpaqueRow (in, row.data(), width);
                                 else
                                     std::memcpy (row.data(), in, (size_t)width * 4);

                                 for (auto& pixel : row)
                                     pixel = ((((pixel & 0x00ff00ffu) * scale) >> 8) & 0x00ff00ffu) |
                                             ((((pixel >> 8) & 0x00ff00ffu) * scale) & 0xff00ff00u);

                                 blendOverRow (row.data(), out, width);
                             });
}
} // namespace

// A picture decoded on the pool's thread, handed over once `done` is set.
struct DecodedArt
{
    juce::Image image;
    std::atomic<bool> done{false};
    juce::WaitableEvent ready;
};

//==============================================================================
float QuibEditor::devicePixelScale() const
{
    float s = juce::Component::getApproximateScaleFactorForComponent (this);
    if (auto* peer = getPeer())
        s *= (float)peer->getPlatformScaleFactor();
    return s;
}

bool QuibEditor::useDeviceScale (float physicalScale)
{
    auto& d = deviceArt;

    if (!(physicalScale > 0.0f && physicalScale <= largestDeviceScale))
        physicalScale = 0.0f;

    if (d.askedScale == physicalScale && d.bounds == getLocalBounds() && d.design == getDesignArea())
        return false;

    d = DeviceArt();
    d.askedScale = physicalScale;
    d.physicalScale = physicalScale;
    d.bounds = getLocalBounds();
    d.design = getDesignArea();

    const int w = (int)std::ceil ((float)d.bounds.getWidth() * physicalScale);
    const int h = (int)std::ceil ((float)d.bounds.getHeight() * physicalScale);

    if (physicalScale <= 0.0f || w <= 0 || h <= 0 || !fits (bytesFor (juce::Image::RGB, w, h)))
    {
        d.physicalScale = 0.0f;
        return true;
    }

    // The base's backdrop, panel and lettering are opaque and never move: one picture.
    d.background.image = juce::Image (juce::Image::RGB, w, h, false);
    juce::Graphics g (d.background.image);
    g.addTransform (juce::AffineTransform::scale (physicalScale));
    jw::EditorBase::paint (g);

    // Then the working picture, before the other pictures can take its room: without it every piece
    // drawn anew each paint would fall back to the framework's far slower drawing.
    scratchFor ({w, largestBandRows});
    return true;
}

void QuibEditor::warmDeviceArt()
{
    // Without a window the device's scale is not known; the first paint makes what it needs.
    if (!hasFace() || getWidth() <= 0 || getHeight() <= 0 || getPeer() == nullptr)
        return;

    useDeviceScale (devicePixelScale());
    makeShownPictures();
}

void QuibEditor::makeShownPictures()
{
    if (deviceArt.physicalScale <= 0.0f)
        return;

    // Most needed first, while the budget lasts: the levels on show, the pieces squashed with the hippo
    // on every bounce, then the still ones. The other levels come a few pictures per step.
    makeLevels (pair, -1);

    // Squashed once already, so that the first bounce only redoes the rows: a new picture's first
    // writes cost several times a redo.
    const auto squashed = hippoTransform (current.squash != 0.0f ? current.squash : 1.0f);
    for (auto* name : {"hippo", "blink", "buttonGone", "spark"})
        if (auto* piece = skin.art (name))
            squashedFor (*piece, rect (name), squashed);
    for (int level : {pair.index, pair.index + 1})
        if (level >= 0 && level < 7 && levelArt[level].face != nullptr)
            squashedFor (*levelArt[level].face, rect ("face"), squashed);

    for (auto* name : {"lamp", "lampLit", "lampRays", "tape", "badge", "knobBody", "knob", "streaks",
                       "wobbleL", "wobbleR", "fallen"})
        if (auto* piece = skin.art (name))
            spriteFor (*piece, rect (name));

    // The pieces drawn only now and then (a hit's puffs, the flying button) are decoded ahead, away from
    // the message thread, so that the first hit does not wait for them.
    for (int j = -1; j < dustCount; ++j)
        if (auto* piece = skin.art (j < 0 ? juce::String ("button") : "dust" + juce::String (j)))
            artDecoded (*piece, deviceArt.physicalScale * skin.scale, false);

    // Then, while opening anyway, the levels either side, so that the first turn of the knob finds them.
    for (auto& [level, since] : deviceArt.wantedSince)
        since -= decodeLeadSteps;
    makeLevels (pair, std::numeric_limits<juce::int64>::max());
}

std::vector<int> QuibEditor::levelsWanted (const Pair& p) const
{
    // The two levels of the pair, the one showing more first (a settled pair shows only one), then those
    // the level position is heading through, then one either side.
    std::vector<int> levels;
    auto add = [&levels] (int level)
    {
        if (level >= 0 && level <= 6 && std::find (levels.begin(), levels.end(), level) == levels.end())
            levels.push_back (level);
    };

    const bool higherFirst = p.t > 0.5f;
    add (higherFirst ? p.index + 1 : p.index);
    add (higherFirst ? p.index : p.index + 1);
    for (int level = p.index + 2; level <= targetState; ++level)
        add (level);
    for (int level = p.index - 1; level >= targetState; --level)
        add (level);
    add (p.index - 1);
    add (p.index + 2);
    return levels;
}

juce::Rectangle<float> QuibEditor::makeLevels (const Pair& p, juce::int64 pixelAllowance) const
{
    auto& d = deviceArt;
    Rect shown;

    if (d.physicalScale <= 0.0f)
        return shown;

    // A negative allowance makes every picture of the levels on show and nothing else.
    const bool onlyShown = pixelAllowance < 0;
    if (!onlyShown)
        ++d.steps;

    collectDecoded();

    const auto wanted = levelsWanted (p);
    if (wanted == d.wanted && d.madeAllWanted)
        return shown;

    // Levels no longer wanted make room first.
    for (int level = 0; level < 7; ++level)
    {
        if (std::find (wanted.begin(), wanted.end(), level) == wanted.end())
        {
            dropLevel (levelArt[level]);
            d.wantedSince.erase (level);
        }
        else if (d.wantedSince.count (level) == 0)
        {
            // Newly wanted: its art starts decoding now.
            d.wantedSince[level] = d.steps;
            const auto& art = levelArt[level];
            for (auto* piece : {art.amp, art.face})
                if (piece != nullptr)
                    artDecoded (*piece, d.physicalScale * skin.scale, false);
            for (auto* piece : art.grille)
                artDecoded (*piece, d.physicalScale * skin.scale, false);
        }
    }

    d.wanted = wanted;

    juce::int64 spent = 0;
    bool madeAll = true;
    const float artScale = d.physicalScale * skin.scale;

    // The amp, the face, then the grille frames with the one pumping now first.
    auto piecesOf = [this] (const LevelArt& level)
    {
        std::vector<const jw::ArtImage*> pieces{level.amp, level.face};
        const int frame = current.pumpFrame;
        if (frame >= 1 && frame <= (int)level.grille.size())
            pieces.push_back (level.grille[(size_t)frame - 1]);
        for (auto* grille : level.grille)
            if (std::find (pieces.begin(), pieces.end(), grille) == pieces.end())
                pieces.push_back (grille);
        return pieces;
    };

    auto onShow = [&p] (int level) { return (level == p.index && p.t < 1.0f) || (level == p.index + 1 && p.t > 0.0f); };

    // Levels drawn through a fade's mask: the higher one, and the lower one where the higher is 30.
    auto masked = [&p] (int level)
    { return p.t > 0.0f && p.t < 1.0f && (level == p.index + 1 || (level == p.index && p.hi == 30)); };
    auto ampRowsMade = [&d] (int weight)
    {
        const auto rows = d.ampRowsMade.find (weight);
        return rows != d.ampRowsMade.end() ? rows->second : 0;
    };

    // Makes one picture of the i-th wanted level, at once or within the step's allowance; false when
    // the allowance is spent.
    auto makeOne = [&] (size_t i, const jw::ArtImage* piece, bool now)
    {
        const auto& level = levelArt[wanted[i]];

        if (piece == nullptr || hasLevelPicture (level, piece))
            return true;

        if (!now && spent >= pixelAllowance)
        {
            madeAll = false;
            return false;
        }

        // The art is decoded by now, almost always; if not, it is waited for.
        artDecoded (*piece, artScale, true);

        const int rowsBefore = piece == level.amp ? ampRowsMade (level.weight) : 0;
        const auto allowance = now ? -1 : pixelAllowance - spent;
        auto made = makeLevelPicture (level, piece, allowance);

        // Room for the levels wanted most is taken from those wanted least, but never from a level on
        // show: dropping one amp of a fade for a piece of the other would only have it made again.
        for (size_t j = wanted.size(); made < 0 && j-- > i + 1;)
        {
            if (onShow (wanted[j]))
                continue;
            dropLevel (levelArt[wanted[j]]);
            made = makeLevelPicture (level, piece, allowance);
        }

        // Then, for an amp of the pair on show, from the squashed pictures: a squash costs a pass down
        // the columns when drawn a band at a time, an amp drawn from the art a full resample.
        // For good at this size: made again, they would only be dropped at the next pair.
        if (made < 0 && i < 2 && piece == level.amp && squashInBandsFromNowOn())
            made = makeLevelPicture (level, piece, allowance);

        if (made < 0)
        {
            madeAll = false;
            return true;
        }

        spent += made;

        if (!hasLevelPicture (level, piece))
        {
            // Rows of an amp drawn through a mask now come from its picture, the amp over the background,
            // where they came from the art over the lower level: the two differ where the amp is part
            // clear, at its rim and edges, so those rows are repainted.
            if (made > 0 && piece == level.amp && masked (wanted[i]))
            {
                const auto& amp = d.amps[level.weight];
                const auto rows =
                    juce::Rectangle<int> (amp.origin.x, amp.origin.y + rowsBefore, amp.image.getWidth(),
                                          ampRowsMade (level.weight) - rowsBefore)
                        .toFloat()
                        .transformedBy (designToScreen().scaled (d.physicalScale).inverted());
                shown = shown.isEmpty() ? rows : shown.getUnion (rows);
            }
            madeAll = false;
            return false;
        }

        if (made > 0 && onShow (wanted[i]))
        {
            const auto area = piece == level.amp    ? rect ("amp")
                              : piece == level.face ? hippoArea (current.squash)
                                                    : rect ("grille" + juce::String (level.weight));
            shown = shown.isEmpty() ? area : shown.getUnion (area);
        }
        return true;
    };

    d.makingLevels = true;

    // On opening, what the pair on show draws is made at once. After that everything comes in turn within
    // the step's allowance, the pair on show first; until then painting resamples a missing piece from
    // the art, which costs about what making its picture would.
    // The pair's two amps come before its other pieces: an amp without its picture costs a resample of
    // most of the canvas every paint, and while both have theirs a fade is one blend of the two.
    const size_t pairLevels = std::min<size_t> (2, wanted.size());
    bool spentAll = false;
    for (size_t i = 0; i < pairLevels && !spentAll; ++i)
        spentAll = !makeOne (i, levelArt[wanted[i]].amp, onlyShown) && !onlyShown;

    // Then the amps of the levels coming, before anyone's face or grille: entering a pair whose amp has
    // no picture costs far more than drawing those from the art.
    for (size_t i = pairLevels; !onlyShown && i < wanted.size() && !spentAll; ++i)
        if (d.steps - d.wantedSince[wanted[i]] >= decodeLeadSteps)
            spentAll = !makeOne (i, levelArt[wanted[i]].amp, false);

    for (size_t i = 0; onlyShown && i < pairLevels; ++i)
        for (auto* piece : piecesOf (levelArt[wanted[i]]))
            makeOne (i, piece, true);

    if (onlyShown)
    {
        madeAll = madeAll && wanted.size() <= 2;
    }
    else
    {
        for (size_t i = 0; i < wanted.size() && !spentAll; ++i)
        {
            if (i >= 2 && d.steps - d.wantedSince[wanted[i]] < decodeLeadSteps)
            {
                madeAll = false;
                continue;
            }

            for (auto* piece : piecesOf (levelArt[wanted[i]]))
                if (!makeOne (i, piece, false))
                {
                    spentAll = true;
                    break;
                }
        }
    }

    d.makingLevels = false;
    d.madeAllWanted = madeAll;
    return shown;
}

juce::int64 QuibEditor::makeLevelPicture (const LevelArt& level, const jw::ArtImage* piece,
                                          juce::int64 pixelAllowance) const
{
    auto& d = deviceArt;
    auto& sprites = d.sprites;

    if (piece == level.amp)
    {
        if (hasLevelPicture (level, piece))
            return 0;

        const auto toDevice = designToScreen().scaled (d.physicalScale);
        const auto area = rect ("amp");
        const auto bounds = area.transformedBy (toDevice).getSmallestIntegerContainer().getIntersection (
            d.background.image.getBounds());
        const auto& picture = piece->forScale (d.physicalScale * skin.scale);

        if (!picture.isValid() || bounds.isEmpty())
        {
            d.amps[level.weight] = {};
            return 0;
        }

        if (d.amps.count (level.weight) == 0)
        {
            if (!fits (bytesFor (juce::Image::RGB, bounds.getWidth(), bounds.getHeight())))
                return -1;

            d.amps[level.weight] = {
                juce::Image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false),
                bounds.getPosition()};
            d.ampRowsMade[level.weight] = 0;
        }

        // A band of rows at a time, as many as the allowance covers: the background under the amp, then
        // the amp resampled over it, as painting would stack them.
        auto& amp = d.amps[level.weight];
        auto& rowsMade = d.ampRowsMade[level.weight];
        const int width = bounds.getWidth();
        const int rows = pixelAllowance < 0
                             ? bounds.getHeight()
                             : (int)juce::jlimit<juce::int64> (1, bounds.getHeight(), pixelAllowance / width);
        const juce::Rectangle<int> band (0, rowsMade, width, std::min (rows, bounds.getHeight() - rowsMade));

        if (picture.getFormat() == juce::Image::ARGB)
        {
            // Row by row, with no picture in between: the background's row, then the amp's resampled row
            // blended over it.
            const juce::Image::BitmapData under (d.background.image, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData out (amp.image, juce::Image::BitmapData::readWrite);
            jassert (under.pixelStride == 3 && out.pixelStride == 3);
            d.overRow.resize ((size_t)width * 4);

            resampleRows (
                picture, placement (picture, area).followedBy (toDevice), band + bounds.getPosition(),
                d.resampling, [&] (int) { return d.overRow.data(); },
                [&] (int y)
                {
                    uint8_t* row = out.getLinePointer (band.getY() + y);
                    std::memcpy (row,
                                 under.getLinePointer (bounds.getY() + band.getY() + y) + bounds.getX() * 3,
                                 (size_t)width * 3);
                    blendOver (row, d.overRow.data(), width);
                });
        }
        else
        {
            juce::Graphics g (amp.image);
            g.reduceClipRegion (band);
            g.drawImageAt (d.background.image, -bounds.getX(), -bounds.getY());
            g.addTransform (toDevice.translated ((float)-bounds.getX(), (float)-bounds.getY()));
            piece->draw (g, area, d.physicalScale * skin.scale, juce::RectanglePlacement::stretchToFit);
        }

        rowsMade = band.getBottom();
        if (rowsMade >= bounds.getHeight())
            d.ampRowsMade.erase (level.weight);
        return (juce::int64)band.getWidth() * band.getHeight();
    }

    if (piece == level.face)
    {
        const auto* strip = stripFor (*piece, rect ("face"), {});
        return strip == nullptr ? -1 : (juce::int64)strip->columns.getWidth() * strip->columns.getHeight();
    }

    if (sprites.count (piece) != 0)
        return 0;

    const auto* sprite = spriteFor (*piece, rect ("grille" + juce::String (level.weight)));
    return sprite == nullptr ? -1 : (juce::int64)sprite->image.getWidth() * sprite->image.getHeight();
}

bool QuibEditor::hasLevelPicture (const LevelArt& level, const jw::ArtImage* piece) const
{
    const auto& d = deviceArt;

    if (piece == level.amp)
        return d.amps.count (level.weight) != 0 && d.ampRowsMade.count (level.weight) == 0;
    if (piece == level.face)
        return d.strips.lower_bound ({piece, 0}) != d.strips.upper_bound ({piece, 1 << 30});
    return d.sprites.count (piece) != 0;
}

bool QuibEditor::artDecoded (const jw::ArtImage& piece, float pixelScale, bool wait) const
{
    const int scale = artScaleFor (piece, pixelScale);
    const auto& slot = piece.slots[(size_t)scale];

    if (scale == 0 || slot.decoded.isValid())
        return true;

    for (const auto& pending : decoding)
    {
        if (pending.piece == &piece && pending.scale == scale)
        {
            if (!wait)
                return false;

            pending.result->ready.wait (-1);
            collectDecoded();
            return true;
        }
    }

    if (wait)
    {
        piece.forScale (pixelScale);
        return true;
    }

    if (decoder == nullptr)
        decoder = std::make_unique<juce::ThreadPool> (1);

    // The embedded bytes are never freed or written, so the pool's thread may read them.
    auto result = std::make_shared<DecodedArt>();
    decoder->addJob (
        [result, data = slot.data, size = slot.size]
        {
            result->image = juce::ImageFileFormat::loadFrom (data, (size_t)size);
            result->done.store (true, std::memory_order_release);
            result->ready.signal();
        });
    decoding.push_back ({&piece, scale, std::move (result)});
    return false;
}

void QuibEditor::collectDecoded() const
{
    for (auto it = decoding.begin(); it != decoding.end();)
    {
        if (!it->result->done.load (std::memory_order_acquire))
        {
            ++it;
            continue;
        }

        // The art image keeps what it decodes; this one decoded ahead of its first use.
        auto& slot = it->piece->slots[(size_t)it->scale];
        if (!slot.decoded.isValid())
            slot.decoded = it->result->image;
        it = decoding.erase (it);
    }
}

void QuibEditor::dropLevel (const LevelArt& level) const
{
    auto& d = deviceArt;
    d.amps.erase (level.weight);
    d.ampRowsMade.erase (level.weight);
    if (d.baseLevel == level.weight)
        d.baseLevel = -1;

    if (level.face != nullptr)
        d.strips.erase (d.strips.lower_bound ({level.face, 0}), d.strips.upper_bound ({level.face, 1 << 30}));

    for (auto* grille : level.grille)
        d.sprites.erase (grille);
}

bool QuibEditor::isLevelPiece (const jw::ArtImage& piece) const
{
    for (const auto& level : levelArt)
        if (&piece == level.amp || &piece == level.face ||
            std::find (level.grille.begin(), level.grille.end(), &piece) != level.grille.end())
            return true;
    return false;
}

bool QuibEditor::fits (juce::int64 bytes) const
{
    return deviceArtBytes() + bytes <= pictureBudget;
}

const QuibEditor::Sprite* QuibEditor::ampFor (int weight) const
{
    const auto found = deviceArt.amps.find (weight);
    const bool whole = deviceArt.ampRowsMade.count (weight) == 0;
    return found != deviceArt.amps.end() && found->second.image.isValid() && whole ? &found->second : nullptr;
}

void QuibEditor::drawAmp (juce::Graphics& g, int weight) const
{
    if (const auto* whole = ampFor (weight))
    {
        blit (g, *whole, 1.0f);
        return;
    }

    // An amp picture being made a band per step: its rows made so far, then the rest from the art.
    const auto& d = deviceArt;
    const auto found = d.amps.find (weight);
    const auto rows = d.ampRowsMade.find (weight);
    int fromRow = std::numeric_limits<int>::min();
    if (found != d.amps.end() && rows != d.ampRowsMade.end() && rows->second > 0 && found->second.image.isValid())
    {
        const auto& amp = found->second;
        blit (g, {amp.image.getClippedImage ({0, 0, amp.image.getWidth(), rows->second}), amp.origin}, 1.0f);
        fromRow = amp.origin.y + rows->second;
    }

    const auto* piece = skin.art ("amp" + juce::String (weight));
    if (piece == nullptr || d.physicalScale <= 0.0f || !drawScaled (g, *piece, rect ("amp"), {}, 1.0f, fromRow))
        drawLayer (g, "amp" + juce::String (weight), {}, "amp", 1.0f);
}

const QuibEditor::Sprite* QuibEditor::spriteFor (const jw::ArtImage& piece, Rect area) const
{
    auto& d = deviceArt;
    const auto found = d.sprites.find (&piece);
    if (found != d.sprites.end())
        return &found->second;

    if (!d.makingLevels && isLevelPiece (piece))
        return nullptr;

    const float scale = d.physicalScale * skin.scale;
    const auto& picture = piece.forScale (scale);
    const auto toDevice = designToScreen().scaled (d.physicalScale);
    const auto bounds = area.transformedBy (toDevice).getSmallestIntegerContainer();

    if (!picture.isValid() || area.isEmpty() || bounds.isEmpty())
        return &d.sprites[&piece];

    if (!fits (bytesFor (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight())))
        return nullptr;

    auto& sprite = d.sprites[&piece];

    // Resampled once onto transparent pixels: blitting the result later puts what drawing the piece
    // there directly would.
    sprite.image = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    sprite.origin = bounds.getPosition();

    if (picture.getFormat() == juce::Image::ARGB)
    {
        resample (picture, placement (picture, area).followedBy (toDevice), bounds, sprite.image,
                  d.resampling);
        return &sprite;
    }

    juce::Graphics g (sprite.image);
    g.addTransform (toDevice.translated ((float)-bounds.getX(), (float)-bounds.getY()));
    piece.draw (g, area, scale, juce::RectanglePlacement::stretchToFit);
    return &sprite;
}

QuibEditor::Strip* QuibEditor::stripFor (const jw::ArtImage& piece, Rect area,
                                         const juce::AffineTransform& transform) const
{
    auto& d = deviceArt;
    const float scale = d.physicalScale * skin.scale * std::sqrt (std::abs (transform.getDeterminant()));
    const auto& picture = piece.forScale (scale);

    if (!picture.isValid() || area.isEmpty() || !isVerticalOnly (transform))
        return nullptr;

    const auto toDevice = placement (picture, area)
                              .followedBy (transform)
                              .followedBy (designToScreen())
                              .scaled (d.physicalScale);

    if (const auto found = d.strips.find ({&piece, picture.getWidth()}); found != d.strips.end())
    {
        found->second.toDevice = toDevice;
        return &found->second;
    }

    if (!d.makingLevels && isLevelPiece (piece))
        return nullptr;

    // Across only: the rows stay the art's, so any vertical squash is one pass down the columns.
    const float left = toDevice.mat02;
    const float right = toDevice.mat00 * (float)picture.getWidth() + left;
    const int x0 = (int)std::floor (left);
    const int x1 = (int)std::ceil (right);

    if (x1 <= x0 || !fits (bytesFor (juce::Image::ARGB, x1 - x0, picture.getHeight())))
        return nullptr;

    auto& strip = d.strips[{&piece, picture.getWidth()}];
    strip.toDevice = toDevice;

    strip.originX = x0;
    strip.columns = juce::Image (juce::Image::ARGB, x1 - x0, picture.getHeight(), true);
    const juce::AffineTransform across (strip.toDevice.mat00, 0.0f, left, 0.0f, 1.0f, 0.0f);

    if (picture.getFormat() == juce::Image::ARGB)
    {
        resample (picture, across, {x0, 0, x1 - x0, picture.getHeight()}, strip.columns, d.resampling);
        return &strip;
    }

    juce::Graphics g (strip.columns);
    g.drawImageTransformed (
        picture, juce::AffineTransform (strip.toDevice.mat00, 0.0f, left - (float)x0, 0.0f, 1.0f, 0.0f));
    return &strip;
}

bool QuibEditor::drawSquashed (juce::Graphics& g, const jw::ArtImage& piece, Rect area,
                               const juce::AffineTransform& transform, float opacity) const
{
    if (const auto* strip = squashedFor (piece, area, transform))
    {
        // Only the rows the squash covers: the spare rows are transparent, and blending them costs as
        // much as any others.
        const auto& squashed = strip->squashed;
        const int top = strip->squashedTop - squashed.origin.y;
        const Sprite rows{
            squashed.image.getClippedImage ({0, top, squashed.image.getWidth(), strip->squashedRows}),
            squashed.origin.translated (0, top)};
        blit (g, rows, opacity);
        return true;
    }

    // No room for the squashed picture: the rows in view are squashed a band at a time in the working
    // picture.
    auto* strip = stripFor (piece, area, transform);
    if (strip == nullptr)
        return false;

    auto& d = deviceArt;
    const int width = strip->columns.getWidth();
    const float top = strip->toDevice.mat12;
    const float bottom = strip->toDevice.mat11 * (float)strip->columns.getHeight() + top;
    const int y0 = (int)std::floor (top);
    const int y1 = (int)std::ceil (bottom);
    const auto visible = (g.getClipBounds().toFloat() * d.physicalScale).getSmallestIntegerContainer();
    const auto rows = juce::Rectangle<int> (strip->originX, y0, width, y1 - y0);
    const auto shown = rows.getIntersection (visible);

    if (shown.isEmpty())
        return true;

    const auto bands = rows.withTop (shown.getY()).withBottom (shown.getBottom());
    if (!scratchFor (bands.withHeight (bandRowsOf (bands))))
        return false;

    forEachBand (bands,
                 [&] (juce::Rectangle<int> band)
                 {
                     {
                         juce::Image::BitmapData dst (d.scratch, 0, 0, width, band.getHeight(),
                                                      juce::Image::BitmapData::writeOnly);
                         squashRows (strip->columns, strip->toDevice, band.getY(), band.getBottom(), dst,
                                     band.getY());
                     }
                     blit (g, {d.scratch.getClippedImage (band.withZeroOrigin()), band.getPosition()}, opacity);
                 });
    return true;
}

const QuibEditor::Strip* QuibEditor::squashedFor (const jw::ArtImage& piece, Rect area,
                                                  const juce::AffineTransform& transform) const
{
    if (deviceArt.squashInBands)
        return nullptr;

    auto* found = stripFor (piece, area, transform);
    if (found == nullptr)
        return nullptr;

    auto& strip = *found;
    const float a = strip.toDevice.mat11;
    const float b = strip.toDevice.mat12;
    auto& out = strip.squashed;

    if (!(out.image.isValid() && strip.squashedScale == a && strip.squashedOffset == b))
    {
        const int rows = strip.columns.getHeight();
        const int width = strip.columns.getWidth();
        const float top = b;
        const float bottom = a * (float)rows + b;
        const int y0 = (int)std::floor (top);
        const int y1 = (int)std::ceil (bottom);

        // Reuse the picture while the squash stays within its spare rows.
        if (!out.image.isValid() || out.image.getWidth() != width || y0 < out.origin.y ||
            y1 > out.origin.y + out.image.getHeight())
        {
            const int spare = std::max (squashSpareRows, (y1 - y0) / squashSpareFraction);
            const int rowsWanted = y1 - y0 + 2 * spare;
            // Without room now, it would be made when room comes, in one step that makes most of the
            // canvas's rows; squashes are drawn a band at a time at this size instead.
            if (!fits (bytesFor (juce::Image::ARGB, width, rowsWanted) - bytesOf (out.image)))
            {
                squashInBandsFromNowOn();
                return nullptr;
            }

            out.origin = {strip.originX, y0 - spare};
            out.image = {};
            out.image = juce::Image (juce::Image::ARGB, width, rowsWanted, true);
            strip.squashedTop = out.origin.y;
            strip.squashedRows = 0;
        }

        juce::Image::BitmapData dst (out.image, juce::Image::BitmapData::readWrite);
        const size_t rowBytes = (size_t)width * 4;

        // Rows the last squash covered and this one does not go back to transparent.
        for (int y = strip.squashedTop; y < strip.squashedTop + strip.squashedRows; ++y)
            if (y < y0 || y >= y1)
                std::fill_n (dst.getLinePointer (y - out.origin.y), rowBytes, (uint8_t)0);

        squashRows (strip.columns, strip.toDevice, y0, y1, dst, out.origin.y);

        strip.squashedScale = a;
        strip.squashedOffset = b;
        strip.squashedTop = y0;
        strip.squashedRows = y1 - y0;
    }

    return &strip;
}

bool QuibEditor::squashInBandsFromNowOn() const
{
    auto& d = deviceArt;
    bool dropped = false;
    for (auto& [key, strip] : d.strips)
    {
        dropped = dropped || strip.squashed.image.isValid();
        strip.squashed = {};
        strip.squashedRows = 0;
    }
    d.squashInBands = true;
    return dropped;
}

bool QuibEditor::drawScaled (juce::Graphics& g, const jw::ArtImage& piece, Rect area,
                             const juce::AffineTransform& transform, float opacity, int fromDeviceRow) const
{
    // Only scalings and shifts along the axes: each device pixel then blends two rows and two columns.
    if (transform.mat01 != 0.0f || transform.mat10 != 0.0f || !(transform.mat00 > 0.0f) ||
        !(transform.mat11 > 0.0f))
        return false;

    auto& d = deviceArt;
    const float scale = d.physicalScale * skin.scale * std::sqrt (std::abs (transform.getDeterminant()));
    const auto& picture = piece.forScale (scale);

    if (!picture.isValid() || area.isEmpty() || picture.getFormat() != juce::Image::ARGB)
        return false;

    // An unmoved piece is placed exactly as its picture is made, to the last bit of the float sums, so
    // that a piece drawn partly from its picture and partly from the art meets without a seam.
    const auto toDevice = transform.isIdentity()
                              ? placement (picture, area).followedBy (designToScreen().scaled (d.physicalScale))
                              : placement (picture, area)
                                    .followedBy (transform)
                                    .followedBy (designToScreen())
                                    .scaled (d.physicalScale);
    const float left = toDevice.mat02;
    const float right = toDevice.mat00 * (float)picture.getWidth() + left;
    const float top = toDevice.mat12;
    const float bottom = toDevice.mat11 * (float)picture.getHeight() + top;

    // Only what the clip lets through is worth making; through a fade's mask, whole rows of it, so that
    // the sprite starts where it does in a full paint and its first pixel scales as it does there.
    const auto visible = (g.getClipBounds().toFloat() * d.physicalScale).getSmallestIntegerContainer();
    const auto whole = Rect (left, top, right - left, bottom - top).getSmallestIntegerContainer();
    auto bounds = whole.getIntersection (visible);
    if (d.blitMask != nullptr && !bounds.isEmpty())
        bounds = bounds.withLeft (whole.getX()).withRight (whole.getRight());
    if (bounds.getY() < fromDeviceRow)
        bounds = bounds.withTop (std::min (fromDeviceRow, bounds.getBottom()));

    if (bounds.isEmpty())
        return true;

    // A band of rows at a time, so that a large piece drawn this way needs little working space.
    if (!scratchFor (bounds.withHeight (bandRowsOf (bounds))))
        return false;

    forEachBand (bounds,
                 [&] (juce::Rectangle<int> band)
                 {
                     resample (picture, toDevice, band, d.scratch, d.resampling);
                     blit (g, {d.scratch.getClippedImage (band.withZeroOrigin()), band.getPosition()}, opacity);
                 });
    return true;
}

juce::AffineTransform QuibEditor::maskToDevice() const
{
    // The masks stretch over the whole design canvas.
    return juce::AffineTransform::scale (560.0f / (float)maskW, 418.0f / (float)maskH)
        .followedBy (designToScreen())
        .scaled (deviceArt.physicalScale);
}

juce::Rectangle<int> QuibEditor::maskBounds() const
{
    return Rect ((float)maskW, (float)maskH).transformedBy (maskToDevice()).getSmallestIntegerContainer();
}

void QuibEditor::sampleMaskRows (juce::Rectangle<int> area,
                                 const std::function<void (int, const uint8_t*)>& useRow) const
{
    // The higher mask at the device pixels of `area`, a row at a time, with the framework's bilinear
    // weights and rounding. Pixels past the canvas take its nearest edge pixel's value.
    auto& d = deviceArt;
    const auto toDevice = maskToDevice();
    const auto canvas = maskBounds();
    const int width = area.getWidth();

    if (canvas.isEmpty() || width <= 0)
        return;

    // Per column: the two mask columns it falls between and the weight of the second.
    d.maskColumns.resize ((size_t)width * 3);
    for (int x = 0; x < width; ++x)
    {
        const int device = juce::jlimit (canvas.getX(), canvas.getRight() - 1, area.getX() + x);
        const auto tap = tapAt (((float)device + 0.5f - toDevice.mat02) / toDevice.mat00, maskW);
        d.maskColumns[(size_t)x * 3] = tap.first;
        d.maskColumns[(size_t)x * 3 + 1] = tap.second;
        d.maskColumns[(size_t)x * 3 + 2] = tap.weight;
    }

    // Mask rows blended across first, for the two mask rows the current device row falls between:
    // the sums are exact, so the order of the two blends does not change them, and a mask row serves
    // every device row it covers.
    d.maskAcross.resize ((size_t)width * 2);
    d.maskSamples.resize ((size_t)width);
    const juce::Image::BitmapData src (maskHi, juce::Image::BitmapData::readOnly);
    const int* columns = d.maskColumns.data();
    uint16_t* across[2] = {d.maskAcross.data(), d.maskAcross.data() + width};
    int acrossRow[2] = {-1, -1};
    uint8_t* samples = d.maskSamples.data();
    int lastRow = std::numeric_limits<int>::min();

    auto blendAcross = [&] (int maskRow, uint16_t* out)
    {
        const uint8_t* r = src.getLinePointer (maskRow);
        const int stride = src.pixelStride;
        for (int x = 0; x < width; ++x)
        {
            const int wx = columns[x * 3 + 2];
            out[x] = (uint16_t)(r[columns[x * 3] * stride] * (256 - wx) + r[columns[x * 3 + 1] * stride] * wx);
        }
    };

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const int device = juce::jlimit (canvas.getY(), canvas.getBottom() - 1, y);

        if (device != lastRow)
        {
            lastRow = device;
            const auto tap = tapAt (((float)device + 0.5f - toDevice.mat12) / toDevice.mat11, maskH);

            // Going down, the second row of one device row is often the first of the next.
            if (acrossRow[0] != tap.first && acrossRow[1] == tap.first)
            {
                std::swap (across[0], across[1]);
                std::swap (acrossRow[0], acrossRow[1]);
            }
            if (acrossRow[0] != tap.first)
            {
                blendAcross (tap.first, across[0]);
                acrossRow[0] = tap.first;
            }
            if (acrossRow[1] != tap.second)
            {
                blendAcross (tap.second, across[1]);
                acrossRow[1] = tap.second;
            }

            const uint16_t* a0 = across[0];
            const uint16_t* a1 = across[1];
            const uint32_t w1 = (uint32_t)tap.weight;
            const uint32_t w0 = 256u - w1;
            const int from = wideLoopsOn() ? maskSamplesSixteenAtATime (a0, a1, w1, samples, width) : 0;
            for (int x = from; x < width; ++x)
                samples[x] = (uint8_t)((a0[x] * w0 + a1[x] * w1 + 32768u) >> 16);
        }

        useRow (y, samples);
    }
}

bool QuibEditor::scratchFor (juce::Rectangle<int> bounds) const
{
    // One working picture for the pieces drawn anew each paint, grown as needed within the budget.
    auto& scratch = deviceArt.scratch;
    if (scratch.getWidth() >= bounds.getWidth() && scratch.getHeight() >= bounds.getHeight())
        return true;

    const int w = std::max (bounds.getWidth(), scratch.getWidth());
    const int h = std::max (bounds.getHeight(), scratch.getHeight());
    if (!fits (bytesFor (juce::Image::ARGB, w, h) - bytesOf (scratch)))
        return false;

    scratch = {};
    scratch = juce::Image (juce::Image::ARGB, w, h, false);
    return true;
}

bool QuibEditor::drawTurned (juce::Graphics& g, const jw::ArtImage& piece, Rect area,
                             const juce::AffineTransform& transform, float opacity) const
{
    // Drawn by the framework into a small picture of its own, then blitted: the same pixels, since the
    // picture lies on whole device pixels, without the turn meeting the window's clip.
    auto& d = deviceArt;
    const auto toDevice = transform.followedBy (designToScreen()).scaled (d.physicalScale);
    const auto visible = (g.getClipBounds().toFloat() * d.physicalScale).getSmallestIntegerContainer();
    const auto whole = area.transformedBy (toDevice).getSmallestIntegerContainer().expanded (1);
    const auto shown = whole.getIntersection (visible);

    if (shown.isEmpty())
        return true;

    // Whole rows of the piece, in bands on a grid from its top: the framework steps its resampling along
    // each span from where the span starts in the band, so a span cut short by a repaint's edge, or met
    // in a band placed otherwise, would come out a level apart from the same span in a full paint.
    const int rows = bandRowsOf (whole);
    if (!scratchFor (whole.withHeight (rows)))
        return false;

    const float scale = skin.pixelScale (g) * std::sqrt (std::abs (transform.getDeterminant()));
    for (int first = whole.getY() + (shown.getY() - whole.getY()) / rows * rows; first < shown.getBottom();
         first += rows)
    {
        const auto band = whole.withTop (first).withHeight (std::min (rows, whole.getBottom() - first));
        const auto region = band.withZeroOrigin();
        d.scratch.clear (region);
        {
            juce::Graphics turned (d.scratch);
            turned.reduceClipRegion (region);
            turned.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            turned.addTransform (toDevice.translated ((float)-band.getX(), (float)-band.getY()));
            piece.draw (turned, area, scale, juce::RectanglePlacement::stretchToFit);
        }
        blit (g, {d.scratch.getClippedImage (region), band.getPosition()}, opacity);
    }
    return true;
}

const QuibEditor::Sprite* QuibEditor::deviceMask (bool higher, juce::Rectangle<int> area) const
{
    auto& d = deviceArt;

    if (maskW <= 0 || maskH <= 0 || !maskHi.isValid() || !maskLo.isValid())
        return nullptr;

    const auto bounds = maskBounds();
    area = area.getIntersection (bounds);

    if (bounds.isEmpty())
        return nullptr;

    auto& mask = higher ? d.maskHi : d.maskLo;
    auto& made = higher ? d.maskHiMade : d.maskLoMade;

    if (d.maskGeneration != maskGeneration)
    {
        d.maskHiMade.clear();
        d.maskLoMade.clear();
        d.maskGeneration = maskGeneration;
    }

    if (mask.image.getBounds() != bounds.withZeroOrigin())
    {
        const auto bytes = bytesFor (juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight());
        if (!fits (bytes - bytesOf (mask.image)))
            return nullptr;

        mask = {};
        mask.image = juce::Image (juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), false);
        mask.origin = bounds.getPosition();
        made.clear();
    }

    // Only what a clip asks for is made, once per mask generation: a fade step needs the masks where
    // the face, the grille and the eyes are, not over the whole canvas.
    const bool madeAlready =
        std::any_of (made.begin(), made.end(), [area] (const auto& r) { return r.contains (area); });

    if (!area.isEmpty() && !madeAlready)
    {
        juce::Image::BitmapData out (mask.image, juce::Image::BitmapData::writeOnly);
        const int x0 = area.getX() - bounds.getX();
        const int width = area.getWidth();

        // The lower mask is the higher one's complement, sampled the same way.
        sampleMaskRows (area,
                        [&] (int y, const uint8_t* samples)
                        {
                            uint8_t* line = out.getLinePointer (y - bounds.getY()) + x0 * out.pixelStride;
                            if (higher)
                                for (int x = 0; x < width; ++x)
                                    line[x * out.pixelStride] = samples[x];
                            else
                                for (int x = 0; x < width; ++x)
                                    line[x * out.pixelStride] = (uint8_t)(255 - samples[x]);
                        });
        made.push_back (area);
    }

    return &mask;
}

QuibEditor::AmpFade QuibEditor::ampFade (const Pair& p) const
{
    auto& d = deviceArt;

    // Level 30 has no amp: the background shows there.
    const auto* lo = p.lo == 30 ? &d.background : ampFor (p.lo);
    const auto* hi = p.hi == 30 ? &d.background : ampFor (p.hi);
    const auto* amp = ampFor (p.lo == 30 ? p.hi : p.lo);

    if (lo == nullptr || hi == nullptr || amp == nullptr || maskW <= 0 || maskH <= 0 || !maskHi.isValid())
        return {};

    return {lo, hi, amp->image.getBounds() + amp->origin};
}

void QuibEditor::blendAmpRows (const AmpFade& fade, juce::Rectangle<int> area,
                               const std::function<uint8_t* (int)>& rowOut,
                               const std::function<void (int)>& rowDone) const
{
    auto& d = deviceArt;

    // Both amp pictures are opaque over the background, so the fade is a blend of the two by the mask,
    // which is what drawing the higher level through the mask over the lower one gives. The mask is
    // sampled as it goes, never stretched over the canvas.
    const juce::Image::BitmapData loData (fade.lo->image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData hiData (fade.hi->image, juce::Image::BitmapData::readOnly);
    const auto loAt = area.getPosition() - fade.lo->origin;
    const auto hiAt = area.getPosition() - fade.hi->origin;
    const int width = area.getWidth();

    // Every picture here is RGB, three bytes a pixel, so a row blends as one run of bytes.
    jassert (loData.pixelStride == 3 && hiData.pixelStride == 3);
    d.fadeWeights.resize ((size_t)width * 3);
    uint16_t* weights = d.fadeWeights.data();

    sampleMaskRows (area,
                    [&] (int y, const uint8_t* samples)
                    {
                        const int row = y - area.getY();
                        blendRow (loData.getLinePointer (row + loAt.y) + loAt.x * 3,
                                  hiData.getLinePointer (row + hiAt.y) + hiAt.x * 3, samples, rowOut (y), width,
                                  weights);
                        rowDone (y);
                    });
}

const QuibEditor::Sprite* QuibEditor::fadedAmp (const Pair& p) const
{
    auto& d = deviceArt;
    const auto fade = ampFade (p);

    if (fade.bounds.isEmpty())
        return nullptr;

    auto& out = d.fadedAmp;
    const auto bounds = fade.bounds;
    if (d.fadedGeneration == maskGeneration && out.image.getBounds() == bounds.withZeroOrigin())
        return &out;

    if (!out.image.isValid() || out.image.getBounds() != bounds.withZeroOrigin())
    {
        out = {};
        if (!fits (bytesFor (juce::Image::RGB, bounds.getWidth(), bounds.getHeight())))
            return nullptr;
        out.image = juce::Image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
    }
    out.origin = bounds.getPosition();

    juce::Image::BitmapData outData (out.image, juce::Image::BitmapData::writeOnly);
    jassert (outData.pixelStride == 3);
    blendAmpRows (
        fade, bounds, [&] (int y) { return outData.getLinePointer (y - bounds.getY()); }, [] (int) {});

    d.fadedGeneration = maskGeneration;
    return &out;
}

bool QuibEditor::canBlendAmpInto (juce::Graphics& g, const AmpFade& fade) const
{
    return !fade.bounds.isEmpty() && directTargetFor (g, placementOnScreen (fade.bounds.getPosition(), deviceArt.physicalScale));
}

bool QuibEditor::blendAmpInto (juce::Graphics& g, const AmpFade& fade) const
{
    // The blended rows go straight to the window's pixels, as blitting the faded picture would put
    // them: no picture of the faded amp is needed, and its room goes to the two it blends.
    const auto target = directTargetFor (g, placementOnScreen (fade.bounds.getPosition(), deviceArt.physicalScale));
    if (fade.bounds.isEmpty() || !target)
        return false;

    auto& row = deviceArt.overRow;
    const auto origin = fade.bounds.getPosition();
    target.forEachPart (fade.bounds.withZeroOrigin(),
                        [&] (juce::Rectangle<int> part, auto&& pixelAt)
                        {
                            row.resize ((size_t)part.getWidth() * 3);
                            blendAmpRows (
                                fade, part + origin, [&] (int) { return row.data(); },
                                [&] (int y)
                                { copyOpaqueRow (row.data(), pixelAt (part.getX(), y - origin.y), part.getWidth()); });
                        });
    return true;
}

const QuibEditor::Sprite* QuibEditor::baseWith (int weight, const Sprite& amp) const
{
    auto& d = deviceArt;

    if (d.baseLevel != weight)
    {
        if (!d.base.image.isValid())
        {
            const auto& background = d.background.image;
            if (!fits (bytesFor (juce::Image::RGB, background.getWidth(), background.getHeight())))
                return nullptr;
            d.base.image =
                juce::Image (juce::Image::RGB, background.getWidth(), background.getHeight(), false);
        }

        juce::Graphics g (d.base.image);
        g.drawImageAt (d.background.image, 0, 0);

        // The amp stays on the canvas, as painting clips it.
        const float s = d.physicalScale;
        g.addTransform (juce::AffineTransform::scale (s));
        g.reduceClipRegion (d.design);
        g.addTransform (juce::AffineTransform::scale (1.0f / s));
        g.drawImageAt (amp.image, amp.origin.x, amp.origin.y);
        d.baseLevel = weight;
    }

    return &d.base;
}

void QuibEditor::blit (juce::Graphics& g, const Sprite& sprite, float opacity) const
{
    if (!sprite.image.isValid() || opacity <= 0.0f)
        return;

    if (auto* mask = deviceArt.blitMask)
    {
        if (opacity >= 1.0f && blitThroughMask (g, sprite))
            return;

        // Faded, or no room for the masked pixels: through the framework's clip.
        juce::Graphics::ScopedSaveState save (g);
        clipTo (g, *mask);
        deviceArt.blitMask = nullptr;
        blit (g, sprite, opacity);
        deviceArt.blitMask = mask;
        return;
    }

    const auto place = placementOnScreen (sprite.origin, deviceArt.physicalScale);

    if (opacity < 1.0f)
    {
        if (blitDirectFaded (g, sprite.image, place, juce::Colours::black.withAlpha (opacity).getAlpha(),
                             deviceArt.fadedRow))
            return;

        juce::Graphics::ScopedSaveState save (g);
        g.setOpacity (opacity);
        g.drawImageTransformed (sprite.image, place);
        return;
    }

    if (!blitDirect (g, sprite.image, place))
        g.drawImageTransformed (sprite.image, place);
}

bool QuibEditor::blitThroughMask (juce::Graphics& g, const Sprite& sprite) const
{
    // The sprite's pixels scaled by the mask, as the framework scales a picture drawn through a clip
    // by an image, then blitted plainly: the same pixels. The mask is sampled as the rows go, so no
    // picture of it is needed.
    auto& d = deviceArt;
    if (maskW <= 0 || maskH <= 0 || !maskHi.isValid())
        return false;

    const auto visible = (g.getClipBounds().toFloat() * d.physicalScale).getSmallestIntegerContainer();
    const auto area =
        visible.getIntersection (sprite.image.getBounds() + sprite.origin).getIntersection (maskBounds());
    if (area.isEmpty())
        return true;

    const bool lower = d.blitMask == &maskLo;
    const int width = area.getWidth();

    // Where a repaint's edge cuts the sprite, the mask is sampled from the column before it too: the
    // first pixel scales as it does in a full paint, where its run of levels started further left.
    const int before = area.getX() > std::max (sprite.origin.x, maskBounds().getX()) ? 1 : 0;
    d.maskLevels.resize ((size_t)(width + before));

    // Scales the sprite's pixels of `part` into `target` at `at`, then blits them.
    auto scaleAndBlit = [&] (juce::Rectangle<int> part, const juce::Image& target, juce::Point<int> at)
    {
        const juce::Image::BitmapData src (sprite.image, part.getX() - sprite.origin.x,
                                           part.getY() - sprite.origin.y, width, part.getHeight());
        juce::Image writable (target);
        juce::Image::BitmapData out (writable, at.x, at.y, width, part.getHeight(),
                                     juce::Image::BitmapData::readWrite);
        const bool inPlace = src.data == out.data;
        jassert (src.pixelStride == 3 || src.pixelStride == 4);

        sampleMaskRows (part.withLeft (part.getX() - before),
                        [&] (int y, const uint8_t* samples)
                        {
                            const int row = y - part.getY();
                            auto* o = reinterpret_cast<uint32_t*> (out.getLinePointer (row));

                            // The lower mask is the higher one's complement.
                            const uint8_t* m = samples;
                            if (lower)
                            {
                                for (int x = 0; x < width + before; ++x)
                                    d.maskLevels[(size_t)x] = (uint8_t)(255 - samples[x]);
                                m = d.maskLevels.data();
                            }

                            const uint8_t left = before > 0 ? m[0] : 0;
                            m += before;

                            if (inPlace)
                            {
                                scaleByClip (o, o, m, width, left);
                            }
                            else if (src.pixelStride == 4)
                            {
                                scaleByClip (reinterpret_cast<const uint32_t*> (src.getLinePointer (row)), o,
                                             m, width, left);
                            }
                            else
                            {
                                // An opaque pixel is an ARGB one with alpha 255.
                                copyOpaqueRow (src.getLinePointer (row), o, width);
                                scaleByClip (o, o, m, width, left);
                            }
                        });

        const auto* saved = std::exchange (d.blitMask, nullptr);
        blit (g, {target.getClippedImage ({at.x, at.y, width, part.getHeight()}), part.getPosition()}, 1.0f);
        d.blitMask = saved;
    };

    // A piece drawn into the working picture just now is scaled where it lies.
    if (d.scratch.isValid())
    {
        const juce::Image::BitmapData whole (d.scratch, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData first (sprite.image, area.getX() - sprite.origin.x,
                                             area.getY() - sprite.origin.y, 1, 1);
        if (first.data >= whole.data && first.data < whole.data + (size_t)whole.lineStride * (size_t)whole.height)
        {
            if (sprite.image.getFormat() != juce::Image::ARGB)
                return false;
            scaleAndBlit (area, sprite.image, area.getPosition() - sprite.origin);
            return true;
        }
    }

    // Anything else a band of rows at a time through the working picture.
    if (!scratchFor (area.withHeight (bandRowsOf (area))))
        return false;

    forEachBand (area, [&] (juce::Rectangle<int> band) { scaleAndBlit (band, d.scratch, {}); });
    return true;
}

juce::int64 QuibEditor::deviceArtBytes() const
{
    const auto& d = deviceArt;
    juce::int64 total = bytesOf (d.background.image) + bytesOf (d.base.image) + bytesOf (d.maskLo.image) +
                        bytesOf (d.maskHi.image) + bytesOf (d.fadedAmp.image) + bytesOf (d.scratch);
    for (const auto& [weight, amp] : d.amps)
        total += bytesOf (amp.image);
    for (const auto& [piece, sprite] : d.sprites)
        total += bytesOf (sprite.image);
    for (const auto& [key, strip] : d.strips)
        total += bytesOf (strip.columns) + bytesOf (strip.squashed.image);
    return total;
}
