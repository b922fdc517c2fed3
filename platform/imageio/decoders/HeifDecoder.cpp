#include "platform/imageio/decoders/Decoders.h"

#include "platform/graphics/CGImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include <libheif/heif.h>

namespace platform {

namespace {

using Context = std::unique_ptr<heif_context, void (*)(heif_context *)>;
using Handle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)>;
using Image = std::unique_ptr<heif_image, void (*)(const heif_image *)>;

// HEIC, HEIF and AVIF through libheif. libheif applies the container's rotation and mirroring
// while decoding, so the pixels come upright and the dictionary says orientation 1 (an EXIF
// orientation in such files repeats the container's and must not be applied again).
// HEVC images of HEIC files and AV1 images of AVIF files, as the primary image's item (else the
// file's brands) declares them (see heifCoding), each of one coded picture or a grid of them (as
// cameras and phones store a photo in tiles);
// a grid whose tiles cannot cover the picture it declares is damage (see tilesCoverGrid).
constexpr std::string_view kHeifCodings[] = {"HEIF/HEVC", "HEIF/AV1"};

// ---- the coding and the grid of the primary image, read from the file's boxes (libheif tells
// nothing of the grid, nor of the codings it does not know)

// Big-endian numbers read from one box's body, never past its end: a read beyond it answers 0
// and leaves the reader failed.
struct BoxReader
{
    QByteArrayView data;
    qsizetype at = 0, end = 0;
    bool ok = true;

