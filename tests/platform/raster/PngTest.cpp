/*
 * These tests check PNG reading and writing from both ends. WriteSource drives libpng directly to
 * build files in forms that EncodePng is not asked for, and DecodePng must turn each into the
 * expected RGBA pixels. Pattern supplies images for the opposite route, encoded by the engine and
 * read back through memory and through a file on disk. The remaining tests feed oversized,
 * truncated and damaged input, and expect a failed Outcome whose error names the source. An image
 * without pixels is the exception: encoding it throws.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/raster/Png.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace engine {
namespace {

// A PNG written by libpng in a form the engine never writes itself: any colour type, depth,
// palette, transparency chunk and interlacing. `rows` are the packed rows of that format.
struct PngSource {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int interlace = PNG_INTERLACE_NONE;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_color> palette;
    // One alpha for each palette entry, from index 0. PNG lets this list be shorter than the
    // palette, and the entries beyond its end are opaque.
    std::vector<uint8_t> paletteAlpha;
    // Writes the header only, for the limits.
    bool headerOnly = false;
};

// libpng calls this once for every piece of output it produces, so the bytes must be added at the
// end. The I/O pointer is the vector that WriteSource registers with png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// Returns the encoded file, or an empty vector after recording a test failure. ADD_FAILURE does
// not stop the test, so the caller still goes on to decode those empty bytes.
std::vector<uint8_t> WriteSource(const PngSource& source) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first. A later libpng error jumps back here with a non-zero value, so
    // this must be in place before the calls below that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the test image";
        return {};
    }
    png_set_write_fn(png, &bytes, Append, nullptr);
    png_set_IHDR(png, info, source.width, source.height, source.bitDepth, source.colorType, source.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alphas have to be set before png_write_info, which writes them out ahead
    // of the image data. A palette image is invalid without a PLTE chunk.
    if (!source.palette.empty()) {
        png_set_PLTE(png, info, source.palette.data(), static_cast<int>(source.palette.size()));
    }
    if (!source.paletteAlpha.empty()) {
        png_set_tRNS(png, info, source.paletteAlpha.data(), static_cast<int>(source.paletteAlpha.size()),
                     nullptr);
    }
    png_write_info(png, info);
    // png_write_end reports an error when no image data was written, so a header-only file simply
    // stops here.
    if (!source.headerOnly) {
        std::vector<png_bytep> rows;
        for (const auto& row : source.rows) {
            // png_write_image takes non-const row pointers. They point into `source.rows`, which
            // needs one full-width row for each line of the height, even when interlaced, as
            // libpng picks out the Adam7 passes itself.
            rows.push_back(const_cast<png_bytep>(row.data()));
        }
        png_write_image(png, rows.data());
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    return bytes;
}

struct ConversionCase {
    const char* name;
    PngSource source;
    std::vector<Color32> expected;  // row by row
};

// Every stored form becomes RGBA8, with 16-bit channels rounded and missing alpha opaque.
TEST(PngTest, DecodesEveryFormToRgba8) {
    // Samples below 8 bits are packed from the high bits down: 0x10 holds palette indices 1 and 0,
    // and 0xa0 starts with the bits 1, 0, 1, so white, black, white. 16-bit samples are big-endian
    // and scale by 1/257: 0x8080 is 32896 and gives 128, 0x007f gives 0.49 and so 0, and 0x1234
    // gives 18.13 and so 18. In the first case index 2 has no alpha entry and comes out as 255.
    const std::vector<ConversionCase> cases = {
        {"palette with transparency",
         {3,
          1,
          8,
          PNG_COLOR_TYPE_PALETTE,
          PNG_INTERLACE_NONE,
          {{2, 0, 1}},
          {{255, 0, 0}, {0, 255, 0}, {9, 8, 7}},
          {255, 40}},
         {{9, 8, 7, 255}, {255, 0, 0, 255}, {0, 255, 0, 40}}},
        {"4-bit palette",
         {2, 1, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, {{0x10}}, {{1, 2, 3}, {4, 5, 6}}, {}},
         {{4, 5, 6, 255}, {1, 2, 3, 255}}},
        {"8-bit grey",
         {2, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0, 200}}, {}, {}},
         {{0, 0, 0, 255}, {200, 200, 200, 255}}},
        {"1-bit grey",
         {3, 1, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0xa0}}, {}, {}},
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"grey with alpha",
         {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, {{77, 33}}, {}, {}},
         {{77, 77, 77, 33}}},
        {"16-bit RGB, rounded",
         {1, 1, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, {{0xff, 0xff, 0x80, 0x80, 0x00, 0x7f}}, {}, {}},
         {{255, 128, 0, 255}}},
        {"16-bit grey with alpha",
         {1, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, {{0x12, 0x34, 0xff, 0xff}}, {}, {}},
         {{18, 18, 18, 255}}},
        {"interlaced RGB",
         {3,
          3,
          8,
          PNG_COLOR_TYPE_RGB,
          PNG_INTERLACE_ADAM7,
          {{1, 2, 3, 4, 5, 6, 7, 8, 9},
           {10, 11, 12, 13, 14, 15, 16, 17, 18},
           {19, 20, 21, 22, 23, 24, 25, 26, 27}},
          {},
          {}},
         {{1, 2, 3, 255},
          {4, 5, 6, 255},
          {7, 8, 9, 255},
          {10, 11, 12, 255},
          {13, 14, 15, 255},
          {16, 17, 18, 255},
          {19, 20, 21, 255},
          {22, 23, 24, 255},
          {25, 26, 27, 255}}},
    };
    for (const ConversionCase& c : cases) {
        const Outcome<Image> decoded = DecodePng(WriteSource(c.source), c.name);
        // Fatal, because the value read below exists only on success.
        ASSERT_TRUE(decoded.IsSuccess()) << c.name << ": " << decoded.GetError();
        const Image& image = decoded.GetValue();
        ASSERT_EQ(image.Width(), static_cast<int32_t>(c.source.width)) << c.name;
        ASSERT_EQ(image.Height(), static_cast<int32_t>(c.source.height)) << c.name;
        EXPECT_EQ(std::vector<Color32>(image.Pixels().begin(), image.Pixels().end()), c.expected) << c.name;
    }
}

// The casts keep the low 8 bits, so large images wrap: at x = 13 the alpha is 260 - 256 = 4. Where
// x + y is a multiple of 3 the alpha is 0, as at (1, 2), which still holds the colour 7, 26, 2. A
// codec that premultiplied or cleared such pixels would fail the comparison.
Image Pattern(int32_t width, int32_t height) {
    Image image(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Transparent pixels keep their colour: the alpha is straight.
            image.SetPixel(
                x, y,
                {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 13), static_cast<uint8_t>(x * y),
                 static_cast<uint8_t>((x + y) % 3 == 0 ? 0 : x * 20)});
        }
    }
    return image;
}

TEST(PngTest, WrittenImagesReadBackUnchanged) {
    const Image image = Pattern(13, 7);
    const Outcome<Image> decoded = DecodePng(EncodePng(image), "memory");
    ASSERT_TRUE(decoded.IsSuccess()) << decoded.GetError();
    EXPECT_EQ(decoded.GetValue(), image);
    // Encoding is repeatable: the same image gives the same bytes.
    EXPECT_EQ(EncodePng(image), EncodePng(image));

    const keel::test::TempFolder folder;
    const std::filesystem::path file = folder.path() / "pattern.png";
    ASSERT_TRUE(WritePng(image, file).IsSuccess());
    const Outcome<Image> read = ReadPng(file);
    ASSERT_TRUE(read.IsSuccess()) << read.GetError();
    EXPECT_EQ(read.GetValue(), image);
    // An image with no width is a caller's error, reported by an exception and not by a failed
    // Outcome.
    EXPECT_THROW((void)EncodePng(Image(0, 3)), Exception);
}

struct LimitCase {
    uint32_t width;
    uint32_t height;
    bool accepted;
};

// The limit is read from the header, before anything the size would need is allocated: a header
// of 100000 x 100000 followed by nothing is refused for its size, not for the missing rows.
TEST(PngTest, RefusesImagesBeyondTheSizeLimitFromTheHeader) {
    // The limit is 8192 on each side separately, so both sides are tried one pixel over it and
    // exactly on it.
    const LimitCase cases[] = {
        {100000, 100000, false}, {8193, 1, false}, {1, 8193, false}, {8192, 1, true}, {1, 8192, true},
    };
    for (const LimitCase& c : cases) {
        // The last member is `headerOnly`: refused sizes get no rows. The largest would otherwise
        // need 10,000,000,000 bytes here, at one byte per pixel.
        PngSource source{c.width, c.height, 8,  PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                         {},      {},       {}, !c.accepted};
        if (c.accepted) {
            source.rows.assign(c.height, std::vector<uint8_t>(c.width, 9));
        }
        const Outcome<Image> decoded = DecodePng(WriteSource(source), "huge.png");
        EXPECT_EQ(decoded.IsSuccess(), c.accepted)
            << c.width << "x" << c.height << ": " << decoded.GetError();
        if (!c.accepted) {
            // The error must carry the name given to DecodePng and libpng's own wording for the
            // limit. Without the second check, a failure over the missing rows would pass as well.
            EXPECT_NE(decoded.GetError().find("huge.png"), std::string::npos) << decoded.GetError();
            EXPECT_NE(decoded.GetError().find("exceeds user limit"), std::string::npos) << decoded.GetError();
        }
    }
}

// Broken files are failures that name the file; none of them crashes.
TEST(PngTest, TruncatedOrCorruptFilesAreFailuresNamingTheFile) {
    const std::vector<uint8_t> good = EncodePng(Pattern(40, 30));
    std::vector<std::vector<uint8_t>> broken;
    // The cuts fall at different points of the format: nothing at all, inside the 8-byte
    // signature, right after it, inside the header chunk (bytes 8 to 32) and inside the start of
    // the chunk that follows. The last one removes the 12-byte IEND chunk and one byte of the
    // checksum before it.
    for (const std::size_t length : {std::size_t{0}, std::size_t{5}, std::size_t{8}, std::size_t{20},
                                     std::size_t{40}, good.size() / 2, good.size() - 13}) {
        broken.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    }
    std::vector<uint8_t> corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0x5a;  // inside the image data: its CRC no longer matches
    broken.push_back(corrupt);
    // Starts with a GIF signature, so it is refused as not being a PNG at all.
    broken.push_back({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0});

    const keel::test::TempFolder folder;
    for (std::size_t i = 0; i < broken.size(); ++i) {
        const std::filesystem::path file = folder.path() / ("broken" + std::to_string(i) + ".png");
        // The string is built from a range, so zero bytes are kept and do not end it.
        keel::test::WriteFile(file, std::string(broken[i].begin(), broken[i].end()));
        const Outcome<Image> read = ReadPng(file);
        // Cases 0 to 6 are the truncations, 7 is the flipped byte and 8 the GIF header.
        ASSERT_FALSE(read.IsSuccess()) << "case " << i;
        EXPECT_NE(read.GetError().find(file.string()), std::string::npos) << read.GetError();
    }
    // A file that cannot be opened is reported the same way, as a failed Outcome with its name.
    const Outcome<Image> missing = ReadPng(folder.path() / "missing.png");
    ASSERT_FALSE(missing.IsSuccess());
    EXPECT_NE(missing.GetError().find("missing.png"), std::string::npos) << missing.GetError();
}

}  // namespace
}  // namespace engine
