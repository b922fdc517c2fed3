#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/decoders/Decoders.h"

#include "platform/core/MCFileReading.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"

#include <csetjmp>
#include <cstdio>
#include <optional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace platform {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: we jump back to
// the decoder. A premature end of data is only a warning to libjpeg (it pads the image with
// gray); we treat it as a failure so a truncated file never passes for a good one.
struct ErrorManager
{
    jpeg_error_mgr base;
    jmp_buf jump;
    bool truncated = false;
};

void errorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        manager->truncated = true;
}

void outputMessage(j_common_ptr) {}

// How far a JPEG's bytes can expand with Huffman coding: every 8 × 8 block of a scan costs at
// least a bit (its DC difference), and a luma block stands for at most 64 pixels of three
// output bytes.
constexpr qint64 kHuffmanExpansion = 64 * 3 * 8;
// The same for the whole-image coefficient buffer of a progressive or multi-scan image (64
// two-byte coefficients a block), which libjpeg allocates before it reads the scans, beside a
// margin for its other buffers.
constexpr qint64 kCoefficientExpansion = 64 * 2 * 8;
constexpr qint64 kCoefficientMargin = qint64(16) << 20;

// Whether `stored` bytes of a JPEG can fill its image (after jpeg_start_decompress), whatever
// its coding and the scale it is decoded at: the scans hold every block of the full image
// either way. Arithmetic coding may spend far less than a bit on a block that repeats its
// neighbour (a flat picture of a few megapixels takes a few hundred bytes), and its decoder
// makes up the rows past the end of its data without a word: an image as small as the blank
// allowance is read whatever its data holds, a larger one needs data enough for Huffman
// coding, as photographs have.
bool scanCanFill(const jpeg_decompress_struct &cinfo, qint64 stored)
{
    const qint64 pixels = qint64(cinfo.image_width) * cinfo.image_height;
    return storedDataCanFill(stored, kHuffmanExpansion, pixels * cinfo.output_components) ||
           (cinfo.arith_code && pixels <= kBlankPixelAllowance);
}

// Feeds the decompressor from an opened file a piece at a time, as jpeg_mem_src feeds it from
// memory: the photo's bytes never lie in memory whole, only one piece that stays warm. The
// file's end, or an error reading it, before the image's end is a premature end, as the end
// of the data is for jpeg_mem_src.
class FileSource
{
public:
    explicit FileSource(std::shared_ptr<const OpenedFile> file) : m_file(std::move(file))
    {
        m_base.init_source = [](j_decompress_ptr) {};
        m_base.fill_input_buffer = fill;
        m_base.skip_input_data = skip;
        m_base.resync_to_restart = jpeg_resync_to_restart;
        m_base.term_source = [](j_decompress_ptr) {};
    }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    qint64 size() const { return m_file->size(); }

    // Called after jpeg_create_decompress; the source must outlive the decompressor.
    void install(jpeg_decompress_struct &cinfo)
    {
        m_offset = 0;
        m_base.next_input_byte = nullptr;
        m_base.bytes_in_buffer = 0;
        cinfo.src = &m_base;
    }

private:
    static constexpr qint64 kPiece = 64 * 1024; // under the heap's threshold for fresh pages

    static boolean fill(j_decompress_ptr cinfo)
    {
        auto *source = reinterpret_cast<FileSource *>(cinfo->src);
        source->m_buffer.resize(size_t(kPiece));
        JOCTET *buffer = source->m_buffer.data();
        qint64 n = source->m_file->read(source->m_offset, buffer, kPiece);
        if (n <= 0) {
            WARNMS(cinfo, JWRN_JPEG_EOF);
            buffer[0] = 0xFF;
            buffer[1] = JPEG_EOI;
            n = 2;
        } else {
            source->m_offset += n;
        }
        source->m_base.next_input_byte = buffer;
        source->m_base.bytes_in_buffer = size_t(n);
        return TRUE;
    }

    static void skip(j_decompress_ptr cinfo, long count)
    {
        auto *source = reinterpret_cast<FileSource *>(cinfo->src);
        if (count <= 0)
            return;
        if (size_t(count) <= source->m_base.bytes_in_buffer) {
            source->m_base.next_input_byte += count;
            source->m_base.bytes_in_buffer -= size_t(count);
            return;
        }
        // Past what the buffer holds: the next piece is read from there.
        source->m_offset += qint64(size_t(count) - source->m_base.bytes_in_buffer);
        source->m_base.bytes_in_buffer = 0;
    }