    uint64_t take(int bytes)
    {
        if (!ok || bytes < 0 || bytes > 8 || end - at < bytes) {
            ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | uchar(data[at++]);
        return value;
    }
};

// One box: its type and the range of its body.
struct Box
{
    QByteArrayView type;
    qsizetype body = 0, end = 0;
    BoxReader reader(QByteArrayView data) const { return {data, body, end}; }
};

// The boxes of data[from, to), in order, up to the first whose size does not fit.
std::vector<Box> boxesIn(QByteArrayView data, qsizetype from, qsizetype to)
{
    std::vector<Box> boxes;
    for (qsizetype at = from; to - at >= 8;) {
        BoxReader r{data, at, to};
        uint64_t size = r.take(4);
        const QByteArrayView type = data.sliced(at + 4, 4);
        r.at += 4;
        if (size == 1)
            size = r.take(8);
        else if (size == 0)
            size = uint64_t(to - at);
        const qsizetype header = r.at - at;
        if (!r.ok || size < uint64_t(header) || size > uint64_t(to - at))
            break;
        boxes.push_back({type, r.at, at + qsizetype(size)});
        at += qsizetype(size);
    }
    return boxes;
}

// What the file says of a grid primary image: its rows and columns of tiles, the size it
// declares in its description and in its image spatial extents (0 when it states none), and
// the smallest width and height among its tiles (0 when a tile's size is not stated). All are
// sizes of the stored picture, before the rotation or mirroring the container asks for.
struct GridLayout
{
    uint32_t rows = 0, columns = 0, tiles = 0;
    uint64_t width = 0, height = 0;
    uint64_t extentWidth = 0, extentHeight = 0;
    uint64_t tileWidth = 0, tileHeight = 0;
};

// What the file says of an overlay primary image: the canvas its description declares (what
// libheif composes, whatever its image spatial extents say), the colour that fills it (16-bit
// red, green, blue, alpha), the images placed on it (item, left, top; later ones on top), the
// pixels of those images as their own extents state them (unknown when one states none), how
// the container turns and mirrors the composed picture for display (in the order it lists
// them), and whether it crops it.
struct OverlayLayout
{
    struct Placed
    {
        uint64_t item;
        int64_t left, top;
    };
    // Quarters of a turn anticlockwise (irot), or a mirroring (imir) about the axis it names.
    struct Transform
    {
        enum Kind { Turn, Mirror } kind;
        int value; // quarters of a turn; the axis, 0 or 1
    };
    uint64_t width = 0, height = 0;
    uint16_t fill[4] = {};
    std::vector<Placed> images;
    std::optional<uint64_t> placedPixels;
    std::vector<Transform> transforms;
    bool cropped = false;
    // Whether an image placed on it is not one coded picture (a grid, another overlay, an item
    // of another kind or none): libheif would compose those itself.
    bool placesDerivedImages = false;
    // Where the flags of the placed images' item information entries end in the file: libheif
    // hands out only images not hidden (bit 0), which placed images usually are.
    std::vector<qsizetype> hiddenFlags;
};

// The primary item of `data` when it is derived from other images (a grid of tiles or an
// overlay of images on a canvas) and its description can be read; nothing otherwise (an image
// of one coded picture, or a file libheif judges itself).
struct DerivedImage
{
    std::optional<GridLayout> grid;
    std::optional<OverlayLayout> overlay;
    // An overlay whose description, references or places cannot be read as libheif would
    // compose them: libheif reads such a one past its buffers, so it is damage.
    bool overlayUnread = false;
};

// The item boxes of a file's meta box that say what its primary image is: the primary item, the
// type of each item whose entry states one (the primary's among them), where each hidden item's
// flag stands in the file (the last byte of its entry's flags), and the images the primary is
// derived from (its "dimg" references, in order).
struct ItemTable
{
    std::vector<Box> boxes; // the meta box's
    uint64_t primary = 0;
    QByteArrayView primaryType;
    std::vector<std::pair<uint64_t, qsizetype>> hidden;
    std::vector<std::pair<uint64_t, QByteArrayView>> types;
    std::vector<uint64_t> references;
    bool referencesCut = false;
};

// The item table of the meta box among `top`, the file's top-level boxes; nothing when there is
// no meta box.
std::optional<ItemTable> itemTable(QByteArrayView data, const std::vector<Box> &top)
{
    const auto meta = std::find_if(top.begin(), top.end(), [](const Box &b) { return b.type == "meta"; });
    if (meta == top.end() || meta->end - meta->body < 4)
        return std::nullopt;
    ItemTable items;
    items.boxes = boxesIn(data, meta->body + 4, meta->end);
    // The primary item first: the other boxes are read for it, wherever its own box stands.
    for (const Box &box : items.boxes)
        if (box.type == "pitm") {
            BoxReader r = box.reader(data);
            const uint64_t version = r.take(1);
            r.take(3);
            items.primary = r.take(version == 0 ? 2 : 4);
        }
    for (const Box &box : items.boxes) {
        BoxReader r = box.reader(data);
        if (box.type == "iinf") {
            const uint64_t version = r.take(1);
            r.take(3);
            r.take(version == 0 ? 2 : 4);
            for (const Box &entry : boxesIn(data, r.at, box.end)) {
                BoxReader e = entry.reader(data);
                const uint64_t v = e.take(1);
                const bool isHidden = e.take(3) & 1;
                if (entry.type != "infe" || v < 2)
                    continue;
                const uint64_t id = e.take(v == 2 ? 2 : 4);
                if (e.ok && isHidden)
                    items.hidden.emplace_back(id, entry.body + 3);
                e.take(2);
                if (e.ok && e.end - e.at >= 4)
                    items.types.emplace_back(id, data.sliced(e.at, 4));
                if (e.ok && id == items.primary && e.end - e.at >= 4)
                    items.primaryType = data.sliced(e.at, 4);
            }
        } else if (box.type == "iref") {
            const uint64_t version = r.take(1);
            r.take(3);
            const int idBytes = version == 0 ? 2 : 4;
            for (const Box &reference : boxesIn(data, r.at, box.end)) {
                BoxReader e = reference.reader(data);
                const uint64_t from = e.take(idBytes), count = e.take(2);
                if (reference.type != "dimg" || from != items.primary || !e.ok)
                    continue;
                for (uint64_t i = 0; i < count && e.ok; ++i)
                    items.references.push_back(e.take(idBytes));
                items.referencesCut = items.referencesCut || !e.ok;
            }
        }
    }
    return items;
}

// The coding of each type of item that holds a coded image. libheif decodes the first two here;
// the others are named, though not read, so a file of them is told apart from a broken one.
constexpr std::pair<const char *, std::string_view> kItemCodings[] = {
    {"hvc1", kHeifCodings[0]}, {"av01", kHeifCodings[1]}, {"avc1", "HEIF/AVC"},
    {"jpeg", "HEIF/JPEG"},     {"j2k1", "HEIF/JPEG 2000"}, {"unci", "HEIF/uncompressed"},
    {"vvc1", "HEIF/VVC"},      {"evc1", "HEIF/EVC"},
};

// The file's coding: that of its primary image's item, or, for an image derived from others (a
// grid of tiles, an overlay, an identity transform), of the first image it is derived from; the
// compact form, whose 'mini' box stands in place of the meta box and which libheif does not read;
// else as the file's brands name it (HEVC for HEIC, AV1 for AVIF). Empty when none says.
std::string_view heifCoding(const QByteArray &data)
{
    const std::vector<Box> top = boxesIn(data, 0, data.size());
    const auto hasBox = [&top](const char *type) {
        return std::any_of(top.begin(), top.end(), [type](const Box &b) { return b.type == type; });
    };
    if (!hasBox("meta") && hasBox("mini"))
        return "HEIF/compact mini form";
    if (const std::optional<ItemTable> items = itemTable(data, top)) {
        QByteArrayView type = items->primaryType;
        if ((type == "grid" || type == "iovl" || type == "iden") && !items->references.empty()) {
            const auto first = std::find_if(items->types.begin(), items->types.end(),
                                            [&](const auto &t) { return t.first == items->references.front(); });
            type = first != items->types.end() ? first->second : QByteArrayView();
        }
        for (const auto &[itemType, coding] : kItemCodings)
            if (type == itemType)
                return coding;
    }
    heif_brand2 *brands = nullptr;
    int count = 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    if (heif_list_compatible_brands(bytes, int(std::min<qsizetype>(data.size(), 4096)), &brands, &count).code !=
        heif_error_Ok)
        return {};
    std::string_view coding;
    for (int i = 0; i < count && coding.empty(); ++i) {
        char fourcc[5] = {};
        heif_brand_to_fourcc(brands[i], fourcc);
        const std::string_view brand(fourcc, 4);
        if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis")
            coding = kHeifCodings[0];
        else if (brand == "avif" || brand == "avis")
            coding = kHeifCodings[1];
    }
    heif_free_list_of_compatible_brands(brands);
    return coding;
}

DerivedImage primaryDerivedImage(QByteArrayView data)
{
    std::optional<ItemTable> items = itemTable(data, boxesIn(data, 0, data.size()));
    if (!items)
        return {};
    const uint64_t primary = items->primary;
    const QByteArrayView primaryType = items->primaryType;
    const std::vector<uint64_t> &references = items->references;
    std::vector<std::pair<uint64_t, qsizetype>> &hidden = items->hidden;
    std::vector<std::pair<uint64_t, QByteArrayView>> &types = items->types;
    // The primary item's data: its extent, in the file or in the item data box.
    int method = -1;
    uint64_t dataOffset = 0, dataLength = 0;
    const Box *itemData = nullptr;
    // The item properties (in order, indexed from 1) and each item's associations with them.
    std::vector<Box> properties;
    std::vector<std::pair<uint64_t, std::vector<uint32_t>>> associations;
    for (const Box &box : items->boxes) {
        BoxReader r = box.reader(data);
        if (box.type == "iloc") {
            const uint64_t version = r.take(1);
            r.take(3);
            const uint64_t sizes = r.take(2);
            const int offsetSize = int(sizes >> 12), lengthSize = int(sizes >> 8 & 15), baseSize = int(sizes >> 4 & 15);
            const int indexSize = version == 1 || version == 2 ? int(sizes & 15) : 0;
            const uint64_t count = r.take(version < 2 ? 2 : 4);
            for (uint64_t i = 0; i < count && r.ok; ++i) {
                const uint64_t id = r.take(version < 2 ? 2 : 4);
                const int construction = version == 1 || version == 2 ? int(r.take(2) & 15) : 0;
                r.take(2);
                const uint64_t base = r.take(baseSize);
                const uint64_t extents = r.take(2);
                for (uint64_t k = 0; k < extents && r.ok; ++k) {
                    r.take(indexSize);
                    const uint64_t offset = r.take(offsetSize), length = r.take(lengthSize);
                    if (id == primary && k == 0) {
                        method = construction;
                        dataOffset = base + offset;
                        dataLength = length;
                    }
                }
            }
        } else if (box.type == "idat") {
            itemData = &box;
        } else if (box.type == "iprp") {
            for (const Box &part : boxesIn(data, box.body, box.end)) {
                if (part.type == "ipco") {
                    properties = boxesIn(data, part.body, part.end);
                } else if (part.type == "ipma") {
                    BoxReader a = part.reader(data);
                    const uint64_t version = a.take(1);
                    const bool wide = a.take(3) & 1;
                    const uint64_t count = a.take(4);
                    for (uint64_t i = 0; i < count && a.ok; ++i) {
                        const uint64_t id = a.take(version < 1 ? 2 : 4);
                        const uint64_t n = a.take(1);
                        std::vector<uint32_t> indices;
                        for (uint64_t k = 0; k < n && a.ok; ++k)
                            indices.push_back(uint32_t(wide ? a.take(2) & 0x7fff : a.take(1) & 0x7f));
                        associations.emplace_back(id, std::move(indices));
                    }
                }
            }
        }
    }
    const bool isGrid = primaryType == "grid", isOverlay = primaryType == "iovl";
    const auto unread = [isOverlay] {
        DerivedImage derived;
        derived.overlayUnread = isOverlay;
        return derived;
    };
    if ((!isGrid && !isOverlay) || items->referencesCut || method < 0 || (method == 1 && !itemData) || method > 1)
        return unread();
    // The description: version, flags (bit 0: 32-bit fields), then a grid's rows and columns
    // less one and its sides, or an overlay's canvas fill value (four 16-bit components), its
    // sides and the place of each image.
    const qsizetype from = method == 0 ? 0 : itemData->body, to = method == 0 ? data.size() : itemData->end;
    if (dataOffset > uint64_t(to - from) || dataLength > uint64_t(to - from) - dataOffset)
        return unread();
    BoxReader g{data, from + qsizetype(dataOffset), from + qsizetype(dataOffset + dataLength)};
    if (dataLength == 0)
        g.end = to; // the extent runs to the end of its source
    const uint64_t version = g.take(1);
    const int field = g.take(1) & 1 ? 4 : 2;
    if (isOverlay && version != 0)
        return unread(); // libheif reads the first version only
    // The size of each item that states one (its image spatial extents property), sorted by
    // item, then each tile's looked up: a file may list tens of thousands of either.
    struct Sides
    {
        uint64_t id, width, height;
    };
    std::vector<Sides> sides;
    for (const auto &[id, indices] : associations)
        for (uint32_t index : indices)
            if (index >= 1 && index <= properties.size() && properties[index - 1].type == "ispe") {
                BoxReader p = properties[index - 1].reader(data);
                p.take(4);
                const uint64_t width = p.take(4), height = p.take(4);
                if (p.ok)
                    sides.push_back({id, width, height});
            }
    std::stable_sort(sides.begin(), sides.end(), [](const Sides &a, const Sides &b) { return a.id < b.id; });
    const auto statedSides = [&](uint64_t item) -> std::optional<std::pair<uint64_t, uint64_t>> {
        const auto found = std::lower_bound(sides.begin(), sides.end(), item,
                                            [](const Sides &s, uint64_t id) { return s.id < id; });
        if (found == sides.end() || found->id != item)
            return std::nullopt;
        return std::make_pair(found->width, found->height);
    };
    DerivedImage derived;
    if (isOverlay) {
        OverlayLayout overlay;
        for (uint16_t &component : overlay.fill)
            component = uint16_t(g.take(2));
        overlay.width = g.take(field);
        overlay.height = g.take(field);
        // Each image's place, in signed fields of the same width.
        const auto place = [&] {
            const uint64_t value = g.take(field);
            const uint64_t sign = uint64_t(1) << (field * 8 - 1);
            return value & sign ? int64_t(value) - int64_t(sign << 1) : int64_t(value);
        };
        // Each image's type and hidden flag looked up by item (a file may list thousands).
        const auto byItem = [](const auto &a, const auto &b) { return a.first < b.first; };
        std::stable_sort(types.begin(), types.end(), byItem);
        std::stable_sort(hidden.begin(), hidden.end(), byItem);
        for (const uint64_t image : references) {
            const int64_t left = place(), top = place();
            if (image == primary)
                return unread(); // placed on itself
            overlay.images.push_back({image, left, top});
            const auto type = std::lower_bound(types.begin(), types.end(), std::make_pair(image, QByteArrayView()), byItem);
            overlay.placesDerivedImages = overlay.placesDerivedImages || type == types.end() || type->first != image ||
                                          (type->second != "hvc1" && type->second != "av01");
            const auto flag = std::lower_bound(hidden.begin(), hidden.end(), std::make_pair(image, qsizetype(0)), byItem);
            if (flag != hidden.end() && flag->first == image)
                overlay.hiddenFlags.push_back(flag->second);
        }
        if (!g.ok)
            return unread();
        for (const auto &[id, indices] : associations)
            for (uint32_t index : indices)
                if (id == primary && index >= 1 && index <= properties.size()) {
                    const Box &property = properties[index - 1];
                    BoxReader p = property.reader(data);
                    const int value = int(p.take(1));
                    if (property.type == "irot" && p.ok)
                        overlay.transforms.push_back({OverlayLayout::Transform::Turn, value & 3});
                    else if (property.type == "imir" && p.ok)
                        overlay.transforms.push_back({OverlayLayout::Transform::Mirror, value & 1});
                    else if (property.type == "clap" || property.type == "irot" || property.type == "imir")
                        overlay.cropped = true; // or unreadable: left to libheif
                }
        uint64_t placed = 0;
        bool stated = true;
        for (const uint64_t image : references) {
            const auto imageSides = statedSides(image);
            stated = stated && imageSides;
            if (imageSides)
                placed += std::min<uint64_t>(imageSides->first * imageSides->second, uint64_t(1) << 62);
        }
        if (stated)
            overlay.placedPixels = std::min<uint64_t>(placed, uint64_t(1) << 62);
        derived.overlay = overlay;
        return derived;
    }
    GridLayout grid;
    grid.rows = uint32_t(g.take(1)) + 1;
    grid.columns = uint32_t(g.take(1)) + 1;
    grid.width = g.take(field);
    grid.height = g.take(field);
    grid.tiles = uint32_t(references.size());
    if (!g.ok)
        return {};
    std::tie(grid.extentWidth, grid.extentHeight) = statedSides(primary).value_or(std::pair<uint64_t, uint64_t>());
    for (size_t t = 0; t < references.size(); ++t) {
        const auto [width, height] = statedSides(references[t]).value_or(std::pair<uint64_t, uint64_t>());
        grid.tileWidth = t == 0 ? width : std::min(grid.tileWidth, width);
        grid.tileHeight = t == 0 ? height : std::min(grid.tileHeight, height);
    }
    derived.grid = grid;
    return derived;
}

// Whether the tiles of a grid can cover the picture it declares (in its description and in its
// image spatial extents): every tile of its rows and columns there, and as many columns of the
// narrowest tile and rows of the lowest as wide and high as the picture. A grid of more picture
// than its tiles hold is damage: libheif would make the whole declared picture before it places
// a tile, however little of it they fill. The tiles lie in the stored picture, so they are
// measured against its sides, never against the turned size the container's rotation gives (a
// phone's portrait photo: tiles across 4032 × 3024, shown 3024 × 4032).
bool tilesCoverGrid(const GridLayout &grid)
{
    return grid.tiles == grid.rows * grid.columns && grid.tileWidth > 0 && grid.tileHeight > 0 &&
           grid.columns * grid.tileWidth >= std::max(grid.width, grid.extentWidth) &&
           grid.rows * grid.tileHeight >= std::max(grid.height, grid.extentHeight);
}

class HeifDecoder final : public ImageDecoder
{
public:
    QString typeIdentifier() const override { return m_type; }
    std::span<const std::string_view> codings() const override { return kHeifCodings; }
    std::string_view coding(size_t) const override { return m_coding; }
    bool handlesType(const QString &identifier) const override
    {
        return identifier.compare(QLatin1String("public.heic"), Qt::CaseInsensitive) == 0 ||
               identifier.compare(QLatin1String("public.heif"), Qt::CaseInsensitive) == 0 ||
               identifier.compare(QLatin1String("public.avif"), Qt::CaseInsensitive) == 0;
    }

