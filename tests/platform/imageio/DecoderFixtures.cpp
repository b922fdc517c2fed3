/*
 * Builds test inputs for the image decoders and measures how the decoders treat them. Some
 * fixtures are written with real encoders (libheif, openjpeg, libtiff, libjpeg, libjxl); others
 * are laid out byte by byte (ICO, HEIF grids and overlays, JP2 boxes, TIFF and DNG directories) or
 * made by patching a small generated file so that its header claims far larger sides.
 * decodeEverything runs every platform decoder and the CGImageSource path over one input and
 * reports whether any image came out and the largest allocation seen. printedOnStandardError
 * captures what a call prints on standard error.
 */
#include "tests/platform/imageio/DecoderFixtures.h"

#include "tests/platform/imageio/ImageFixtures.h"
#include "tests/platform/imageio/LargestAllocation.h"

#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"

#include <QTemporaryFile>
#include <QtEndian>

#include <jxl/encode.h>
#include <libheif/heif.h>

#include <cstdio> // before jpeglib.h, which uses FILE
#include <jpeglib.h>
#include <openjpeg.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <unistd.h>

namespace decoderfixtures {

namespace {

// openjpeg's output into memory.
struct OutStream
{
    // Growable output buffer; `at` is the write position that the seek and skip callbacks move, so
    // a write after a backwards seek overwrites earlier bytes in place.
    QByteArray bytes;
    qsizetype at = 0;
};

// Writes at the current position and grows the buffer when the write runs past its end; the whole
// length is always reported as written.
OPJ_SIZE_T writeOut(void *buffer, OPJ_SIZE_T length, void *user)
{
    auto *out = static_cast<OutStream *>(user);
    if (out->at + qsizetype(length) > out->bytes.size())
        out->bytes.resize(out->at + qsizetype(length));
    std::memcpy(out->bytes.data() + out->at, buffer, length);
    out->at += qsizetype(length);
    return length;
}

// Moves the position by `count` and extends the buffer when the skip lands past its end, so a
// following write has room.
OPJ_OFF_T skipOut(OPJ_OFF_T count, void *user)
{
    auto *out = static_cast<OutStream *>(user);
    out->at += qsizetype(count);
    if (out->at > out->bytes.size())
        out->bytes.resize(out->at);
    return count;
}

// Only moves the position; the buffer is not grown here, and a later writeOut grows it if needed.
OPJ_BOOL seekOut(OPJ_OFF_T position, void *user)
{
    static_cast<OutStream *>(user)->at = qsizetype(position);
    return OPJ_TRUE;
}

} // namespace

// Counts as a success if any decoder, or the CGImageSource path, produces an image. The peak
// allocation is measured from the reset below across every decoder.
Outcome decodeEverything(const QByteArray &file)
{
    // A private copy, so a decoder reading past the end meets the sanitizer's red zone.
    const QByteArray data(file.constData(), file.size());
    Outcome outcome;
    // Reset before any decoder runs, so `largest` covers this input only.
    largestallocation::reset();
    for (auto &decoder : platform::createAllDecoders()) {
        // Decoders that reject the data are skipped; each one that opens it decodes at most the
        // first four images.
        if (!decoder->open(data))
            continue;
        for (size_t i = 0; i < std::min<size_t>(decoder->count(), 4); ++i) {
            // Tries a full decode and then one reduced to 32. Once anyImage is true, the ||
            // short-circuits and decode is not called again; the row reader and thumbnail steps
            // below still run.
            outcome.anyImage = outcome.anyImage || decoder->decode(i, 0) || decoder->decode(i, 32);
            if (auto rows = decoder->reducedRowReader(i, 32)) {
                // Holds one row: width × components × bytes per component, for example 32 × 3 × 1
                // = 96 bytes.
                std::vector<uint8_t> row(rows->width() * rows->components() * (rows->bitsPerComponent() / 8));
                // Reads row by row and stops at the first failed read; only the work done matters
                // here, not the pixels.
                for (size_t y = 0; y < rows->height() && rows->readRows(row.data(), row.size(), 1); ++y) {
                }
            }
            decoder->embeddedThumbnail(i, 0);
        }
    }
    const CGImageSourceRef source = CGImageSource::createWithData(data);
    // Skipped when an image was already decoded, because of the same short-circuit as above.
    outcome.anyImage = outcome.anyImage || source->createImageAtIndex(0);
    // Asks for a thumbnail built from the image itself, at most 64 pixels on a side; the result is
    // not used.
    source->createThumbnailAtIndex(0, {{kCGImageSourceCreateThumbnailFromImageAlways, true},
                                       {kCGImageSourceThumbnailMaxPixelSize, 64}});
    // The peak allocation across every decoder and both CGImageSource calls.
    outcome.largest = largestallocation::largest();
    return outcome;
}

void putLE16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void putLE32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void putBE16(QByteArray &b, qsizetype at, quint16 v) { qToBigEndian(v, b.data() + at); }
void putBE32(QByteArray &b, qsizetype at, quint32 v) { qToBigEndian(v, b.data() + at); }

QByteArray filler(qsizetype size, char byte) { return QByteArray(size, byte); }

// Wraps `image` as the only image of an icon: a 6-byte header, one 16-byte directory entry, then
// the image.
QByteArray icon(const QByteArray &image)
{
    QByteArray ico("\0\0\1\0\1\0", 6);
    QByteArray entry(16, '\0');
    // One plane and 32 bits per pixel.
    putLE16(entry, 4, 1);
    putLE16(entry, 6, 32);
    putLE32(entry, 8, quint32(image.size()));
    // The image starts at 22 = 6 header bytes + 16 entry bytes.
    putLE32(entry, 12, 22);
    return ico + entry + image;
}

QByteArray quickTake()
{
    // A 2048-byte file: the four-byte tag followed by zeros.
    QByteArray file = QByteArray("qktk", 4) + QByteArray(2044, '\0');
    // Two big-endian 16-bit values at fixed offsets. The rest of the file stays zero.
    putBE16(file, 544, 20000);
    putBE16(file, 546, 21000);
    return file;
}

// Makes a fixture with `fixtures::make`, reads it, and applies `patch`. The result is empty when
// the file is empty or the patch reports failure, so callers can test for isEmpty.
QByteArray patched(const QString &folder, const char *name, const QStringList &arguments,
                   const std::function<bool(QByteArray &)> &patch)
{
    const QString path = fixtures::make(folder, QString::fromLatin1(name), arguments);
    QByteArray bytes = fixtures::read(path);
    return !bytes.isEmpty() && patch(bytes) ? bytes : QByteArray();
}

// Tries the baseline, progressive and two arithmetic start-of-frame markers in that list order,
// not in file order, and patches only the first one found. After the marker come the 2-byte length
// and the 1-byte precision, so height is at +5 and width is at +7.
bool raiseJpegSidesTo(QByteArray &jpeg, quint16 side)
{
    for (const char *marker : {"\xff\xc0", "\xff\xc2", "\xff\xc9", "\xff\xca"}) {
        const qsizetype at = jpeg.indexOf(QByteArray(marker, 2));
        // Requires a position above 0; a match at offset 0 is not taken.
        if (at > 0) {
            putBE16(jpeg, at + 5, side);
            putBE16(jpeg, at + 7, side);
            return true;
        }
    }
    return false;
}

bool raiseJpegSides(QByteArray &jpeg) { return raiseJpegSidesTo(jpeg, 20000); }

// Patches the codestream's SIZ segment: image width and height at +6 and +10, tile width and
// height at +22 and +26. The tile therefore grows with the image and stays a single tile.
bool raiseJ2kSidesTo(QByteArray &j2k, quint32 side)
{
    const qsizetype at = j2k.indexOf(QByteArray("\xff\x51", 2));
    if (at < 0)
        return false;
    for (qsizetype field : {6, 10, 22, 26})
        putBE32(j2k, at + field, side);
    return true;
}

bool raiseJ2kSides(QByteArray &j2k) { return raiseJ2kSidesTo(j2k, 20000); }

bool raiseHeifSidesTo(QByteArray &heif, quint32 side)
{
    bool any = false;
    // Patches every `ispe` box, not just the first. Each search resumes 4 bytes after the last
    // match. Width is at +8 and height at +12, past the version and flags word.
    for (qsizetype at = heif.indexOf("ispe"); at > 0; at = heif.indexOf("ispe", at + 4)) {
        putBE32(heif, at + 8, side);
        putBE32(heif, at + 12, side);
        any = true;
    }
    return any;
}

bool raiseHeifSides(QByteArray &heif) { return raiseHeifSidesTo(heif, 20000); }

namespace {

// A box of `type` around `body`; a full box when `version` is not negative.
QByteArray box(const char *type, const QByteArray &body, int version = -1, quint32 flags = 0)
{
    // Example: a full box around a 2-byte body has size 8 + 4 + 2 = 14.
    QByteArray b(8, '\0');
    putBE32(b, 0, quint32(8 + (version >= 0 ? 4 : 0) + body.size()));
    // Puts the type into the four placeholder bytes; types are expected to be exactly four
    // characters.
    b.replace(4, 4, type);
    if (version >= 0) {
        QByteArray head(4, '\0');
        // Version in the top byte, then 24 bits of flags.
        putBE32(head, 0, quint32(version) << 24 | flags);
        b += head;
    }
    return b + body;
}

QByteArray be16(quint32 v)
{
    QByteArray b(2, '\0');
    putBE16(b, 0, quint16(v));
    return b;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    putBE32(b, 0, v);
    return b;
}

// libheif writer callback: appends every chunk to the QByteArray passed as user data and never
// reports an error.
heif_error appendToBytes(heif_context *, const void *data, size_t size, void *user)
{
    static_cast<QByteArray *>(user)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

} // namespace

// Encodes one `side` × `side` HEVC image whose channel c at (x, y) comes from `value`. Any failure
// yields an empty array, and the handles are released either way.
QByteArray heifOfTile(int side, const std::function<int(int x, int y, int c)> &value, int bits, const QByteArray &icc)
{
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *image = nullptr;
    heif_image_handle *handle = nullptr;
    QByteArray file;
    // Above 8 bits, each channel takes two bytes, low byte first, so a pixel takes 6 bytes instead
    // of 3.
    const bool wide = bits > 8;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
        heif_image_create(side, side, heif_colorspace_RGB,
                          wide ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &image)
                .code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, side, side, bits).code == heif_error_Ok) {
        int stride = 0;
        // The library chooses the row stride, so rows are addressed with `stride` and not with
        // side × bytes per pixel.
        uint8_t *pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                for (int c = 0; c < 3; ++c) {
                    // `value` is called in y, x, channel order, which keeps a stateful generator
                    // deterministic.
                    const int v = value(x, y, c);
                    if (wide) {
                        pixels[y * stride + x * 6 + c * 2] = uint8_t(v);
                        pixels[y * stride + x * 6 + c * 2 + 1] = uint8_t(v >> 8);
                    } else {
                        pixels[y * stride + x * 3 + c] = uint8_t(v);
                    }
                }
        // An ICC profile is attached only when one is given.
        if (!icc.isEmpty())
            heif_image_set_raw_color_profile(image, "prof", icc.constData(), size_t(icc.size()));
        heif_encoder_set_lossy_quality(encoder, 90);
        heif_writer writer{1, appendToBytes};
        // Encoding and then writing both have to succeed; otherwise any partial output is dropped.
        if (heif_context_encode_image(context, image, encoder, nullptr, &handle).code != heif_error_Ok ||
            heif_context_write(context, &writer, &file).code != heif_error_Ok)
            file.clear();
    }
    // Released in reverse order of creation, and only what was created.
    if (handle)
        heif_image_handle_release(handle);
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return file;
}

