/*
 * Converts between PNG bytes and Image pixels in memory, with thin file wrappers around both
 * directions. A PngSession on the caller's stack carries the input position or output buffer and
 * the last messages, and libpng hands it back to the callbacks. Decoding checks the signature,
 * reads the header, allocates the image, then reads the rows; encoding writes everything in one
 * step. A libpng error jumps back into the running step, which returns false, and the caller turns
 * the session's text into a Failure when decoding or an Exception when encoding.
 */
#include "platform/raster/Png.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "platform/core/Exception.h"

namespace engine {
namespace {

// libpng reports errors by calling an error function that must not return; it returns control by
// longjmp to the setjmp of the step that called it. The steps below are the only frames a longjmp
// crosses besides libpng's own, and none of them holds an object with a destructor.
struct PngSession {
    std::span<const uint8_t> input;
    std::size_t offset = 0;
    std::vector<uint8_t>* output = nullptr;
    char error[256] = {};
    // The last warning: libpng says why a header is invalid (a size over the limit) in a warning
    // before the error.
    char warning[256] = {};
};

// Works for reads and writes alike, because both create calls register the session as libpng's
// error pointer.
PngSession& SessionOf(png_structp png) {
    return *static_cast<PngSession*>(png_get_error_ptr(png));
}

// The text is copied, cut to 255 characters if longer, before the jump, so the caller can still
// read it once the step has returned false. The "%s" keeps a percent sign in the message from
// acting as a format.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    PngSession& session = SessionOf(png);
    std::snprintf(session.error, sizeof(session.error), "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp png, png_const_charp message) {
    PngSession& session = SessionOf(png);
    std::snprintf(session.warning, sizeof(session.warning), "%s", message);
}

// The offset never passes the input's size, so the subtraction cannot wrap, while offset + length
// could. With 100 bytes of input and the offset at 90, a request for 20 finds only 10 left and
// ends the step.
void ReadInput(png_structp png, png_bytep destination, png_size_t length) {
    PngSession& session = *static_cast<PngSession*>(png_get_io_ptr(png));
    if (session.input.size() - session.offset < length) {
        png_error(png, "the file ends before the image does");
    }
    std::memcpy(destination, session.input.data() + session.offset, length);
    session.offset += length;
}

// Appends each piece libpng produces, so the vector holds the whole file in order once
// png_write_end has run.
void WriteOutput(png_structp png, png_bytep source, png_size_t length) {
    PngSession& session = *static_cast<PngSession*>(png_get_io_ptr(png));
    try {
        session.output->insert(session.output->end(), source, source + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

// Nothing is buffered here, but libpng still gets a function: for a null one it would use its own,
// which takes the io pointer for a FILE.
void FlushOutput(png_structp) {}

// Reads the header and sets up the conversion to RGBA8; false with the session's error on failure.
bool ReadHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
    // Each step sets its own jump target, since jumping to a function that has already returned is
    // undefined. An error raised further down arrives here a second time with a non-zero value.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    const png_byte colorType = png_get_color_type(png, info);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    // Adds an opaque alpha only where the rows have none; alpha from the file or from tRNS is
    // kept.
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // Has to precede png_read_update_info; it lets png_read_image merge the passes of an
    // interlaced image into full rows.
    png_set_interlace_handling(png);
    // Applies the requested conversions to the info, so the row size checked below is that of the
    // converted rows, not the stored ones.
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    // The rows will point into an Image with four bytes per pixel, so a longer row would be
    // written past its end. A width of 100 must give exactly 400 bytes.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(*width) * 4) {
        png_error(png, "the image does not convert to RGBA8");
    }
    return true;
}

// The rows must hold one pointer per image row. Reading on to the end chunk makes a file that is
// cut off after its pixels fail too.
bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

bool WriteImage(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// Owns libpng's read state for one decode.
class PngReader {
public:
    // The session must outlive the reader, as libpng keeps its address. A failed first create
    // leaves both pointers null, so testing m_Info covers either failure.
    explicit PngReader(PngSession& session)
        : m_Png(png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, OnPngError, OnPngWarning)),
          m_Info(m_Png ? png_create_info_struct(m_Png) : nullptr) {
        if (!m_Info) {
            throw Exception("libpng could not start a read");
        }
        png_set_read_fn(m_Png, &session, ReadInput);
        // The limits are set before ReadHeader runs, because libpng applies them while it parses
        // the header and later chunks.
        png_set_user_limits(m_Png, kMaxPngSide, kMaxPngSide);
        png_set_chunk_malloc_max(m_Png, kMaxPngChunkBytes);
    }
    ~PngReader() { png_destroy_read_struct(&m_Png, &m_Info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_structp Png() const { return m_Png; }
    png_infop Info() const { return m_Info; }

private:
    // Declared before m_Info, whose initialiser uses it; members are initialised in declaration
    // order.
    png_structp m_Png;
    png_infop m_Info;
};

// Owns libpng's write state for one encode. As with PngReader, the session must outlive it, and
// copying is off because two owners would destroy the same state twice.
class PngWriter {
public:
    explicit PngWriter(PngSession& session)
        : m_Png(png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, OnPngError, OnPngWarning)),
          m_Info(m_Png ? png_create_info_struct(m_Png) : nullptr) {
        if (!m_Info) {
            throw Exception("libpng could not start a write");
        }
        png_set_write_fn(m_Png, &session, WriteOutput, FlushOutput);
    }
    ~PngWriter() { png_destroy_write_struct(&m_Png, &m_Info); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    png_structp Png() const { return m_Png; }
    png_infop Info() const { return m_Info; }

private:
    png_structp m_Png;
    png_infop m_Info;
};

// Accepts a const or a mutable image. The const_cast only satisfies libpng's row type: a write
// reads through these pointers, a decode fills a mutable image. They are valid only as long as the
// image keeps its pixel memory.
template <class Pixels>
std::vector<png_bytep> RowPointers(Pixels& image) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.Height()));
    for (int32_t y = 0; y < image.Height(); ++y) {
        // Color32 is four bytes r, g, b, a: the RGBA8 layout libpng reads and writes.
        rows[static_cast<std::size_t>(y)] =
            reinterpret_cast<png_bytep>(const_cast<Color32*>(image.Row(y).data()));
    }
    return rows;
}

Failure DecodeFailure(const std::string& name, const PngSession& session) {
    if (session.warning[0] != '\0') {
        return Failure{
            fmt::format("{}: not a usable PNG image: {} ({})", name, session.error, session.warning)};
    }
    return Failure{fmt::format("{}: not a usable PNG image: {}", name, session.error)};
}

}  // namespace

Outcome<Image> DecodePng(std::span<const uint8_t> bytes, const std::string& name) {
    // The length is tested first because png_sig_cmp reads eight bytes. The session still starts
    // at offset 0, so libpng reads the signature again itself.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        return Failure{fmt::format("{}: not a usable PNG image: no PNG signature", name)};
    }
    PngSession session;
    session.input = bytes;
    PngReader reader(session);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    if (!ReadHeader(reader.Png(), reader.Info(), &width, &height)) {
        return DecodeFailure(name, session);
    }
    // The side limit keeps both casts in range. The image and row pointers live in this frame,
    // outside the jumps, so their destructors run normally on failure.
    Image image(static_cast<int32_t>(width), static_cast<int32_t>(height));
    std::vector<png_bytep> rows = RowPointers(image);
    if (!ReadRows(reader.Png(), reader.Info(), rows.data())) {
        return DecodeFailure(name, session);
    }
    return image;
}