    jpeg_source_mgr m_base{}; // first, so the decompressor's pointer is the source's
    std::shared_ptr<const OpenedFile> m_file;
    qint64 m_offset = 0;
    std::vector<JOCTET> m_buffer;
};

// Sequential and progressive scans, Huffman or arithmetic-coded, of 8-bit samples (libjpeg
// refuses other precisions and the lossless process as it reads the header).
constexpr std::string_view kJpegCodings[] = {"JPEG/baseline", "JPEG/progressive", "JPEG/arithmetic",
                                             "JPEG/arithmetic progressive"};

std::string_view jpegCoding(const jpeg_decompress_struct &cinfo)
{
    if (cinfo.data_precision != 8)
        return {};
    return kJpegCodings[(cinfo.progressive_mode ? 1 : 0) + (cinfo.arith_code ? 2 : 0)];
}

class JpegDecoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return QStringLiteral("public.jpeg"); }
    std::span<const std::string_view> codings() const override { return kJpegCodings; }
    std::string_view coding(size_t) const override { return m_coding; }

    bool openFormat(const QByteArray &data) override
    {
        if (data.size() < 4 || uchar(data[0]) != 0xFF || uchar(data[1]) != 0xD8 || uchar(data[2]) != 0xFF)
            return false;
        m_data = data;
        jpeg_decompress_struct cinfo;
        ErrorManager err;
        if (!start(cinfo, err))
            return false;
        if (setjmp(err.jump)) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        m_info.width = cinfo.image_width;
        m_info.height = cinfo.image_height;
        m_info.bitsPerComponent = 8;
        m_info.model = modelFor(cinfo.jpeg_color_space);
        JOCTET *icc = nullptr;
        unsigned int iccLength = 0;
        if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength) && icc) {
            m_info.iccProfile = QByteArray(reinterpret_cast<const char *>(icc), int(iccLength));
            free(icc);
        }
        m_progressive = jpeg_has_multiple_scans(&cinfo);
        m_coding = jpegCoding(cinfo);
        if (cinfo.saw_JFIF_marker) {
            m_jfif = true;
            m_jfifVersion = {int(cinfo.JFIF_major_version), int(cinfo.JFIF_minor_version)};
            m_densityUnit = cinfo.density_unit;
            m_xDensity = cinfo.X_density;
            m_yDensity = cinfo.Y_density;
            const double perInch = cinfo.density_unit == 1 ? 1.0 : cinfo.density_unit == 2 ? 2.54 : 0.0;
            m_info.dpiWidth = cinfo.X_density * perInch;
            m_info.dpiHeight = cinfo.Y_density * perInch;
        }
        jpeg_destroy_decompress(&cinfo);
        return dimensionsAllowed(qint64(m_info.width), qint64(m_info.height));
    }

    ImageInfo info(size_t) const override { return m_info; }

    CGImageRef decode(size_t index, size_t minimumSide) override
    {
        // DCT scaling: the smallest eighth whose larger side still covers minimumSide.
        unsigned eighths = 8;
        if (minimumSide > 0) {
            const size_t side = std::max(m_info.width, m_info.height);
            while (eighths > 1 && side * (eighths - 1) / 8 >= minimumSide)
                --eighths;
        }
        return decodeInEighths(index, eighths);
    }

    CGImageRef decodeReduced(size_t index, size_t minimumSide) override
    {
        return decodeInEighths(index, reducedEighths(minimumSide));
    }

    std::unique_ptr<ImageRowReader> reducedRowReader(size_t index, size_t minimumSide) override;

    bool readPixelsFromFile(std::shared_ptr<const OpenedFile> file) override
    {
        m_file = std::move(file);
        return true;
    }