namespace {

// The parts of a file of one coded image that a grid or an overlay of it is built from: its
// decoder configuration and sides (whole boxes), and its coded picture (the whole of its data box).
struct HeifTileParts
{
    QByteArray hvcC;
    QByteArray ispe;
    QByteArray coded;
};

std::optional<HeifTileParts> heifTileParts(const QByteArray &tile)
{
    // Takes the first occurrence of each type and steps back 4 bytes to the box's size field. A
    // missing type gives -5, which the check below rejects.
    const qsizetype config = tile.indexOf("hvcC") - 4, sides = tile.indexOf("ispe") - 4,
                    data = tile.indexOf("mdat") - 4;
    if (config < 0 || sides < 0 || data < 0)
        return std::nullopt;
    // hvcC and ispe are copied whole using their 32-bit sizes. For mdat, only the payload after
    // its 8-byte header is kept.
    return HeifTileParts{tile.mid(config, qFromBigEndian<quint32>(tile.constData() + config)),
                         tile.mid(sides, qFromBigEndian<quint32>(tile.constData() + sides)),
                         tile.mid(data + 8, qFromBigEndian<quint32>(tile.constData() + data) - 8)};
}

} // namespace

namespace {

// A HEIF file whose primary image is derived (`derived`: "grid" or "iovl", described by
// `description` in the item data box) from `count` items that each hold the coded tile, hidden
// or not. The derived image's own properties are its sides (`sides`) and then `display` (what the
// container does for display, each essential: a rotation, a mirroring, a clean aperture).
QByteArray heifDerived(const HeifTileParts &parts, const char *derived, quint32 count, bool hidden,
                       const QByteArray &description, const QByteArray &sides, const QList<QByteArray> &display)
{
    // Items 1 to count all point at the same coded data. The ipco boxes are numbered 1 hvcC, 2
    // ispe, 3 `sides`, then the display properties from 4 on.
    const auto &[hvcC, ispe, coded] = parts;
    const quint32 item = count + 1; // items 1 to count, then the derived image
    // The derived item's association list starts with property 3, its sides, which is not
    // essential.
    QByteArray displayed, properties = QByteArray(1, char(3));
    for (const QByteArray &property : display) {
        displayed += property;
        // Marks each display property essential, with an index taken from the list length before
        // appending: the first gets 0x80 | 4, the second 0x80 | 5.
        properties += char(0x80 | (3 + properties.size()));
    }
    // Builds the meta box for a given file offset of the coded data. Every offset and length field
    // is a fixed 32 bits, so the box's size does not depend on `codedAt`.
    const auto meta = [&](quint32 codedAt) {
        QByteArray infos = be16(item);
        QByteArray references = be16(item) + be16(count);
        QByteArray locations = QByteArray("\x44\x00", 2) + be16(item); // 32-bit offsets and lengths
        QByteArray associations = be32(item);
        for (quint32 id = 1; id <= count; ++id) {
            // infe version 2: item id, protection index 0, item type, empty name. Flag 1 hides a
            // tile when `hidden`.
            infos += box("infe", be16(id) + be16(0) + "hvc1" + QByteArray(1, '\0'), 2, hidden ? 1 : 0);
            references += be16(id);
            // Construction method 0: a file offset. One extent at `codedAt` covering the coded
            // picture.
            locations += be16(id) + be16(0) + be16(0) + be16(1) + be32(codedAt) + be32(quint32(coded.size()));
            // Each tile is associated with two properties, the decoder configuration (essential)
            // and its sides.
            associations += be16(id) + char(2) + char(0x81) + char(2); // the configuration, essential; the sides
        }
        infos += box("infe", be16(item) + be16(0) + derived + QByteArray(1, '\0'), 2);
        // Construction method 1: the description is read from idat at offset 0.
        locations += be16(item) + be16(1) + be16(0) + be16(1) + be32(0) + be32(quint32(description.size()));
        associations += be16(item) + char(properties.size()) + properties;
        return box("meta",
                   box("hdlr", be32(0) + "pict" + QByteArray(13, '\0'), 0) + box("pitm", be16(item), 0) +
                       box("iinf", infos, 0) + box("iref", box("dimg", references), 0) + box("iloc", locations, 1) +
                       box("idat", description) +
                       box("iprp", box("ipco", hvcC + ispe + sides + displayed) + box("ipma", associations, 0)),
                   0);
    };
    // Major brand heic, minor version 0, compatible brands mif1 and heic.
    const QByteArray type = box("ftyp", QByteArray("heic") + be32(0) + "mif1heic");
    // Measured with a dummy offset first. The coded data sits after ftyp, meta and mdat's 8-byte
    // header.
    const quint32 codedAt = quint32(type.size() + meta(0).size() + 8);
    return type + meta(codedAt) + box("mdat", coded);
}

} // namespace

