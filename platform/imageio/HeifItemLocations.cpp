/*
 * Walks the boxes of ISO base media data and decodes the item location and item reference boxes of
 * a HEIF meta box, checking every read against the box end or the data size before making it.
 * findBox finds a box, and its Box bounds then go to readItemLocations or readItemReferences. Both
 * read the full box's version from the byte four before its content, so their Box must come from
 * findBox with fullBox set. Item locations also keep the byte position and width of each base and
 * extent offset, so those fields can be rewritten in place.
 */
#include "platform/imageio/HeifItemLocations.h"

#include <algorithm>
#include <cstring>

namespace platform::heifitems {

namespace {

// A big-endian number of `size` bytes (0 to 8) at `at`; the caller has checked that it fits.
uint64_t readBig(const QByteArray &data, qsizetype at, int size)
{
    // Bytes are taken from most significant to least, so a size of 0 gives 0; bytes 00 00 01 2C
    // with size 4 give 300.
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | uint8_t(data[at + i]);
    return value;
}

} // namespace

Box findBox(const QByteArray &data, qsizetype begin, qsizetype end, const char *type, bool fullBox)
{
    // The end is clamped so a caller's end past the data cannot let the reads run off it; a
    // negative begin ends the loop at once.
    end = std::min(end, data.size());
    for (qsizetype at = begin; at >= 0 && at + 8 <= end;) {
        uint64_t size = readBig(data, at, 4);
        qsizetype header = 8;
        if (size == 1) { // the size follows the type as 64 bits
            if (at + 16 > end)
                return {};
            size = readBig(data, at + 8, 8);
            header = 16;
        } else if (size == 0) { // the last box runs to the end
            size = uint64_t(end - at);
        }
        // A size smaller than its own header, or one running past the end, stops the search, so
        // boxes after it are never reached.
        if (size < uint64_t(header) || size > uint64_t(end - at))
            return {};
        if (std::memcmp(data.constData() + at + 4, type, 4) == 0) {
            // For a 20-byte full box at 0, the content starts at 12 (an 8-byte header, then 4
            // bytes of version and flags) and the box ends at 20.
            const qsizetype content = at + header + (fullBox ? 4 : 0);
            if (content > at + qsizetype(size))
                return {};
            return {at, content, at + qsizetype(size)};
        }
        at += qsizetype(size);
    }
    return {};
}

Box metaBox(const QByteArray &file) { return findBox(file, 0, file.size(), "meta", true); }

bool readItemLocations(const QByteArray &file, const Box &iloc, std::vector<ItemLocation> *locations)
{
    const qsizetype end = iloc.end;
    qsizetype at = iloc.content;
    if (!iloc.found() || at + 2 > end)
        return false;
    // This is the version byte that findBox skipped with the flags when it was asked for a full
    // box.
    const int version = uint8_t(file[iloc.content - 4]);
    if (version > 2)
        return false;
    const int offsetSize = uint8_t(file[at]) >> 4, lengthSize = uint8_t(file[at]) & 15;
    const int baseSize = uint8_t(file[at + 1]) >> 4;
    const int indexSize = version >= 1 ? uint8_t(file[at + 1]) & 15 : 0;
    at += 2;
    // Only field widths of 0, 4 or 8 bytes are accepted; a width of 0 makes readBig give 0.
    for (int size : {offsetSize, lengthSize, baseSize, indexSize})
        if (size != 0 && size != 4 && size != 8)
            return false;
    const int idSize = version < 2 ? 2 : 4;
    if (at + idSize > end)
        return false;
    const uint64_t items = readBig(file, at, idSize);
    at += idSize;
    // Each entry takes at least its item's number, data reference and extent count.
    if (items > uint64_t(end - at) / uint64_t(idSize + 4))
        return false;
    locations->clear();
    locations->reserve(size_t(items));
    for (uint64_t i = 0; i < items; ++i) {
        ItemLocation location;
        if (at + idSize > end)
            return false;
        location.item = uint32_t(readBig(file, at, idSize));
        at += idSize;
        if (version >= 1) {
            if (at + 2 > end)
                return false;
            // The construction method is the low four bits of the two-byte field; the upper bits
            // are ignored.
            location.method = uint8_t(file[at + 1]) & 15;
            at += 2;
        }
        // The data reference, the base offset and the extent count must all fit before any of them
        // is read.
        if (at + 2 + baseSize + 2 > end)
            return false;
        location.dataReference = uint16_t(readBig(file, at, 2));
        at += 2;
        location.baseAt = at;
        location.baseSize = baseSize;
        location.base = readBig(file, at, baseSize);
        at += baseSize;
        const uint64_t extents = readBig(file, at, 2);
        at += 2;
        const qsizetype extentSize = indexSize + offsetSize + lengthSize;
        // Once the extent count times the extent width is known to fit in what remains, the extent
        // loop reads without further checks; extents whose fields all have width 0 cannot be read.
        if (extents > 0 && (extentSize == 0 || extents > uint64_t(end - at) / uint64_t(extentSize)))
            return false;
        for (uint64_t e = 0; e < extents; ++e) {
            at += indexSize;
            Extent extent;
            extent.offsetAt = at;
            extent.offsetSize = offsetSize;
            extent.offset = readBig(file, at, offsetSize);
            extent.length = readBig(file, at + offsetSize, lengthSize);
            at += offsetSize + lengthSize;
            location.extents.push_back(extent);
        }
        locations->push_back(std::move(location));
    }
    return true;
}

bool readItemReferences(const QByteArray &file, const Box &iref, std::vector<ItemReference> *references)
{
    if (!iref.found())
        return false;
    // Version 0 uses 16-bit item numbers, and any other version uses 32-bit ones.
    const int idSize = uint8_t(file[iref.content - 4]) == 0 ? 2 : 4;
    references->clear();
    for (qsizetype at = iref.content; at < iref.end;) {
        if (at + 8 + idSize + 2 > iref.end)
            return false;
        const uint64_t size = readBig(file, at, 4);
        if (size < uint64_t(8 + idSize + 2) || size > uint64_t(iref.end - at))
            return false;
        ItemReference reference;
        reference.type = file.mid(at + 4, 4);
        reference.from = uint32_t(readBig(file, at + 8, idSize));
        const uint64_t count = readBig(file, at + 8 + idSize, 2);
        const qsizetype first = at + 8 + idSize + 2;
        // The ids must fit in this reference's own bytes; a 20-byte reference with 2-byte ids
        // holds at most (20 - 12) / 2 = 4.
        if (count > uint64_t(at + qsizetype(size) - first) / uint64_t(idSize))
            return false;
        for (uint64_t i = 0; i < count; ++i)
            reference.to.push_back(uint32_t(readBig(file, first + qsizetype(i) * idSize, idSize)));
        references->push_back(std::move(reference));
        // The next reference starts after this one's stated size; an empty box gives true with no
        // references.
        at += qsizetype(size);
    }
    return true;
}

} // namespace platform::heifitems