private:
    // The smallest eighth that reduces both sides to whole pixels and keeps the larger one at
    // least minimumSide; the decoder's last row and column then stand for whole blocks of the
    // full image, not parts of one.
    unsigned reducedEighths(size_t minimumSide) const
    {
        const size_t side = std::max(m_info.width, m_info.height);
        unsigned eighths = 8;
        for (unsigned n = 7; n >= 1 && side * n >= minimumSide * 8; --n) {
            if ((m_info.width * n) % 8 == 0 && (m_info.height * n) % 8 == 0)
                eighths = n;
        }
        return eighths;
    }

    CGImageRef decodeInEighths(size_t index, unsigned eighths)
    {
        if (index != 0)
            return nullptr;
        jpeg_decompress_struct cinfo;
        ErrorManager err;
        std::unique_ptr<FileSource> source = m_file ? std::make_unique<FileSource>(m_file) : nullptr;
        if (!startDecompressing(cinfo, err, m_data, source.get()))
            return nullptr;
        // Everything that lives across the setjmp is declared before it.
        std::shared_ptr<uint8_t> pixels;
        std::optional<GrowingPixels> rows;
        if (setjmp(err.jump)) {
            jpeg_destroy_decompress(&cinfo);
            return nullptr;
        }
        const CGColorSpaceModel model = modelFor(cinfo.jpeg_color_space);
        cinfo.out_color_space = model == kCGColorSpaceModelMonochrome ? JCS_GRAYSCALE
                                : model == kCGColorSpaceModelCMYK     ? JCS_CMYK
                                                                      : JCS_RGB;
        cinfo.scale_num = eighths;
        cinfo.scale_denom = 8;
        cinfo.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&cinfo);
        const size_t width = cinfo.output_width;
        const size_t height = cinfo.output_height;
        const size_t components = size_t(cinfo.output_components);
        const size_t rowBytes = width * components;
        // The data cannot fill more (libjpeg would make up the rest from a scan that ends early).
        const qint64 stored = std::min<qint64>(storedBytes(), qint64(1) << 40);
        if (!scanCanFill(cinfo, stored)) {
            jpeg_destroy_decompress(&cinfo);
            return nullptr;
        }
        // Every row is written below, or the decode fails: no need to clear the memory.
        rows.emplace(rowBytes, height, size_t(stored * kHuffmanExpansion));
        while (cinfo.output_scanline < cinfo.output_height) {
            uint8_t *base = rows->reach(size_t(cinfo.output_scanline) + 1);
            if (!base) {
                jpeg_destroy_decompress(&cinfo);
                return nullptr;
            }
            JSAMPROW row = base + size_t(cinfo.output_scanline) * rowBytes;
            jpeg_read_scanlines(&cinfo, &row, 1);
            if (err.truncated)
                break;
        }
        // Adobe's CMYK JPEGs store inverted ink values.
        const bool invert = model == kCGColorSpaceModelCMYK && cinfo.saw_Adobe_marker;
        if (!err.truncated)
            jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        if (err.truncated)
            return nullptr;
        pixels = rows->take();
        if (!pixels)
            return nullptr;
        if (invert) {
            uint8_t *p = pixels.get();
            for (size_t i = 0, n = rowBytes * height; i < n; ++i)
                p[i] = uint8_t(255 - p[i]);
        }
        return makeDecodedImage(width, height, 8, false, false, false, rowBytes,
                                colorSpaceFor(model, m_info.iccProfile), std::move(pixels));
    }

public:
    QVariantMap formatProperties(size_t) const override
    {
        if (!m_jfif)
            return {};
        QVariantMap jfif{
            {kCGImagePropertyJFIFVersion, m_jfifVersion},
            {kCGImagePropertyJFIFDensityUnit, m_densityUnit},
            {kCGImagePropertyJFIFXDensity, m_xDensity},
            {kCGImagePropertyJFIFYDensity, m_yDensity},
            {kCGImagePropertyJFIFIsProgressive, m_progressive},
        };
        return {{kCGImagePropertyJFIFDictionary, jfif}};
    }

private:
    static CGColorSpaceModel modelFor(J_COLOR_SPACE space)
    {
        switch (space) {
        case JCS_GRAYSCALE:
            return kCGColorSpaceModelMonochrome;
        case JCS_CMYK:
        case JCS_YCCK:
            return kCGColorSpaceModelCMYK;
        default:
            return kCGColorSpaceModelRGB;
        }
    }

    bool start(jpeg_decompress_struct &cinfo, ErrorManager &err) { return startDecompressing(cinfo, err, m_data); }

    // The bytes the pixels are read from: the file's, or the data's when it holds the whole.
    qint64 storedBytes() const { return m_file ? m_file->size() : m_data.size(); }