    bool openFormat(const QByteArray &data) override
    {
        if (data.size() < 12 || data.mid(4, 4) != "ftyp")
            return false;
        m_data = data;
        m_coding = heifCoding(data);
        // Images in a coding not read here are told by it, whatever libheif makes of their file
        // (of no type it knows, by its brands, or broken, its primary item missing): open()
        // then refuses the file as one whose coding is not supported.
        if (!m_coding.empty() && std::find(std::begin(kHeifCodings), std::end(kHeifCodings), m_coding) ==
                                     std::end(kHeifCodings))
            return true;
        const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
        if (heif_check_filetype(bytes, int(std::min<qsizetype>(data.size(), 64))) == heif_filetype_no)
            return false;
        Context ctx = openContext();
        if (!ctx)
            return false;
        Handle handle = primary(ctx.get());
        if (!handle)
            return false;
        const int w = heif_image_handle_get_width(handle.get());
        const int h = heif_image_handle_get_height(handle.get());
        if (!dimensionsAllowed(w, h))
            return false;
        m_info.width = size_t(w);
        m_info.height = size_t(h);
        m_derived = primaryDerivedImage(data);
        // libheif composes overlays past its buffers where their descriptions go wrong, so an
        // overlay is composed here, or by libheif only where it stays within them.
        if (m_derived.overlayUnread)
            return false;
        if (const std::optional<OverlayLayout> &overlay = m_derived.overlay) {
            // libheif makes an overlay's whole canvas, of the size its description declares:
            // that size is held to the limits as well.
            if (!dimensionsAllowed(qint64(std::min<uint64_t>(overlay->width, INT64_MAX)),
                                   qint64(std::min<uint64_t>(overlay->height, INT64_MAX))))
                return false;
            if (overlay->placesDerivedImages) {
                noteCodingNotRead("HEIF/overlay of grids or overlays");
                return false;
            }
            // libheif writes beyond its canvas where an image starts left of it or above it: an
            // overlay it composes (one cropped for display, or with an alpha of its own) is not
            // read so.
            if ((overlay->cropped || heif_image_handle_has_alpha_channel(handle.get())) &&
                std::any_of(overlay->images.begin(), overlay->images.end(),
                            [](const OverlayLayout::Placed &p) { return p.left < 0 || p.top < 0; })) {
                noteCodingNotRead("HEIF/overlay cropped for display, an image beyond its canvas's left or top edge");
                return false;
            }
        }
        m_info.hasAlpha = heif_image_handle_has_alpha_channel(handle.get());
        // libheif composes an overlay's canvas in 8 bits whatever the depth of the images on it:
        // asked for more, it would widen the whole canvas, and again in the copy handed out.
        m_info.bitsPerComponent =
            !m_derived.overlay && heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8 ? 16 : 8;
        m_info.model = kCGColorSpaceModelRGB;
        m_info.pixelsUpright = true;
        const heif_color_profile_type profileType = heif_image_handle_get_color_profile_type(handle.get());
        if (profileType == heif_color_profile_type_prof || profileType == heif_color_profile_type_rICC) {
            QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle.get())), Qt::Uninitialized);
            if (!icc.isEmpty() && heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code == heif_error_Ok)
                m_info.iccProfile = icc;
        }
        m_exif = metadataBlock(handle.get(), "Exif", nullptr);
        // The EXIF block starts with the offset of its TIFF header.
        if (m_exif.size() >= 4) {
            const uint32_t offset = (uint32_t(uchar(m_exif[0])) << 24) | (uint32_t(uchar(m_exif[1])) << 16) |
                                    (uint32_t(uchar(m_exif[2])) << 8) | uint32_t(uchar(m_exif[3]));
            m_exif = offset <= uint32_t(m_exif.size() - 4) ? m_exif.mid(4 + offset) : QByteArray();
        }
        m_xmp = metadataBlock(handle.get(), "mime", "application/rdf+xml");
        const char *mime = heif_get_file_mime_type(bytes, int(std::min<qsizetype>(data.size(), 64)));
        m_type = mime && std::strcmp(mime, "image/avif") == 0   ? QStringLiteral("public.avif")
                 : mime && std::strcmp(mime, "image/heic") == 0 ? QStringLiteral("public.heic")
                                                                : QStringLiteral("public.heif");
        return true;
    }

    ImageInfo info(size_t) const override { return m_info; }
    QByteArray exifBlock() const override { return m_exif; }
    QByteArray xmpPacket() const override { return m_xmp; }

    CGImageRef decode(size_t index, size_t) override
    {
        if (index != 0)
            return nullptr;
        // libheif allocates the whole image (a grid of tiles as well) before it decodes the
        // data: a size far beyond what the file's bytes can stand for is refused first. An
        // overlay's canvas is another matter: the colour it is filled with is all the data it
        // takes, and it costs what its size does (held to the limits, and twice its pixels at
        // most, the canvas and the copy handed out); the images placed on it are what its data
        // must stand for.
        const qint64 coded = m_derived.overlay && m_derived.overlay->placedPixels
                                 ? qint64(std::min<uint64_t>(*m_derived.overlay->placedPixels, INT64_MAX))
                                 : qint64(m_info.width) * qint64(m_info.height);
        if (!storedDataCanFill(m_data.size(), kFlatPixelsPerByte, coded))
            return nullptr;
        // So is a grid that declares more than its tiles can cover, whatever the size of its
        // tiles' data.
        if (m_derived.grid && !tilesCoverGrid(*m_derived.grid))
            return nullptr;
        Context ctx = openContext();
        if (!ctx)
            return nullptr;
        // An overlay is composed here, on the one canvas handed out, and turned and mirrored
        // as the container says (one it crops, or with an alpha of its own, is left to libheif).
        if (m_derived.overlay && !m_derived.overlay->cropped && !m_info.hasAlpha)
            return composeOverlay(ctx.get(), *m_derived.overlay);
        Handle handle = primary(ctx.get());
        return handle ? decodeHandle(handle.get(), m_info.bitsPerComponent, m_info.hasAlpha) : nullptr;
    }

    CGImageRef embeddedThumbnail(size_t index, size_t) override
    {
        if (index != 0)
            return nullptr;
        Context ctx = openContext();
        if (!ctx)
            return nullptr;
        Handle handle = primary(ctx.get());
        heif_item_id id = 0;
        if (!handle || heif_image_handle_get_list_of_thumbnail_IDs(handle.get(), &id, 1) < 1)
            return nullptr;
        heif_image_handle *thumb = nullptr;
        if (heif_image_handle_get_thumbnail(handle.get(), id, &thumb).code != heif_error_Ok || !thumb)
            return nullptr;
        Handle thumbHandle(thumb, heif_image_handle_release);
        return decodeHandle(thumb, 8, heif_image_handle_has_alpha_channel(thumb));
    }