Outcome<Image> ReadPng(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        return Failure{fmt::format("{}: cannot be read: {}", file.string(), error.message())};
    }
    if (size > kMaxPngFileBytes) {
        return Failure{fmt::format("{}: {} bytes is larger than a PNG image may be ({} bytes)", file.string(),
                                   size, kMaxPngFileBytes)};
    }
    std::ifstream stream(file, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that cannot be opened, or has become shorter since its size was taken, fails here. An
    // empty file passes and is refused by DecodePng for its signature.
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return Failure{fmt::format("{}: cannot be read", file.string())};
    }
    return DecodePng(bytes, file.string());
}

std::vector<uint8_t> EncodePng(const Image& image) {
    if (image.Width() == 0 || image.Height() == 0) {
        throw Exception(fmt::format("a PNG image cannot be {}x{}", image.Width(), image.Height()));
    }
    std::vector<uint8_t> bytes;
    PngSession session;
    session.output = &bytes;
    PngWriter writer(session);
    std::vector<png_bytep> rows = RowPointers(image);
    if (!WriteImage(writer.Png(), writer.Info(), static_cast<png_uint_32>(image.Width()),
                    static_cast<png_uint_32>(image.Height()), rows.data())) {
        throw Exception(fmt::format("libpng could not encode a {}x{} image: {}", image.Width(),
                                    image.Height(), session.error));
    }
    return bytes;
}

Outcome<> WritePng(const Image& image, const std::filesystem::path& file) {
    // Encoding comes before opening, so an exception from it leaves an existing file untouched.
    const std::vector<uint8_t> bytes = EncodePng(image);
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the test after it also catches a late write error, as
    // well as a failed open.
    stream.close();
    if (!stream) {
        return Failure{fmt::format("{}: cannot be written", file.string())};
    }
    return Success();
}

}  // namespace engine