public:
    // Creates the decompressor over `data`, or over the file `source` reads when there is one,
    // and reads the header; false on failure (the struct is then already destroyed).
    static bool startDecompressing(jpeg_decompress_struct &cinfo, ErrorManager &err, const QByteArray &data,
                                   FileSource *source = nullptr)
    {
        cinfo.err = jpeg_std_error(&err.base);
        err.base.error_exit = errorExit;
        err.base.emit_message = emitMessage;
        err.base.output_message = outputMessage;
        if (setjmp(err.jump)) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        jpeg_create_decompress(&cinfo);
        // The whole-image buffers of a multi-scan image no larger than the file can fill; past
        // that libjpeg reports a failure (it keeps nothing on disk).
        const qint64 stored = std::min<qint64>(source ? source->size() : data.size(), qint64(1) << 40);
        cinfo.mem->max_memory_to_use = long(stored * kCoefficientExpansion + kCoefficientMargin);
        if (source)
            source->install(cinfo);
        else
            jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<unsigned long>(data.size()));
        jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&cinfo, TRUE);
        if (!dimensionsAllowed(cinfo.image_width, cinfo.image_height)) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        return true;
    }

private:
    QByteArray m_data;                       // the whole file, or its head when m_file is set
    std::shared_ptr<const OpenedFile> m_file; // the pixels are read from here when set
    ImageInfo m_info;
    bool m_progressive = false;
    std::string_view m_coding;
    bool m_jfif = false;
    QVariantList m_jfifVersion;
    int m_densityUnit = 0;
    int m_xDensity = 0;
    int m_yDensity = 0;
};

// Rows of an RGB JPEG decoded scaled by eighths, a few at a time, as the caller asks for them.
class JpegRowReader final : public ImageRowReader
{
public:
    // Starts decoding; false when the data cannot be decoded.
    bool start(const QByteArray &data, const std::shared_ptr<const OpenedFile> &file, unsigned eighths,
               const CGColorSpaceRef &space)
    {
        m_data = data;
        if (file)
            m_source = std::make_unique<FileSource>(file);
        if (!JpegDecoder::startDecompressing(m_cinfo, m_err, m_data, m_source.get()))
            return false;
        m_started = true;
        if (setjmp(m_err.jump)) {
            m_failed = true;
            return false;
        }
        m_cinfo.out_color_space = JCS_RGB;
        m_cinfo.scale_num = eighths;
        m_cinfo.scale_denom = 8;
        m_cinfo.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&m_cinfo);
        m_width = m_cinfo.output_width;
        m_height = m_cinfo.output_height;
        m_components = size_t(m_cinfo.output_components);
        m_colorSpace = space;
        // The caller allocates for every row before reading any: only for rows the file can fill.
        return m_components == 3 && scanCanFill(m_cinfo, m_source ? m_source->size() : m_data.size());
    }

    ~JpegRowReader() override
    {
        if (m_started)
            jpeg_destroy_decompress(&m_cinfo);
    }

    bool readRows(uint8_t *rows, size_t rowBytes, size_t count) override
    {
        if (m_failed || !m_started || count > m_height - m_cinfo.output_scanline)
            return false;
        if (setjmp(m_err.jump)) {
            m_failed = true;
            return false;
        }
        for (size_t k = 0; k < count && !m_err.truncated; ++k) {
            JSAMPROW row = rows + k * rowBytes;
            jpeg_read_scanlines(&m_cinfo, &row, 1);
        }
        // A premature end pads the image with gray: a truncated file is broken, not short.
        if (m_err.truncated) {
            m_failed = true;
            return false;
        }
        if (m_cinfo.output_scanline == m_height)
            jpeg_finish_decompress(&m_cinfo);
        return true;
    }

private:
    QByteArray m_data; // the decompressor reads from it, or from m_source when there is one
    std::unique_ptr<FileSource> m_source;
    jpeg_decompress_struct m_cinfo{};
    ErrorManager m_err;
    bool m_started = false;
    bool m_failed = false;
};

std::unique_ptr<ImageRowReader> JpegDecoder::reducedRowReader(size_t index, size_t minimumSide)
{
    // Gray and CMYK photos go through the whole decode (their conversion needs all of it).
    if (index != 0 || m_info.model != kCGColorSpaceModelRGB)
        return nullptr;
    auto reader = std::make_unique<JpegRowReader>();
    // No side asked: the full size, as createImageAtIndex reads it.
    const unsigned eighths = minimumSide > 0 ? reducedEighths(minimumSide) : 8;
    if (!reader->start(m_data, m_file, eighths, colorSpaceFor(m_info.model, m_info.iccProfile)))
        return nullptr;
    return reader;
}

} // namespace

std::unique_ptr<ImageDecoder> createJpegDecoder() { return std::make_unique<JpegDecoder>(); }

} // namespace platform