// A grid of rows × columns copies of `tile`, with output sides width × height and an optional
// rotation. Returns empty when `tile` lacks any of the three needed boxes.
QByteArray heifGrid(const QByteArray &tile, int rows, int columns, quint32 width, quint32 height, int quarterTurns)
{
    const std::optional<HeifTileParts> parts = heifTileParts(tile);
    if (!parts)
        return {};
    // The grid's description, kept in the item data box as cameras keep it: 32-bit sides when
    // 16 bits do not hold them. The grid turns anticlockwise where it has a rotation.
    const bool wide = width > 0xffff || height > 0xffff;
    // Version 0, flags, then rows and columns stored minus one.
    const QByteArray description = QByteArray(1, '\0') + char(wide ? 1 : 0) + char(rows - 1) + char(columns - 1) +
                                   (wide ? be32(width) + be32(height) : be16(width) + be16(height));
    QList<QByteArray> display;
    // Only a turn that is not a whole multiple of four adds an irot property, so 4 turns adds
    // nothing.
    if (quarterTurns % 4)
        display << box("irot", QByteArray(1, char(quarterTurns % 4)));
    // All tiles are hidden. The ispe uses 32-bit fields whatever the description's width.
    return heifDerived(*parts, "grid", quint32(rows * columns), true, description,
                       box("ispe", be32(width) + be32(height), 0), display);
}

