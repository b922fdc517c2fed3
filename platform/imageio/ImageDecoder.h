#pragma once

#include "platform/graphics/CGTypes.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The decoders behind CGImageSource: one per file format, each reading from memory (the JPEG
// decoder may read its scan from an opened file instead; see readPixelsFromFile).
//
// A decoded image keeps the file's own colour model and depth: gray, RGB, CMYK or Lab with
// 8 or 16 bits per component (16-bit components in host byte order) or 32-bit float, alpha
// last and not premultiplied unless the file stores it premultiplied. The colour space is the
// embedded ICC profile when it fits the pixels, else sRGB / gray with sRGB's tone curve /
// generic CMYK / Lab. Lab pixels use the ICC encoding: L 0..max for 0..100, a and b offset by half the range.
//
// Every decoder refuses dimensions beyond CGImage::kMaximumSide / kMaximumPixelCount first,
// then an image larger than the file's data can fill (see storedDataCanFill) before it
// allocates, or, where rows come out as the data is read (a single-scan JPEG), has the memory
// of its rows as they arrive (see GrowingPixels) and fails when the data runs out; installs
// its codec's error handlers so a broken file never aborts the process or reads past its
// buffer; and answers nullptr for anything it cannot decode. Each states the codings it reads
// in one table (codings()) and refuses a file in any other as it opens it, so the tests,
// which hold a damaged file of every coding stated, cover every coding read.
namespace platform {

class OpenedFile;

struct ImageInfo
{
    size_t width = 0;
    size_t height = 0;
    size_t bitsPerComponent = 8;       // "Depth" of the property dictionary
    CGColorSpaceModel model = kCGColorSpaceModelRGB;
    bool hasAlpha = false;
    bool isFloat = false;
    bool isIndexed = false;
    QByteArray iccProfile;
    double dpiWidth = 0;               // 0 when the file does not say
    double dpiHeight = 0;
    int orientation = 0;               // 0 when the container does not say (exiv2 may)
    bool pixelsUpright = false;        // the decoder already turned the pixels (HEIF's own
                                       // rotation): the dictionary then says orientation 1
};

// The rows of one decoded image handed out top to bottom, for a caller that places them
// straight into memory of its own instead of holding the whole decoded image beside it. The
// layout is the decoders' (interleaved, colour components then alpha).
class ImageRowReader
{
public:
    virtual ~ImageRowReader() = default;
    size_t width() const { return m_width; }
    size_t height() const { return m_height; }
    size_t bitsPerComponent() const { return m_bitsPerComponent; }
    size_t components() const { return m_components; } // colour components, then alpha if any
    bool hasAlpha() const { return m_hasAlpha; }
    const CGColorSpaceRef &colorSpace() const { return m_colorSpace; }
    // Decodes the next `count` rows into `rows`, `rowBytes` apart. False, and every later
    // call false, when the data turns out broken or truncated: the rows already handed out
    // are then of no use.
    virtual bool readRows(uint8_t *rows, size_t rowBytes, size_t count) = 0;

protected:
    size_t m_width = 0, m_height = 0, m_bitsPerComponent = 8, m_components = 3;
    bool m_hasAlpha = false;
    CGColorSpaceRef m_colorSpace;
};

class ImageDecoder
{
public:
    virtual ~ImageDecoder() = default;

