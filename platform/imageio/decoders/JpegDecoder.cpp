#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/decoders/Decoders.h"

#include "platform/core/MCFileReading.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// jpeglib.h first: its configuration decides which of jerror.h's codes exist.
#include <jpeglib.h>
#include <jerror.h>

namespace platform {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: we jump back to
// the decoder. Data that runs out before the image does is only a warning to libjpeg, which
// makes up the blocks it lacks (gray, or what its decoder reads from zeros): a file whose
// blocks were made up is a failure, so a truncated file never passes for a good one and the
// memory of its image is never asked for beyond the rows its data delivered. What counts is
// what the decoder did, not that libjpeg warned: a Huffman-coded file that only lacks its end
// marker (a camera switched off as it saved), or a file whose restart marker is misnumbered
// where libjpeg loses no interval by it, holds every block. (An arithmetic-coded file that
// lacks its end marker is another matter: see blocksMadeUp.)
struct ErrorManager
{
    jpeg_error_mgr base;
    jmp_buf jump;
    bool madeUp = false;    // the entropy decoder made up blocks its data did not hold
    bool fileEnded = false; // the file ended before its end marker
};

void errorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:     // a Huffman decoder needed bits past its segment's data: the
                              // segment's remaining blocks are made up
    case JWRN_ARITH_BAD_CODE: // the arithmetic decoder gives up on the rest of its scan
        err->madeUp = true;
        break;
    case JWRN_JPEG_EOF: // the file ends before its end marker: whether blocks were lost by it
                        // is told by the decoder (see blocksMadeUp)
        err->fileEnded = true;
        break;
    default: // extraneous bytes, a restart marker out of sequence (see resyncToRestart) and
             // the like leave the blocks whole
        break;
    }
}

// libjpeg's resynchronisation when a restart marker is not the one expected. One it drops and
// decodes on after (a misnumbered marker) costs no block; one it leaves unread makes the
// entropy decoder take the interval ahead as empty, its blocks made up (an arithmetic decoder
// then says nothing of it).
boolean resyncToRestart(j_decompress_ptr cinfo, int desired)
{
    const boolean resumed = jpeg_resync_to_restart(cinfo, desired);
    if (cinfo->unread_marker != 0)
        reinterpret_cast<ErrorManager *>(cinfo->err)->madeUp = true;
    return resumed;
}

// Whether the scans of a progressive image gave every coefficient of every component its last
// bit, as a file written whole does: one cut between scans has not.
bool everyCoefficientComplete(const jpeg_decompress_struct &cinfo)
{
    if (!cinfo.progressive_mode || !cinfo.coef_bits)
        return false;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits[c][k] != 0)
                return false;
    return true;
}

// Whether the decoder made up blocks that the file's data did not hold, as far as it has read:
// a Huffman decoder that ran out of bits or an interval left empty (flagged as they happen);
// for a multi-scan image whose file ended before its end marker, scans missing; for an
// arithmetic-coded image, any block decoded after the file ended. An arithmetic decoder reads
// zeros past its data, as its coding intends (the encoder leaves out the zero bytes its data
// ends with, and the decoder reads a few bytes ahead of the block it decodes), so where the
// file ends inside the data, bytes cut off read as zeros too: the blocks they held decode as
// something else, without a word. Past a marker that ends the data, the zeros are the data's;
// past the end of the file, they may be bytes lost. A file that lacks only its end marker
// cannot be told from one cut a few bytes short once its decoder reads past the file's end
// (and so does an arithmetic-coded progressive file's last scan): both are taken as cut.
bool blocksMadeUp(const jpeg_decompress_struct &cinfo, const ErrorManager &err)
{
    if (err.madeUp)
        return true;
    if (!err.fileEnded)
        return false;
    if (cinfo.arith_code)
        return true;
    return jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo)) && !everyCoefficientComplete(cinfo);
}

void outputMessage(j_common_ptr) {}