QByteArray heifOverlay(const QByteArray &tile, const HeifOverlay &overlay)
{
    const std::optional<HeifTileParts> parts = heifTileParts(tile);
    if (!parts)
        return {};
    // The canvas's description in the item data box: version 0, flags (bit 0: 32-bit fields),
    // the fill colour, the canvas's sides, then each image's place.
    const bool wide = overlay.width > 0xffff || overlay.height > 0xffff ||
                      std::any_of(overlay.places.begin(), overlay.places.end(), [](const std::pair<qint32, qint32> &p) {
                          return p.first < -0x8000 || p.first > 0x7fff || p.second < -0x8000 || p.second > 0x7fff;
                      });
    // 16-bit fields keep only the low 16 bits, so -1 is written as 0xffff.
    const auto field = [wide](qint64 v) { return wide ? be32(quint32(v)) : be16(quint32(v) & 0xffff); };
    QByteArray description = QByteArray(1, '\0') + char(wide ? 1 : 0);
    // Each fill component takes 16 bits.
    for (const quint16 component : overlay.fill)
        description += be16(component);
    description += field(overlay.width) + field(overlay.height);
    for (const auto &[left, top] : overlay.places)
        description += field(left) + field(top);
    // The canvas's sides, then in this order: its rotation (anticlockwise), its mirroring, its
    // clean aperture (the whole canvas).
    const QByteArray sides = box("ispe",
                                 be32(overlay.extentWidth ? overlay.extentWidth : overlay.width) +
                                     be32(overlay.extentHeight ? overlay.extentHeight : overlay.height),
                                 0);
    QList<QByteArray> display;
    if (const int turns = overlay.quarterTurns % 4)
        display << box("irot", QByteArray(1, char(turns)));
    if (overlay.mirrorAxis >= 0)
        display << box("imir", QByteArray(1, char(overlay.mirrorAxis)));
    // A clean aperture with width/1, height/1 and both offsets 0/1, which covers the whole canvas.
    if (overlay.cropped)
        display << box("clap", be32(overlay.width) + be32(1) + be32(overlay.height) + be32(1) + be32(0) + be32(1) + be32(0) +
                                   be32(1));
    return heifDerived(*parts, "iovl", quint32(overlay.places.size()), overlay.hidden, description, sides, display);
}

