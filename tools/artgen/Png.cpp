/*
 * Writes 8-bit, non-interlaced PNG files from raw pixel bytes. encodePng runs every row through
 * filterRow into one buffer, deflates that buffer into a zlib stream through JUCE, and wraps the
 * result in the signature and the IHDR, IDAT and IEND chunks built by appendChunk, whose checksums
 * come from crc32. imagePixels turns a JUCE image into the straight RGB or RGBA bytes that
 * encodePng expects. writePng and writeGreyPng chain these steps and replace the file's contents
 * with the bytes. The pixel vector must hold width times height times bytes-per-pixel bytes, row
 * by row from the top.
 */
#include "Png.h"

#include <array>
#include <cstdlib>

namespace artgen
{
namespace
{

// Continues a table-driven CRC from crc over size bytes; the caller supplies the starting value
// and the final inversion.
uint32_t crc32 (const uint8_t* data, size_t size, uint32_t crc)
{
    // The 256-entry table is built once, on the first call; each entry is its index run through
    // eight shift-and-xor steps.
    static const auto table = []
    {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();

    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return crc;
}

// Writes the value most significant byte first, as PNG stores its integers; for example, 300
// becomes 00 00 01 2C.
void appendBigEndian (std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back (uint8_t (v >> 24));
    out.push_back (uint8_t (v >> 16));
    out.push_back (uint8_t (v >> 8));
    out.push_back (uint8_t (v));
}

void appendChunk (std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size)
{
    appendBigEndian (out, uint32_t (size));
    // The CRC covers the type and the data but not the length, so the type's start is remembered.
    const size_t start = out.size();
    out.insert (out.end(), type, type + 4);
    // IEND passes a null pointer with size 0, so nothing is inserted for it.
    if (size > 0)
        out.insert (out.end(), data, data + size);
    // Starting from all ones and inverting the result gives the standard CRC-32 that the chunk
    // trailer needs.
    const uint32_t crc = crc32 (out.data() + start, out.size() - start, 0xffffffffu) ^ 0xffffffffu;
    appendBigEndian (out, crc);
}

int paeth (int a, int b, int c)
{
    // Picks whichever of left, above and upper-left lies nearest to left + above - upper-left,
    // with ties going to a and then to b. For example, a=10, b=20, c=15 gives p=15 and distances
    // 5, 5 and 0, so c is returned.
    const int p = a + b - c;
    const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Filters one row with each of the five PNG filters and keeps the one with the smallest sum of
// absolute residuals: the usual heuristic, and deterministic.
void filterRow (const uint8_t* row, const uint8_t* prev, size_t rowBytes, int bpp, std::vector<uint8_t>& out)
{
    // Each candidate holds a whole filtered row, so the winner can be copied without filtering
    // again.
    std::array<std::vector<uint8_t>, 5> candidates;
    uint64_t bestCost = ~uint64_t (0);
    int best = 0;

    for (int f = 0; f < 5; ++f)
    {
        auto& c = candidates[size_t (f)];
        c.resize (rowBytes);
        uint64_t cost = 0;
        for (size_t i = 0; i < rowBytes; ++i)
        {
            const int x = row[i];
            // The first pixel's bytes have no left neighbour, and the first row has no row above
            // (prev is null), so those neighbours count as zero.
            const int a = i >= size_t (bpp) ? row[i - size_t (bpp)] : 0;
            const int b = prev != nullptr ? prev[i] : 0;
            const int cc = (prev != nullptr && i >= size_t (bpp)) ? prev[i - size_t (bpp)] : 0;
            int predicted = 0;
            switch (f)
            {
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = paeth (a, b, cc);
                break;
            default:
                break;
            }
            // The residual wraps modulo 256; for example, x=5 with a prediction of 10 gives 251.
            const auto residual = uint8_t ((x - predicted) & 0xff);
            c[i] = residual;
            // The residual is costed as a signed value, so 251 costs 5, the same as a residual of
            // 5.
            cost += residual < 128 ? residual : 256 - residual;
        }
        // Because the comparison is strict, a tie keeps the lower filter number.
        if (cost < bestCost)
        {
            bestCost = cost;
            best = f;
        }
    }

    // Each output row starts with the chosen filter's number, followed by its residuals.
    out.push_back (uint8_t (best));
    out.insert (out.end(), candidates[size_t (best)].begin(), candidates[size_t (best)].end());
}

} // namespace

juce::MemoryBlock encodePng (int width, int height, PngFormat format, const std::vector<uint8_t>& pixels)
{
    // Bytes per pixel: 1 for grey, 3 for rgb, and 4 for anything else.
    const int bpp = format == PngFormat::grey ? 1 : (format == PngFormat::rgb ? 3 : 4);
    const size_t rowBytes = size_t (width) * size_t (bpp);
    jassert (pixels.size() == rowBytes * size_t (height));

    std::vector<uint8_t> filtered;
    // Each row gains one filter-type byte.
    filtered.reserve ((rowBytes + 1) * size_t (height));
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* row = pixels.data() + rowBytes * size_t (y);
        // The filters predict from the previous row's raw pixels, not from its filtered bytes.
        const uint8_t* prev = y > 0 ? row - rowBytes : nullptr;
        filterRow (row, prev, rowBytes, bpp, filtered);
    }

    juce::MemoryOutputStream compressed;
    {
        // windowBits 0 selects zlib's default window with the zlib header, as PNG's IDAT wants.
        juce::GZIPCompressorOutputStream zip (compressed, 9, 0);
        zip.write (filtered.data(), filtered.size());
        zip.flush();
    }

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    std::vector<uint8_t> header;
    appendBigEndian (header, uint32_t (width));
    appendBigEndian (header, uint32_t (height));
    header.push_back (8);                // bit depth
    header.push_back (uint8_t (format)); // colour type
    header.push_back (0);                // deflate
    header.push_back (0);                // adaptive filtering
    header.push_back (0);                // not interlaced
    appendChunk (out, "IHDR", header.data(), header.size());
    // All of the compressed data goes into a single IDAT chunk.
    appendChunk (out, "IDAT", static_cast<const uint8_t*> (compressed.getData()), compressed.getDataSize());
    appendChunk (out, "IEND", nullptr, 0);
    return juce::MemoryBlock (out.data(), out.size());
}

std::vector<uint8_t> imagePixels (const juce::Image& image, PngFormat format)
{
    const int bpp = format == PngFormat::rgb ? 3 : 4;
    jassert (format != PngFormat::grey);
    // Converting to ARGB lets every pixel below be read as a PixelARGB, whatever the source format
    // was.
    const juce::Image argb = image.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData data (argb, juce::Image::BitmapData::readOnly);

    std::vector<uint8_t> pixels;
    pixels.reserve (size_t (data.width) * size_t (data.height) * size_t (bpp));
    for (int y = 0; y < data.height; ++y)
    {
        for (int x = 0; x < data.width; ++x)
        {
            juce::PixelARGB p = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
            // JUCE's ARGB pixels are premultiplied, and PNG stores straight colour.
            p.unpremultiply();
            if (format == PngFormat::rgb)
            {
                // Opaque by construction; flatten any stray coverage onto black to stay exact.
                const juce::Colour c = juce::Colours::black.overlaidWith (juce::Colour (p));
                pixels.push_back (c.getRed());
                pixels.push_back (c.getGreen());
                pixels.push_back (c.getBlue());
            }
            else
            {
                pixels.push_back (p.getRed());
                pixels.push_back (p.getGreen());
                pixels.push_back (p.getBlue());
                pixels.push_back (p.getAlpha());
            }
        }
    }
    return pixels;
}

bool writePng (const juce::File& file, const juce::Image& image, PngFormat format)
{
    const auto bytes = encodePng (image.getWidth(), image.getHeight(), format, imagePixels (image, format));
    // Returns replaceWithData's result, so false means the file was not written.
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool writeGreyPng (const juce::File& file, int width, int height, const std::vector<uint8_t>& pixels)
{
    const auto bytes = encodePng (width, height, PngFormat::grey, pixels);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

} // namespace artgen