// How far a JPEG's bytes expand with Huffman coding at most: every 8 × 8 block of a scan costs
// at least a bit (its DC difference), and a luma block stands for at most 64 pixels of three
// output bytes. The pixel memory first reserved covers the rows this much can fill; a file
// that compresses further (arithmetic coding spends far less than a bit on a block that
// repeats its neighbour) gets the rest as its rows arrive.
constexpr qint64 kHuffmanExpansion = 64 * 3 * 8;
// The same for the whole-image coefficient buffer of a progressive or multi-scan image (64
// two-byte coefficients a block), which libjpeg allocates before it reads the scans, beside a
// margin for its other buffers. The only bound by data: the rows of such an image come out of
// the buffer only once every scan has been read into it.
constexpr qint64 kCoefficientExpansion = 64 * 2 * 8;
constexpr qint64 kCoefficientMargin = qint64(16) << 20;
// What the bound never goes below: the coefficients of a 24-megapixel colour photo with its
// colour halved both ways (1.5 blocks of 64 two-byte coefficients for every 64 pixels, 72 MB).
// An image that needs no more is read however well it compresses (a flat progressive picture
// of 6 megapixels takes a few hundred bytes); a damaged one then costs no more than a photo.
constexpr qint64 kCoefficientFloor = qint64(24000000) / 64 * 3 / 2 * 64 * 2;

// Tells when a single-scan decode goes on past the end of its data, row by row as they come.
// Its entropy decoder reads ahead to the marker that ends the scan; past it, a Huffman decoder
// that needs more bits says so (JWRN_HIT_MARKER), while an arithmetic decoder reads zeros, as
// its coding intends: the encoder leaves out the zero bytes that end its data, and a flat
// picture of 24 megapixels takes a few bytes of them before its first row is out. Those zeros
// decode to the picture the data predicts, which for a valid file is its neighbour repeated
// (a flat picture, or the few blocks left to decode from the bytes already read); a scan whose
// data really ended early (a cut or damaged file, sides patched larger) goes on making up rows
// that change from nothing. Rows that change after the end of the data are allowed for as
// many pixels of the full image as kBlankPixelAllowance: past that, the data ran out.
class RowsPastTheData
{
public:
    // After jpeg_start_decompress. Multi-scan images have read every scan by then: their rows
    // tell nothing of where the data ended.
    explicit RowsPastTheData(const jpeg_decompress_struct &cinfo)
        : m_watching(!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo))),
          m_pixelsPerRow(qint64(cinfo.image_width) *
                         ((qint64(cinfo.image_height) + cinfo.output_height - 1) / std::max<JDIMENSION>(cinfo.output_height, 1)))
    {
    }

    // Takes the row just read; false once the rows made up past the data are beyond the allowance.
    bool take(const jpeg_decompress_struct &cinfo, const uint8_t *row, size_t rowBytes)
    {
        if (!m_watching)
            return true;
        if (m_last.empty()) {
            // A restart marker ends an interval, not the scan.
            const int marker = cinfo.unread_marker;
            if (marker == 0 || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7))
                return true;
            m_last.assign(row, row + rowBytes);
            return true;
        }
        if (std::memcmp(m_last.data(), row, rowBytes) == 0)
            return true;
        std::memcpy(m_last.data(), row, rowBytes);
        m_madeUp += m_pixelsPerRow;
        return m_madeUp <= kBlankPixelAllowance;
    }