// Encodes `picture` with openjpeg, as a raw codestream or inside a JP2 file. Any failure in
// creation, setup or encoding yields an empty array.
QByteArray jpeg2000(const Jpeg2000Picture &picture)
{
    std::vector<opj_image_cmptparm_t> parameters(size_t(picture.components));
    for (size_t c = 0; c < parameters.size(); ++c) {
        opj_image_cmptparm_t &p = parameters[c];
        p = {};
        // By default, component 0 is full size and every other component uses `subsampling`;
        // entries in `sampling` override this per component.
        p.dx = p.dy = OPJ_UINT32(c == 0 ? 1 : picture.subsampling);
        if (c < picture.sampling.size()) {
            p.dx = OPJ_UINT32(picture.sampling[c].first);
            p.dy = OPJ_UINT32(picture.sampling[c].second);
        }
        // Rounds up: width 33 with dx 2 gives 17 columns.
        p.w = OPJ_UINT32((picture.width + int(p.dx) - 1) / int(p.dx));
        p.h = OPJ_UINT32((picture.height + int(p.dy) - 1) / int(p.dy));
        p.prec = OPJ_UINT32(picture.precision);
    }
    std::unique_ptr<opj_image_t, void (*)(opj_image_t *)> image(
        opj_image_create(OPJ_UINT32(picture.components), parameters.data(),
                         picture.ycc               ? OPJ_CLRSPC_SYCC
                         : picture.components >= 3 ? OPJ_CLRSPC_SRGB
                                                   : OPJ_CLRSPC_GRAY),
        opj_image_destroy);
    if (!image)
        return {};
    image->x1 = OPJ_UINT32(picture.width);
    image->y1 = OPJ_UINT32(picture.height);
    // With 2 or 4 components, the last one is marked as alpha.
    if (picture.components == 2 || picture.components == 4)
        image->comps[picture.components - 1].alpha = 1;
    for (int c = 0; c < picture.components; ++c) {
        const int w = int(image->comps[c].w), h = int(image->comps[c].h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->comps[c].data[y * w + x] = picture.value(x, y, c);
    }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = picture.layers;
    for (int layer = 0; layer < picture.layers; ++layer) // each layer twice the rate of the one before
        settings.tcp_rates[layer] = float(layer + 1 < picture.layers ? 10 << (picture.layers - 2 - layer) : 0);
    settings.cp_disto_alloc = 1;
    const bool alike = std::all_of(image->comps, image->comps + picture.components,
                                   [](const opj_image_comp_t &c) { return c.dx == 1 && c.dy == 1; });
    // The colour transform is applied only to three or more unsubsampled components not already in
    // YCC.
    settings.tcp_mct = picture.components >= 3 && alike && !picture.ycc ? 1 : 0;
    if (picture.resolutions > 0)
        settings.numresolution = picture.resolutions;
    if (picture.partsBy != 0) {
        settings.tp_on = 1;
        settings.tp_flag = picture.partsBy;
    }
    if (picture.tile > 0) {
        settings.tile_size_on = OPJ_TRUE;
        settings.cp_tdx = picture.tile;
        settings.cp_tdy = picture.tile;
    }
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t *)> codec(
        opj_create_compress(picture.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K), opj_destroy_codec);
    // `out` is declared before `stream`, so it outlives the stream, which holds a pointer to it.
    OutStream out;
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t *)> stream(opj_stream_default_create(OPJ_FALSE),
                                                                  opj_stream_destroy);
    opj_stream_set_user_data(stream.get(), &out, nullptr);
    opj_stream_set_write_function(stream.get(), writeOut);
    opj_stream_set_skip_function(stream.get(), skipOut);
    opj_stream_set_seek_function(stream.get(), seekOut);
    if (!opj_setup_encoder(codec.get(), &settings, image.get()) ||
        !opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
        return {};
    return out.bytes;
}

// Like `box`, but copies exactly four type bytes.
QByteArray jp2Box(const char *type, const QByteArray &content)
{
    QByteArray box(8, '\0');
    putBE32(box, 0, quint32(content.size() + 8));
    box.replace(4, 4, QByteArray(type, 4));
    return box + content;
}

// Wraps a codestream in a JP2 file, with `boxes` placed inside jp2h after the image header.
// Returns empty when no SIZ segment is found or it is too short.
QByteArray jp2Around(const QByteArray &codestream, const QByteArray &boxes)
{
    // The image header: height, width, components and the first component's depth, from the
    // codestream's image and tile size segment; compression type 7, colour space known.
    const qsizetype siz = codestream.indexOf(QByteArray("\xff\x51", 2));
    // Needs SIZ bytes up to the first component's depth at +40.
    if (siz < 0 || codestream.size() < siz + 42)
        return {};
    const auto *s = reinterpret_cast<const uchar *>(codestream.constData()) + siz;
    QByteArray header(14, '\0');
    // Height is Ysiz minus YOsiz, and width below is Xsiz minus XOsiz, so a nonzero image origin
    // is taken into account.
    putBE32(header, 0, qFromBigEndian<quint32>(s + 10) - qFromBigEndian<quint32>(s + 18));
    putBE32(header, 4, qFromBigEndian<quint32>(s + 6) - qFromBigEndian<quint32>(s + 14));
    putBE16(header, 8, qFromBigEndian<quint16>(s + 38));
    header[10] = char(s[40]);
    // Bytes 12 and 13 stay zero: the colour space is marked known and no intellectual property box
    // is present.
    header[11] = 7;
    return QByteArray("\x00\x00\x00\x0cjP  \r\n\x87\n", 12) + jp2Box("ftyp", QByteArray("jp2 \0\0\0\0jp2 ", 12)) +
           jp2Box("jp2h", jp2Box("ihdr", header) + boxes) + jp2Box("jp2c", codestream);
}

// A colr box with method 1 (enumerated), precedence and approximation 0, then the 32-bit colour
// space.
QByteArray jp2EnumeratedColour(quint32 space)
{
    QByteArray content(7, '\0');
    content[0] = 1;
    putBE32(content, 3, space);
    return jp2Box("colr", content);
}

// A palette box with one column per output channel, plus the component mapping that sends
// component 0 through each column. Only the first `columns` values of each entry are used.
QByteArray jp2Palette(const std::vector<std::array<int, 4>> &entries, int columns, int bits)
{
    // For example, 10 bits need 2 bytes per value, written big-endian.
    const int bytes = (bits + 7) / 8;
    QByteArray pclr(3 + columns, '\0');
    putBE16(pclr, 0, quint16(entries.size()));
    pclr[2] = char(columns);
    for (int c = 0; c < columns; ++c)
        pclr[3 + c] = char(bits - 1);
    for (const std::array<int, 4> &entry : entries)
        for (int c = 0; c < columns; ++c)
            for (int b = bytes - 1; b >= 0; --b)
                pclr += char((entry[size_t(c)] >> (8 * b)) & 0xff);
    QByteArray cmap;
    for (int c = 0; c < columns; ++c)
        cmap += QByteArray("\0\0\1", 3) + char(c); // component 0, through the palette, column c
    return jp2Box("pclr", pclr) + jp2Box("cmap", cmap);
}