    // The type identifier of the format ("public.jpeg"); after open() the file's exact type
    // where the decoder reads several ("public.avif", "com.canon.cr3-raw-image").
    virtual QString typeIdentifier() const = 0;
    // Whether the decoder is the one for files of the type (identifiers without case).
    virtual bool handlesType(const QString &identifier) const
    {
        return typeIdentifier().compare(identifier, Qt::CaseInsensitive) == 0;
    }
    // Reads the header of `data`, which outlives the decoder. False when the data is not a
    // readable image of this format, or when an image of it is stored in a coding the decoder
    // does not state among its codings().
    bool open(const QByteArray &data);
    // Every coding the decoder reads: how a file of its format stores the pixels, named
    // "<format>/<coding>" ("EXR/ZIP tiled", "BMP/RLE8", "JPEG/arithmetic"). A file in any other
    // coding is refused by open(), so a coding the decoder reads is one it states, and the
    // tests hold a case of every coding stated.
    virtual std::span<const std::string_view> codings() const = 0;
    // The coding of image `index` of the opened file, as its data says; one not among
    // codings() for a coding the decoder does not state: named when the data names it (the
    // file is then of a format not supported, see noteCodingNotRead), empty when the data
    // does not say (a damaged file).
    virtual std::string_view coding(size_t index) const = 0;
    virtual size_t count() const { return 1; }
    virtual ImageInfo info(size_t index) const = 0;
    // The image at `index`. With `minimumSide` > 0 a decoder that can decode at reduced size
    // cheaply (JPEG DCT scaling, RAW half size) may return a smaller image whose larger side
    // is still at least `minimumSide`; callers scale the rest of the way.
    virtual CGImageRef decode(size_t index, size_t minimumSide = 0) = 0;
    // The image at `index` for editing at reduced size: smaller only by a factor that maps
    // both sides onto whole pixels, so the reduced image covers exactly the full one's extent
    // and a resampler working from it places every edge where the full image has it; its
    // larger side at least `minimumSide`. The full image where no such factor serves, and from
    // decoders that cannot reduce cheaply.
    virtual CGImageRef decodeReduced(size_t index, size_t minimumSide) { return decode(index, 0); }
    // The rows of what decodeReduced(index, minimumSide) gives (decode(index, 0) for a
    // minimumSide of 0), decoded as they are read;
    // nullptr from decoders that cannot hand out rows one by one, and for layouts they leave
    // to decodeReduced. The reader holds what it needs of the data and outlives the decoder.
    virtual std::unique_ptr<ImageRowReader> reducedRowReader(size_t index, size_t minimumSide) { return nullptr; }
    // For a decoder opened on the head of a file only (a JPEG's bytes up to its first scan):
    // decoding then reads the file as it goes, from the start, instead of the data given to
    // open(). False from decoders that need the whole file in memory; the caller then opens
    // another with all of it.
    virtual bool readPixelsFromFile(std::shared_ptr<const OpenedFile> file) { return false; }
    // A thumbnail the file embeds (decoded), or nullptr. The generic EXIF/preview reading
    // of CGImageSource is used for formats that answer nullptr here. With `minimumSide` > 0 a
    // thumbnail stored as a JPEG (a camera's full-size preview, say) may come reduced by DCT
    // scaling, its larger side still at least `minimumSide`.
    virtual CGImageRef embeddedThumbnail(size_t index, size_t minimumSide) { return nullptr; }
    // Entries of the property dictionary only the format knows ("{PNG}", "{GIF}", "{JFIF}"),
    // merged over what the metadata reader found.
    virtual QVariantMap formatProperties(size_t index) const { return {}; }
    // Metadata blocks of containers exiv2 cannot open itself: EXIF as a TIFF structure
    // ("II*\0..." / "MM\0*..."), and the XMP packet.
    virtual QByteArray exifBlock() const { return {}; }
    virtual QByteArray xmpPacket() const { return {}; }

protected:
    // The format's reading of the header, as open() describes it; open() then refuses the
    // file unless every image's coding is stated.
    virtual bool openFormat(const QByteArray &data) = 0;
};

// A decoder for `data` chosen by its content (never by a file name), already opened; nullptr
// when no decoder reads it. The decoder that handles `preferredType` is tried first (a camera
// RAW file is a TIFF file too, but its raw type asks for the RAW decoder).
std::unique_ptr<ImageDecoder> createDecoder(const QByteArray &data, const QString &preferredType = QString());

// One unopened decoder of every format (for tests and the fuzzer, which feed each the same bytes).
std::vector<std::unique_ptr<ImageDecoder>> createAllDecoders();

// ---- helpers shared by the decoders

// True when a width × height image may be allocated. A refusal is noted for the thread (see
// DecodeRefusals).
bool dimensionsAllowed(qint64 width, qint64 height);
// Notes for the thread that memory ran out (see DecodeRefusals): for a codec whose own
// allocation failed, and for pixel memory the system would not give.
void noteOutOfMemory();
// Notes for the thread (see DecodeRefusals) that a file of the decoder's format stores its
// image in a coding the decoder does not read (not among its codings(), or one the library was
// built without): the file is then of a format not supported rather than damaged. `coding`
// names it as coding() would ("TIFF/32-bit signed integer samples"), for the message the user
// sees; the first coding named in a scope is the one kept.
void noteCodingNotRead(std::string_view coding = {});
// Zero-filled pixel memory, or nullptr when it cannot be had (noted for the thread). A
// decoder that writes every byte itself (or fails) asks for it `uncleared`: clearing a large
// buffer that is overwritten at once costs as much as a pass of the decoder.
std::shared_ptr<uint8_t> allocatePixels(size_t bytes, bool uncleared = false);

// Whether `stored` bytes of a file's data can decode to `needed` bytes of pixels when no byte
// gives more than `expansion` bytes (the format's largest expansion: 1 for data stored as it
// is). A decoder asks before it allocates, so a damaged file that promises a large image in a
// few bytes is refused as damaged without the memory ever being asked for.
bool storedDataCanFill(qint64 stored, qint64 expansion, qint64 needed);

// Deflate's largest expansion, for the formats that store their data with it (PNG, TIFF,
// OpenEXR): a 258-byte match in two bits.
constexpr qint64 kDeflateExpansion = 1032;

// In formats whose data may leave pixels blank (the rows a run-length BMP skips, a WebP
// animation's canvas), an image this small is read whatever its data holds; a larger one needs
// data that can fill it. A GIF screen this small is its image whatever its frames cover (a
// larger one far larger than its frames gives way to them). An arithmetic-coded JPEG may make
// up changing rows past the end of its data for this many pixels before its data counts as run
// out.
constexpr qint64 kBlankPixelAllowance = qint64(1) << 22;

// Pixels a byte of data can stand for in codecs where a pixel may cost next to nothing and whose
// libraries allocate the whole image before they read its data (a JPEG 2000 tile, HEIF and
// AVIF): a flat picture of 48 megapixels takes a few hundred bytes (up to 160000 pixels a
// byte); photographs take a byte for every few pixels. A larger image over less data is refused
// as damaged. Lossless WebP and JPEG XL are not held to it: a flat picture there may cost less
// still, and their libraries commit the reserved memory only as rows are written.
constexpr qint64 kFlatPixelsPerByte = qint64(1) << 18;

// Pixel memory for `rows` rows of `rowBytes` that a decoder fills from the top, row after row:
// reserved at first only for the rows `firstBytes` can hold (what the file's data can fill by
// the format's usual expansion), and grown as rows really arrive beyond them. Its pages are
// taken from the system a few megabytes ahead of the rows reached, never all at once, so a
// damaged file whose data runs out costs no more memory than the rows it delivered, while a
// valid one that compresses beyond the usual expansion still decodes. The memory is not
// cleared.
class GrowingPixels
{
public:
    GrowingPixels(size_t rowBytes, size_t rows, size_t firstBytes);
    // The memory of rows [0, end), grown when needed (the rows written before are kept; the
    // address may change); nullptr when the memory cannot be had (noted for the thread).
    uint8_t *reach(size_t end);
    // The memory of every row, as allocatePixels gives it; nullptr when it cannot be had.
    std::shared_ptr<uint8_t> take();

private:
    size_t m_rowBytes, m_rows, m_capacity = 0; // m_capacity in rows
    size_t m_mapped = 0;                       // bytes from the start whose pages are mapped
    std::shared_ptr<uint8_t> m_pixels;
};

// What the decoders refused on this thread since the object was made: decoders answer false
// or nullptr alike for broken data, for an image over the size limits and for one there is no
// memory for; this tells the cases apart for the message a user sees. Scopes may nest.
class DecodeRefusals
{
public:
    DecodeRefusals();
    ~DecodeRefusals();
    DecodeRefusals(const DecodeRefusals &) = delete;
    DecodeRefusals &operator=(const DecodeRefusals &) = delete;

