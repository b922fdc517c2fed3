#pragma once

// A motion photo's container directory (the XMP's Container:Directory) lists the file's media
// items in order, the primary picture first, each with its length and the padding behind its
// data; the items after the primary are found counting their lengths from the file's end. An
// edit that changes the size of what lies in front of them makes those numbers untrue: these
// make them true again in the XMP's own bytes, without moving anything else.
#include <QByteArray>
#include <QString>

#include <optional>

namespace MCMotionPhotoDirectory {

// One item of the directory as its XMP states it.
struct Item
{
    quint64 length = 0;
    quint64 padding = 0;
    bool hasLength = false;
    bool hasPadding = false;
};

// Whether a file starting with `head` (its first 12 bytes) is of a kind that can hold a motion
// photo (a JPEG or a HEIF).
bool isOfAKind(const QByteArray &head);

// Whether `file` may hold a container directory (it names the directory's item namespace).
bool mayHoldOne(const QByteArray &file);

// The items of the first container directory found in `bytes`, in order; empty when there is none.
QList<Item> directoryOf(const QByteArray &bytes);

// Where each item after the primary starts in `file` as its directory counts it: the file's size
// less the lengths of that item and those after it; empty when the directory does not describe
// the file (a length past its start, the primary's length and padding not ending where the next
// item starts, a padding longer than its item, an item's data not starting as a picture or clip).
QList<qint64> itemStarts(const QByteArray &file, const QList<Item> &items);

// `after` (an edit of `before`) with its container directory describing it, where `before`'s
// directory described `before` and its items' data (each item's bytes less its padding) are still
// in `after`: each item's length and padding rewritten in place of the old numbers, the XMP packet
// keeping its size (whitespace of the packet is traded for digits). An empty array where nothing
// is to change; nullopt with `message` set where the directory cannot be made true (an item's data
// lost, a number the XMP has no field for, no whitespace to trade).
std::optional<QByteArray> madeTrue(const QByteArray &before, const QByteArray &after, QString *message);

} // namespace MCMotionPhotoDirectory