// Lays out little-endian TIFF directories by hand and then appends `data`. Values at or above
// kData become offsets into `data`; values from kDirectory on become the offset of that directory.
// A chain links each directory to the next only when `chained`; otherwise only the first is
// reachable from the header.
QByteArray tiffDirectoriesByHand(const std::vector<std::vector<TiffEntry>> &directories, const QByteArray &data,
                                 bool chained)
{
    // Bytes per value: SHORT 2, BYTE and ASCII 1, anything else 4. RATIONAL values are listed as
    // separate numerators and denominators.
    auto valueSize = [](quint16 type) { return type == 3 ? 2 : type == 1 || type == 2 ? 1 : 4; };
    auto bytesOf = [&](const TiffEntry &e) { return qsizetype(e.values.size()) * valueSize(e.type); };
    std::vector<quint32> at;
    // The first pass places each directory after the 8-byte header: count, 12 bytes per entry,
    // next offset, then any values longer than 4 bytes, each padded to an even length.
    qsizetype end = 8;
    for (const std::vector<TiffEntry> &entries : directories) {
        at.push_back(quint32(end));
        // For example, 3 entries with one 3-SHORT array take 2 + 36 + 4 + 6 = 48 bytes.
        end += 2 + 12 * qsizetype(entries.size()) + 4;
        for (const TiffEntry &e : entries)
            if (bytesOf(e) > 4)
                end += (bytesOf(e) + 1) & ~qsizetype(1);
    }
    auto resolve = [&](quint32 v) {
        // kData is checked first. A kDirectory value past the last directory is left as it is.
        if (v >= kData)
            return quint32(end) + (v - kData);
        return v >= kDirectory && v - kDirectory < at.size() ? at[v - kDirectory] : v;
    };
    QByteArray tiff(end, '\0');
    tiff.replace(0, 4, QByteArray("II*\0", 4));
    putLE32(tiff, 4, 8);
    for (size_t d = 0; d < directories.size(); ++d) {
        const std::vector<TiffEntry> &entries = directories[d];
        // Out-of-line arrays for this directory begin right after its next-directory field.
        qsizetype arrays = at[d] + 2 + 12 * qsizetype(entries.size()) + 4;
        putLE16(tiff, at[d], quint16(entries.size()));
        // Left zero when not chained, which ends the chain.
        if (chained && d + 1 < directories.size())
            putLE32(tiff, at[d] + 2 + 12 * qsizetype(entries.size()), at[d + 1]);
        for (size_t i = 0; i < entries.size(); ++i) {
            const TiffEntry &e = entries[i];
            const qsizetype entry = at[d] + 2 + 12 * qsizetype(i);
            const int size = valueSize(e.type);
            QByteArray values(bytesOf(e), '\0');
            for (size_t k = 0; k < e.values.size(); ++k) {
                const quint32 v = resolve(e.values[k]);
                if (size == 1)
                    values[qsizetype(k)] = char(v);
                else if (size == 2)
                    putLE16(values, qsizetype(k) * 2, quint16(v));
                else
                    putLE32(values, qsizetype(k) * 4, v);
            }
            const bool rational = e.type == 5 || e.type == 10;
            putLE16(tiff, entry, e.tag);
            putLE16(tiff, entry + 2, e.type);
            // Rationals count pairs: 18 listed numbers give a count of 9.
            putLE32(tiff, entry + 4, quint32(e.values.size() / (rational ? 2 : 1)));
            // Values of up to 4 bytes sit inline in the entry, left-justified with the rest zero;
            // longer ones go to the array area and the entry holds their offset.
            if (values.size() <= 4) {
                tiff.replace(entry + 8, values.size(), values);
            } else {
                putLE32(tiff, entry + 8, quint32(arrays));
                tiff.replace(arrays, values.size(), values);
                arrays += (values.size() + 1) & ~qsizetype(1);
            }
        }
    }
    return tiff + data;
}

QByteArray tiffByHand(const std::vector<TiffEntry> &entries, const QByteArray &data)
{
    return tiffDirectoriesByHand({entries}, data);
}