    bool tooLarge() const;
    bool outOfMemory() const;
    // A file of a format read whose image is stored in a coding that is not (see
    // noteCodingNotRead), and that coding's name (empty when the decoder did not name it).
    bool codingNotRead() const;
    std::string codingNotReadName() const;

private:
    unsigned m_savedFlags;
    std::string m_savedCoding;
};

// Whether `data` begins like a file of a format the decoders read (JPEG, PNG, GIF, BMP, WebP,
// HEIF/AVIF, JPEG 2000, OpenEXR, JPEG XL, TIFF and the TIFF-like RAW formats, PNM, ICO, SGI):
// content that no decoder opens is then damaged rather than of an unknown format.
bool hasImageSignature(const QByteArray &data);
// The colour space for decoded pixels: the ICC profile when it parses and matches `model`,
// else the default space of the model.
CGColorSpaceRef colorSpaceFor(CGColorSpaceModel model, const QByteArray &iccProfile);
// Says in the log, as colorSpaceFor does, that an image's embedded profile is set aside: for a
// decoder whose library drops a profile it finds damaged before colorSpaceFor could see it.
void noteUnusableProfile();
// Makes the image over freshly decoded pixels in the decoders' layout (interleaved,
// `components` colour components + optional alpha last).
CGImageRef makeDecodedImage(size_t width, size_t height, size_t bitsPerComponent, bool isFloat, bool hasAlpha,
                            bool premultiplied, size_t bytesPerRow, const CGColorSpaceRef &space,
                            std::shared_ptr<uint8_t> pixels);

} // namespace platform