private:
    Context openContext() const { return openContext(m_data); }

    // A context over `data`, which outlives it.
    static Context openContext(const QByteArray &data)
    {
        Context ctx(heif_context_alloc(), heif_context_free);
        if (!ctx)
            return Context(nullptr, heif_context_free);
        heif_context_set_maximum_image_size_limit(ctx.get(), int(CGImage::kMaximumSide));
        if (heif_context_read_from_memory_without_copy(ctx.get(), data.constData(), size_t(data.size()), nullptr)
                .code != heif_error_Ok)
            return Context(nullptr, heif_context_free);
        return ctx;
    }

    static Handle primary(heif_context *ctx)
    {
        heif_image_handle *handle = nullptr;
        if (heif_context_get_primary_image_handle(ctx, &handle).code != heif_error_Ok)
            return Handle(nullptr, heif_image_handle_release);
        return Handle(handle, heif_image_handle_release);
    }

    static QByteArray metadataBlock(const heif_image_handle *handle, const char *type, const char *contentType)
    {
        heif_item_id ids[8];
        const int n = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids, 8);
        for (int i = 0; i < n; ++i) {
            if (contentType && std::strcmp(heif_image_handle_get_metadata_content_type(handle, ids[i]), contentType) != 0)
                continue;
            const size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
            if (size == 0 || size > (64u << 20))
                continue;
            QByteArray block(qsizetype(size), Qt::Uninitialized);
            if (heif_image_handle_get_metadata(handle, ids[i], block.data()).code == heif_error_Ok)
                return block;
        }
        return {};
    }

    // The picture of an overlay as libheif composes it (the canvas filled with its colour, each
    // image in turn placed over it, cut at the canvas's edges, blended by its alpha when it has
    // one), made on the 8-bit RGB canvas that is handed out. libheif would make a canvas of its
    // own first and convert it to what is asked for (through 16-bit planes for images of more
    // than 8 bits): three or four canvases at once, where this holds one and an image.
    CGImageRef composeOverlay(heif_context *ctx, const OverlayLayout &overlay) const
    {
        const size_t width = size_t(overlay.width), height = size_t(overlay.height), rowBytes = width * 3;
        if (width == 0 || height == 0)
            return nullptr;
        // The placed images shown, in a copy of the file libheif reads instead.
        QByteArray shown;
        Context shownContext(nullptr, heif_context_free);
        if (!overlay.hiddenFlags.empty()) {
            shown = m_data;
            for (const qsizetype at : overlay.hiddenFlags)
                shown[at] = char(uchar(shown[at]) & ~1u);
            shownContext = openContext(shown);
            if (!shownContext)
                return nullptr;
            ctx = shownContext.get();
        }
        std::shared_ptr<uint8_t> pixels = allocatePixels(rowBytes * height, true);
        if (!pixels)
            return nullptr;
        uint8_t *canvas = pixels.get();
        const uint8_t fill[3] = {uint8_t(overlay.fill[0] >> 8), uint8_t(overlay.fill[1] >> 8),
                                 uint8_t(overlay.fill[2] >> 8)};
        for (size_t x = 0; x < width; ++x)
            std::memcpy(canvas + 3 * x, fill, 3);
        for (size_t y = 1; y < height; ++y)
            std::memcpy(canvas + y * rowBytes, canvas, rowBytes);
        for (const OverlayLayout::Placed &placed : overlay.images) {
            heif_image_handle *found = nullptr;
            if (placed.item > UINT32_MAX ||
                heif_context_get_image_handle(ctx, heif_item_id(placed.item), &found).code != heif_error_Ok || !found)
                return nullptr;
            Handle handle(found, heif_image_handle_release);
            heif_image *decoded = nullptr;
            if (heif_decode_image(found, &decoded, heif_colorspace_RGB, heif_chroma_444, nullptr).code != heif_error_Ok ||
                !decoded)
                return nullptr;
            Image image(decoded, heif_image_release);
            const int w = heif_image_get_width(decoded, heif_channel_R), h = heif_image_get_height(decoded, heif_channel_R);
            // The part of the image on the canvas; an image wholly beside it leaves it as it is.
            const int64_t left = std::max<int64_t>(placed.left, 0), top = std::max<int64_t>(placed.top, 0);
            const int64_t right = std::min<int64_t>(placed.left + w, int64_t(width));
            const int64_t bottom = std::min<int64_t>(placed.top + h, int64_t(height));
            if (w <= 0 || h <= 0 || left >= right || top >= bottom)
                continue;
            const heif_channel channels[] = {heif_channel_R, heif_channel_G, heif_channel_B};
            for (int c = 0; c < 3; ++c) {
                int stride = 0, alphaStride = 0;
                const uint8_t *plane = heif_image_get_plane_readonly(decoded, channels[c], &stride);
                const uint8_t *alpha = heif_image_has_channel(decoded, heif_channel_Alpha)
                                           ? heif_image_get_plane_readonly(decoded, heif_channel_Alpha, &alphaStride)
                                           : nullptr;
                const int bits = heif_image_get_bits_per_pixel_range(decoded, channels[c]);
                const int alphaBits = alpha ? heif_image_get_bits_per_pixel_range(decoded, heif_channel_Alpha) : 8;
                if (!plane || bits < 1 || bits > 16 || alphaBits < 1 || alphaBits > 16)
                    return nullptr;
                // A sample of the image's plane (one byte, or two in host order beyond 8 bits)
                // at 8 bits, narrowed as libheif narrows it: its high bits.
                const auto sample = [](const uint8_t *row, int64_t x, int depth) {
                    if (depth <= 8)
                        return uint32_t(row[x]) * 255u / ((1u << depth) - 1);
                    uint16_t v;
                    std::memcpy(&v, row + 2 * x, 2);
                    return std::min<uint32_t>(v >> (depth - 8), 255);
                };
                for (int64_t y = top; y < bottom; ++y) {
                    const uint8_t *in = plane + size_t(y - placed.top) * size_t(stride);
                    const uint8_t *inAlpha = alpha ? alpha + size_t(y - placed.top) * size_t(alphaStride) : nullptr;
                    uint8_t *out = canvas + size_t(y) * rowBytes + size_t(c);
                    for (int64_t x = left; x < right; ++x) {
                        const uint32_t v = sample(in, x - placed.left, bits);
                        uint8_t &to = out[3 * size_t(x)];
                        if (!inAlpha) {
                            to = uint8_t(v);
                            continue;
                        }
                        const uint32_t a = sample(inAlpha, x - placed.left, alphaBits);
                        to = uint8_t((v * a + uint32_t(to) * (255 - a)) / 255);
                    }
                }
            }
        }
        size_t w = width, h = height;
        for (const OverlayLayout::Transform &transform : overlay.transforms) {
            if (transform.kind == OverlayLayout::Transform::Mirror) {
                // As libheif (1.15) reads the axis, so the overlay shows as its other images
                // do: 0 exchanges top and bottom, 1 left and right.
                mirrorRgb(pixels.get(), w, h, transform.value == 0);
            } else if (transform.value != 0) {
                std::shared_ptr<uint8_t> turned = turnRgb(pixels.get(), w, h, transform.value);
                if (!turned)
                    return nullptr;
                pixels = std::move(turned);
                if (transform.value != 2)
                    std::swap(w, h);
            }
        }
        return makeDecodedImage(w, h, 8, false, false, false, w * 3, colorSpaceFor(kCGColorSpaceModelRGB, m_info.iccProfile),
                                std::move(pixels));
    }

    // An 8-bit RGB picture of `width` × `height` mirrored in place: about its vertical axis
    // (left and right exchanged), or its horizontal one (`aboutHorizontal`: top and bottom).
    static void mirrorRgb(uint8_t *rgb, size_t width, size_t height, bool aboutHorizontal)
    {
        const size_t rowBytes = width * 3;
        if (aboutHorizontal) {
            std::vector<uint8_t> row(rowBytes);
            for (size_t y = 0; y < height / 2; ++y) {
                uint8_t *top = rgb + y * rowBytes, *bottom = rgb + (height - 1 - y) * rowBytes;
                std::memcpy(row.data(), top, rowBytes);
                std::memcpy(top, bottom, rowBytes);
                std::memcpy(bottom, row.data(), rowBytes);
            }
            return;
        }
        for (size_t y = 0; y < height; ++y) {
            uint8_t *row = rgb + y * rowBytes;
            for (size_t x = 0; x < width / 2; ++x)
                std::swap_ranges(row + 3 * x, row + 3 * x + 3, row + 3 * (width - 1 - x));
        }
    }

    // An 8-bit RGB picture of `width` × `height` turned anticlockwise by `quarters` quarters of
    // a turn, in new memory; nullptr when it cannot be had.
    static std::shared_ptr<uint8_t> turnRgb(const uint8_t *rgb, size_t width, size_t height, int quarters)
    {
        const size_t outWidth = quarters == 2 ? width : height, outHeight = quarters == 2 ? height : width;
        std::shared_ptr<uint8_t> turned = allocatePixels(outWidth * outHeight * 3, true);
        if (!turned)
            return nullptr;
        for (size_t y = 0; y < outHeight; ++y) {
            uint8_t *out = turned.get() + y * outWidth * 3;
            for (size_t x = 0; x < outWidth; ++x) {
                // The stored pixel shown at (x, y).
                const size_t sx = quarters == 1 ? width - 1 - y : quarters == 2 ? width - 1 - x : y;
                const size_t sy = quarters == 1 ? x : quarters == 2 ? height - 1 - y : height - 1 - x;
                std::memcpy(out + 3 * x, rgb + (sy * width + sx) * 3, 3);
            }
        }
        return turned;
    }

    CGImageRef decodeHandle(const heif_image_handle *handle, size_t depth, bool alpha) const
    {
        const heif_chroma chroma = depth == 16 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                                                        : heif_chroma_interleaved_RRGGBB_LE)
                                               : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_image *decoded = nullptr;
        if (heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, nullptr).code != heif_error_Ok || !decoded)
            return nullptr;
        Image image(decoded, heif_image_release);
        const int w = heif_image_get_width(decoded, heif_channel_interleaved);
        const int h = heif_image_get_height(decoded, heif_channel_interleaved);
        int stride = 0;
        const uint8_t *plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        if (!plane || !dimensionsAllowed(w, h))
            return nullptr;
        const size_t channels = alpha ? 4 : 3;
        const size_t rowBytes = size_t(w) * channels * (depth / 8);
        if (size_t(stride) < rowBytes)
            return nullptr;
        std::shared_ptr<uint8_t> pixels = allocatePixels(rowBytes * size_t(h));
        if (!pixels)
            return nullptr;
        const int bits = depth == 16 ? heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) : 8;
        for (int y = 0; y < h; ++y) {
            const uint8_t *in = plane + size_t(y) * size_t(stride);
            uint8_t *out = pixels.get() + size_t(y) * rowBytes;
            if (depth == 8 || bits >= 16) {
                std::memcpy(out, in, rowBytes);
                continue;
            }
            // 10- and 12-bit samples widened to the full 16-bit range.
            for (size_t i = 0; i < size_t(w) * channels; ++i) {
                const uint32_t v = uint32_t(in[2 * i]) | (uint32_t(in[2 * i + 1]) << 8);
                const uint16_t wide = uint16_t((v << (16 - bits)) | (v >> (2 * bits - 16)));
                std::memcpy(out + 2 * i, &wide, 2);
            }
        }
        return makeDecodedImage(size_t(w), size_t(h), depth, false, alpha, false, rowBytes,
                                colorSpaceFor(kCGColorSpaceModelRGB, m_info.iccProfile), std::move(pixels));
    }

    QByteArray m_data;
    ImageInfo m_info;
    DerivedImage m_derived; // when the primary image is a grid of tiles or an overlay
    QByteArray m_exif;
    QByteArray m_xmp;
    std::string_view m_coding;
    QString m_type = QStringLiteral("public.heif");
};

} // namespace

std::unique_ptr<ImageDecoder> createHeifDecoder() { return std::make_unique<HeifDecoder>(); }

} // namespace platform