// Writes `picture` through libtiff into a temporary file and reads it back. Any failure gives an
// empty array.
QByteArray packedTiff(const PackedTiffPicture &picture)
{
    const PackedTiffPicture &p = picture;
    QTemporaryFile file;
    if (!file.open())
        return {};
    TIFF *tiff = TIFFOpen(QFile::encodeName(file.fileName()).constData(), "w");
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, p.spp);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, p.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, p.compression);
    if (p.alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    constexpr int kTile = 16, kStripRows = 8;
    if (p.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kStripRows);
    }
    // Rows [y0, y0 + rows) and columns [x0, x0 + columns) of plane `plane` (every sample when
    // chunky), each row packed from its first byte on, most significant bit first; samples
    // outside the picture (a tile's overhang) are zero.
    const auto block = [&](int plane, int x0, int y0, int columns, int rows) {
        const int perPixel = p.planar ? 1 : p.spp;
        // Rows start on a byte boundary: for example, 16 columns × 3 samples × 4 bits give 24
        // bytes.
        const int rowBytes = (columns * perPixel * p.bits + 7) / 8;
        QByteArray bytes(rowBytes * rows, '\0');
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                for (int c = 0; c < perPixel; ++c) {
                    const bool inside = x0 + x < p.width && y0 + y < p.height;
                    // A planar block takes only its plane's sample; a chunky one interleaves every
                    // sample of a pixel.
                    const int v = inside ? p.value(x0 + x, y0 + y, p.planar ? plane : c) : 0;
                    const int first = (x * perPixel + c) * p.bits;
                    for (int b = 0; b < p.bits; ++b)
                        if (v >> (p.bits - 1 - b) & 1) {
                            const int bit = first + b;
                            bytes[y * rowBytes + bit / 8] = char(uchar(bytes[y * rowBytes + bit / 8]) | (0x80 >> bit % 8));
                        }
                }
        return bytes;
    };
    bool written = true;
    // A separate configuration writes every tile or strip once per sample plane.
    for (int plane = 0; plane < (p.planar ? p.spp : 1); ++plane) {
        if (p.tiled) {
            for (int y = 0; y < p.height; y += kTile)
                for (int x = 0; x < p.width; x += kTile) {
                    QByteArray tile = block(plane, x, y, kTile, kTile);
                    // Once a write fails, the short-circuit skips later writes but the loops still
                    // build the blocks.
                    written = written && TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, quint32(x), quint32(y), 0, uint16_t(plane)),
                                                              tile.data(), tile.size()) >= 0;
                }
        } else {
            for (int y = 0; y < p.height; y += kStripRows) {
                // The last strip holds only the remaining rows, for example 5 when the height is
                // 21.
                QByteArray strip = block(plane, 0, y, p.width, std::min(kStripRows, p.height - y));
                written = written && TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, quint32(y), uint16_t(plane)),
                                                           strip.data(), strip.size()) >= 0;
            }
        }
    }
    // Closing writes the directory, so the file is read only after this.
    TIFFClose(tiff);
    return written ? fixtures::read(file.fileName()) : QByteArray();
}

// One value per character, including the terminating zero, as TIFF ASCII requires.
std::vector<quint32> ascii(const char *text)
{
    std::vector<quint32> values(text, text + std::strlen(text) + 1);
    return values;
}

// A two-directory DNG-like file: an uncompressed 100 × 75 RGB preview first, whose SubIFDs tag
// points to directory 1, a 400 × 300 16-bit CFA raw image. `sidesPatched` claims 65000 × 65000 raw
// sides while the strip still holds only the real 400 × 300 samples.
QByteArray dngByHand(bool sidesPatched)
{
    constexpr quint32 kWidth = 400, kHeight = 300, kPreviewWidth = 100, kPreviewHeight = 75;
    const QByteArray preview(kPreviewWidth * kPreviewHeight * 3, '\x60');
    QByteArray sensor(kWidth * kHeight * 2, '\0');
    for (quint32 i = 0; i < kWidth * kHeight; ++i)
        putLE16(sensor, qsizetype(i) * 2, quint16((i * 37 + i / kWidth * 11) % 4096));
    const quint32 sensorWidth = sidesPatched ? 65000 : kWidth, sensorHeight = sidesPatched ? 65000 : kHeight;
    // The preview strip starts at the beginning of the appended data.
    const std::vector<TiffEntry> first = {
        {254, 4, {1}}, {256, 4, {kPreviewWidth}}, {257, 4, {kPreviewHeight}}, {258, 3, {8, 8, 8}}, {259, 3, {1}},
        {262, 3, {2}}, {271, 2, ascii("Quillon")}, {272, 2, ascii("Test")}, {273, 4, {kData}}, {277, 3, {3}},
        {278, 4, {kPreviewHeight}}, {279, 4, {quint32(preview.size())}}, {330, 4, {kDirectory + 1}},
        {50706, 1, {1, 4, 0, 0}}, {50708, 2, ascii("Quillon Test")},
        {50721, 10, {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}}, {50728, 5, {1, 1, 1, 1, 1, 1}},
        {50778, 3, {21}}};
    // The raw strip follows the preview in the appended data and is a single strip of kHeight
    // rows.
    const std::vector<TiffEntry> raw = {
        {254, 4, {0}}, {256, 4, {sensorWidth}}, {257, 4, {sensorHeight}}, {258, 3, {16}}, {259, 3, {1}},
        {262, 3, {32803}}, {273, 4, {kData + quint32(preview.size())}}, {277, 3, {1}}, {278, 4, {kHeight}},
        {279, 4, {quint32(sensor.size())}}, {33421, 3, {2, 2}}, {33422, 1, {0, 1, 1, 2}}, {50717, 4, {4095}}};
    // The preview comes first and the sensor data second, which matches the two kData offsets.
    return tiffDirectoriesByHand({first, raw}, preview + sensor);
}

namespace {

// A gray JPEG of `side` × `side`: noise, or every pixel `flatValue`.
QByteArray grayJpeg(int side, int flatValue, bool arithmetic, bool progressive)
{
    // A linear congruential generator that returns its top 8 bits. Its state starts at 1 on every
    // call of grayJpeg, so the noise is the same each time.
    auto noise = [state = quint32(1)](int, int, int) mutable {
        return int((state = state * 1664525u + 1013904223u) >> 24);
    };
    // A negative flatValue selects noise.
    return jpegOf({side, side, 1, arithmetic, progressive, 0,
                   flatValue < 0 ? std::function<int(int, int, int)>(noise) : [flatValue](int, int, int) { return flatValue; }});
}

} // namespace