private:
    bool m_watching;
    qint64 m_pixelsPerRow; // pixels of the full image an output row stands for
    qint64 m_madeUp = 0;
    std::vector<uint8_t> m_last; // the last row read past the end of the data
};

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
        m_base.resync_to_restart = resyncToRestart;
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
        std::optional<RowsPastTheData> pastTheData;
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
        // The memory of the rows is had as they are decoded, so a file whose data runs out
        // costs no more than the rows it delivered; every row is written, or the decode
        // fails: no need to clear it.
        const qint64 stored = std::min<qint64>(storedBytes(), qint64(1) << 40);
        rows.emplace(rowBytes, height, size_t(stored * kHuffmanExpansion));
        pastTheData.emplace(cinfo);
        // A multi-scan image has read its scans by now.
        bool ranOut = blocksMadeUp(cinfo, err);
        while (!ranOut && cinfo.output_scanline < cinfo.output_height) {
            const size_t y = cinfo.output_scanline;
            uint8_t *base = rows->reach(y + 1);
            if (!base) {
                jpeg_destroy_decompress(&cinfo);
                return nullptr;
            }
            JSAMPROW row = base + y * rowBytes;
            jpeg_read_scanlines(&cinfo, &row, 1);
            ranOut = blocksMadeUp(cinfo, err) || !pastTheData->take(cinfo, row, rowBytes);
        }
        // Adobe's CMYK JPEGs store inverted ink values.
        const bool invert = model == kCGColorSpaceModelCMYK && cinfo.saw_Adobe_marker;
        if (!ranOut)
            jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        if (ranOut)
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
        cinfo.image_width = cinfo.image_height = 0;
        if (setjmp(err.jump)) {
            // The size is judged before the data, whatever the coding: a frame header read
            // before libjpeg gave up (beyond its own largest side, say) that names an image
            // beyond the limits makes the file too large rather than damaged.
            if (cinfo.image_width > 0 && cinfo.image_height > 0)
                dimensionsAllowed(cinfo.image_width, cinfo.image_height);
            // A frame of a process libjpeg does not decode (lossless, hierarchical) or of
            // samples of other than 8 bits is of a coding not read, not damaged.
            if (err.base.msg_code == JERR_SOF_UNSUPPORTED) {
                // The frame's marker: SOF3 and SOF11 are lossless, the others hierarchical.
                const int marker = err.base.msg_parm.i[0];
                noteCodingNotRead(marker == 0xc3 || marker == 0xcb ? "JPEG/lossless" : "JPEG/hierarchical");
            } else if (err.base.msg_code == JERR_BAD_PRECISION) {
                noteCodingNotRead("JPEG/" + std::to_string(err.base.msg_parm.i[0]) + "-bit samples");
            }
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        jpeg_create_decompress(&cinfo);
        // The whole-image buffers of a multi-scan image no larger than the file can fill; past
        // that libjpeg reports a failure (it keeps nothing on disk).
        const qint64 stored = std::min<qint64>(source ? source->size() : data.size(), qint64(1) << 40);
        cinfo.mem->max_memory_to_use =
            long(std::max(stored * kCoefficientExpansion, kCoefficientFloor) + kCoefficientMargin);
        if (source)
            source->install(cinfo);
        else {
            jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<unsigned long>(data.size()));
            cinfo.src->resync_to_restart = resyncToRestart;
        }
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
        m_pastTheData.emplace(m_cinfo);
        // The caller allocates for every row before it reads any: a file that compresses
        // beyond the usual expansion is left to the whole decode, which has the memory of its
        // rows as they come. A multi-scan image has read its scans by now.
        const qint64 stored = m_source ? m_source->size() : m_data.size();
        return m_components == 3 && !blocksMadeUp(m_cinfo, m_err) &&
               storedDataCanFill(stored, kHuffmanExpansion, qint64(m_width) * qint64(m_height) * 3);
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
        // Data that runs out leaves no more rows: those libjpeg would make up are not handed out.
        for (size_t k = 0; k < count; ++k) {
            JSAMPROW row = rows + k * rowBytes;
            jpeg_read_scanlines(&m_cinfo, &row, 1);
            if (blocksMadeUp(m_cinfo, m_err) || !m_pastTheData->take(m_cinfo, row, m_width * m_components)) {
                m_failed = true;
                return false;
            }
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
    std::optional<RowsPastTheData> m_pastTheData;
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
