#pragma once

// The blocks a Samsung phone keeps after its photo: in a JPEG a trailer behind the picture, in a
// HEIF the box "sefd". Each block has a type, a name and data ("Image_UTC_Data": the moment of
// capture as milliseconds since 1970 in UTC, written in decimal digits; "MCC_Data": the country
// code; "MotionPhoto_Data": a motion photo's clip or where it stands); an index ("SEFH") after
// them gives each block's type, distance from the index and length, and the structure ends with
// the index's length and "SEFT". The tool reads these blocks but writes none of them; the moment
// of capture is changed here in its own digits, each block keeping its place and length, so that
// the index, the clip and every other block stay byte for byte.
#include "app/metadata/ExifTool.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace samsungtrailer {

// The block type of the moment of capture in UTC (the tool's "Samsung:TimeStamp").
inline constexpr quint16 kCaptureTimeType = 0x0a01;
// The block type of a motion photo's clip, or of where its clip stands ("MotionPhoto_Data").
inline constexpr quint16 kClipType = 0x0a30;

struct Block
{
    quint16 type = 0;
    QByteArray name;
    qint64 offset = -1; // of the whole block, from the start of the file
    qint64 length = 0;
    qint64 dataOffset = -1; // of the block's data, from the start of the file
    qint64 dataLength = 0;
};

// One structure of blocks and the index that finds them.
struct Structure
{
    QList<Block> blocks;       // those the index finds within the bytes, in the index's order
    qint64 start = -1;         // of its first block (or of the index, where it finds none)
    qint64 indexOffset = -1;   // of the index ("SEFH"), which runs through its length and "SEFT"
    qint64 indexLength = 0;
    qint64 end = -1;           // after the blocks of other kinds behind the index
    bool whole = true;         // every entry of the index finds its block within the bytes
};

// The structure that ends at `end` of `bytes` and may reach back to `start`; none where no index
// reads there. Every offset and length is checked against the bytes.
std::optional<Structure> structureIn(const QByteArray &bytes, qint64 start, qint64 end);
// The structures a file holds: a JPEG's at its end, a HEIF's in its box "sefd" and at the end of
// its clip's box "mpvd" (a Galaxy S22's, where the tool does not read them).
QList<Structure> structuresOf(const QByteArray &file);

// The blocks the file at `path` keeps, as its index lists them; every offset and length checked
// against the file. Empty when the file holds no index that reads.
QList<Block> blocksOf(const QString &path);

// Whether the block is a motion photo's clip (or the pointer to it): the one block a removal of
// the phone's private data keeps as it is, with the index that finds it.
bool isClip(const Block &block);
// Whether the file's blocks hold a motion photo's clip (or the pointer to it).
bool holdsClip(const QByteArray &file);
// Whether the tag is one the tool reads from such blocks.
bool isBlockTag(const TagInfo &tag);

// Blanks the data of every block but the clip in place, each block keeping its place and length
// and the index byte for byte: a capture time's digits become the zeros of no date, anything else
// NUL bytes, which the tool reads as no value. The number of blocks blanked.
int blankPrivateBlocks(QByteArray *file);
// The same in the structure between `start` and `end` of `bytes`.
int blankPrivateBlocks(QByteArray *bytes, qint64 start, qint64 end);
// A HEIF's box of such blocks (its header first) with them blanked.
QByteArray withPrivateBlocksBlanked(const QByteArray &box);
// The same in the file at `path`, written in place: the number of blocks blanked, -1 (with the
// message) when the file could not be written.
int blankPrivateBlocks(const QString &path, QString *message);
// The data of each block of the moment of capture of the file at `path`, in order.
QList<QByteArray> captureTimes(const QString &path);

// Whether the tag is the moment of capture a Samsung phone keeps in UTC, as the tool reads it
// from such blocks in a JPEG or a HEIF ("Samsung:TimeStamp"), holding a moment (not the zeros of
// no date).
bool isCaptureTime(const TagInfo &tag);

// The milliseconds since 1970 (UTC) that the block's data holds: decimal digits only; none for
// any other data.
std::optional<qint64> millisecondsOf(const QByteArray &data);

// The data for `milliseconds` in a field of `length` digits (leading zeros where it has fewer);
// none where it does not fit or is negative.
std::optional<QByteArray> digitsFor(qint64 milliseconds, qint64 length);

// The moment `milliseconds` (UTC) moved by the shift's amounts (years, months, days, hours,
// minutes, seconds) on the UTC clock, as the shift moves a date with a zone; the milliseconds
// kept. None where it leaves the years 1970 to 9999.
std::optional<qint64> movedMilliseconds(qint64 milliseconds, const std::array<qint64, 6> &amounts);

// What rewriteCaptureTimes() did.
struct Rewrite
{
    int written = 0;          // blocks whose digits were written
    QList<QByteArray> digits; // the data of every such block afterwards, in order
    QString failure;          // why a block could not be written in place, for the photographer; empty: none
};

// Writes the moment of capture of every such block of the file at `path` as `change` gives it
// from the block's own milliseconds (the zeros of no date for a removal, the moment moved for a
// shift), in the block's own digits, also of a block the tool does not read. A block whose data
// is no moment, or whose new moment does not fit its digits, is named in `failure`, and nothing
// is written. `expected`: the number of such moments the tool's reading found; fewer blocks fail
// too.
Rewrite rewriteCaptureTimes(const QString &path, int expected,
                            const std::function<std::optional<qint64>(qint64 milliseconds)> &change);

// A HEIF motion photo keeps its clip in the top-level box "mpvd", and its block
// "MotionPhoto_Data" says where: "mpv2", then the offset of the box's data from the start of the
// file and its length, both big-endian. The tool lays a HEIF out anew when it writes it (the
// picture's data behind the other boxes), which moves the box but leaves the offset where the box
// was. Sets the offset of the file at `path` to where the box's data stands, where the block
// names a clip within the box's length elsewhere (the clip may fill the box, or stand before the
// phone's blocks at its end). 1 when it was set, 0 when there was nothing to set,
// -1 (with the message) when the file could not be written.
int placeClip(const QString &path, QString *message);

} // namespace samsungtrailer