QByteArray arithmeticJpeg(int side, int flatValue) { return grayJpeg(side, flatValue, true, false); }

QByteArray jpegOf(int side, bool arithmetic, bool progressive) { return grayJpeg(side, -1, arithmetic, progressive); }

// Encodes with libjpeg into a malloc'd memory buffer, then copies it into a QByteArray and frees
// the buffer. No error handler is installed, so a libjpeg error goes to its standard error_exit.
QByteArray jpegOf(const JpegPicture &picture)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(picture.width);
    cinfo.image_height = JDIMENSION(picture.height);
    cinfo.input_components = picture.components;
    cinfo.in_color_space = picture.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.arith_code = picture.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = picture.restartRows;
    // Setting component 0's factors to 1 makes every component 1 × 1, with no chroma subsampling.
    if (picture.fullChroma && picture.components == 3)
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    if (picture.progressive)
        jpeg_simple_progression(&cinfo);
    // The spectral-only script is one DC scan of all components followed by one 1 to 63 AC scan
    // per component, with no successive approximation. Four entries cover at most three
    // components.
    jpeg_scan_info spectral[4] = {{picture.components, {0, 1, 2, 0}, 0, 0, 0, 0}};
    if (picture.progressive && picture.spectralOnly) {
        for (int c = 0; c < picture.components; ++c)
            spectral[c + 1] = {1, {c, 0, 0, 0}, 1, 63, 0, 0};
        // Replaces the script set by jpeg_simple_progression above.
        cinfo.scan_info = spectral;
        cinfo.num_scans = picture.components + 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(picture.width) * size_t(picture.components));
    while (cinfo.next_scanline < cinfo.image_height) {
        // Each row is generated as it is written, and `y` comes from libjpeg's scanline counter.
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < picture.components; ++c)
                row[size_t(x * picture.components + c)] = JSAMPLE(picture.value(x, y, c));
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray jpeg(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return jpeg;
}

// Lossless 8-bit gray JPEG XL of side × side from `pixels`, which should hold side × side bytes,
// bare or in a container. An effort of 0 or less keeps the encoder's default.
QByteArray grayJxl(uint32_t side, const QByteArray &pixels, bool container, int effort)
{
    std::unique_ptr<JxlEncoder, void (*)(JxlEncoder *)> encoder(JxlEncoderCreate(nullptr), JxlEncoderDestroy);
    JxlEncoderUseContainer(encoder.get(), container ? JXL_TRUE : JXL_FALSE);
    JxlBasicInfo basic;
    JxlEncoderInitBasicInfo(&basic);
    basic.xsize = side;
    basic.ysize = side;
    basic.num_color_channels = 1;
    basic.bits_per_sample = 8;
    basic.uses_original_profile = JXL_TRUE;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_TRUE);
    if (JxlEncoderSetBasicInfo(encoder.get(), &basic) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(encoder.get(), &colour) != JXL_ENC_SUCCESS)
        return {};
    JxlEncoderFrameSettings *settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    if (effort > 0)
        JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, effort);
    const JxlPixelFormat format{1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    if (JxlEncoderAddImageFrame(settings, &format, pixels.constData(), size_t(pixels.size())) != JXL_ENC_SUCCESS)
        return {};
    JxlEncoderCloseInput(encoder.get());
    // A single 4 MiB output buffer and one processing call; an encoding that needs more output is
    // not reported as success, so the function returns empty.
    QByteArray out(1 << 22, Qt::Uninitialized);
    uint8_t *next = reinterpret_cast<uint8_t *>(out.data());
    size_t available = size_t(out.size());
    if (JxlEncoderProcessOutput(encoder.get(), &next, &available) != JXL_ENC_SUCCESS)
        return {};
    // Trims the unused tail of the buffer.
    out.resize(out.size() - qsizetype(available));
    return out;
}

// True only when an unreduced row reader exists and every one of its rows reads successfully.
bool readsEveryRow(platform::ImageDecoder &decoder, size_t index)
{
    const std::unique_ptr<platform::ImageRowReader> rows = decoder.reducedRowReader(index, 0);
    if (!rows)
        return false;
    std::vector<uint8_t> row(rows->width() * rows->components() * (rows->bitsPerComponent() / 8));
    for (size_t y = 0; y < rows->height(); ++y)
        if (!rows->readRows(row.data(), row.size(), 1))
            return false;
    return true;
}

// Runs `run` with file descriptor 2 pointed at a temporary file and returns what it printed. When
// the file or the duplicate descriptor cannot be made, it returns false without running `run`.
bool printedOnStandardError(const std::function<void()> &run, QByteArray *printed)
{
    QTemporaryFile file;
    if (!file.open())
        return false;
    // Flushes before redirecting, so earlier buffered output is not captured, and flushes again
    // after, so `run`'s buffered output reaches the file before descriptor 2 is restored.
    std::fflush(stderr);
    const int terminal = ::dup(STDERR_FILENO);
    if (terminal < 0)
        return false;
    ::dup2(file.handle(), STDERR_FILENO);
    run();
    std::fflush(stderr);
    ::dup2(terminal, STDERR_FILENO);
    ::close(terminal);
    // Reads from the start, because the writes left the shared offset at the end of the file.
    file.seek(0);
    *printed = file.readAll();
    return true;
}

} // namespace decoderfixtures
