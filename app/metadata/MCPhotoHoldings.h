#pragma once

#include "app/metadata/ExifTool.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

class MCFile;

// What the edit-metadata stages plan from: the keywords a photo holds, its capture date and
// whether it records a position. An edit reads them from the tool's whole reading of the photo,
// the same reading the edit is judged by, so that an append keeps every keyword any copy held
// and a shift finds every date the tool reads, whatever the photo list's reader could parse.
// A prediction before any edit (the capture date a list of stages gives) reads them from the
// photo list's properties.
struct MCPhotoHoldings
{
    // Every keyword any flat list of the photo holds, in the order the photo list shows them
    // (IPTC, then the XMP subject of every packet, then Windows' and the other programs' lists),
    // each once (compared without case).
    QStringList keywords;
    // The capture date in the one order of the whole program (Exif, a camera raw file's own
    // record of the moment, IPTC, XMP, a PNG's "Creation Time"), on the clock it was written on,
    // with its fraction to the millisecond; never the modification date.
    std::optional<QDateTime> captureDate;
    // Whether a maker's clock of the table (platform/imageio/MCMakerClocks) holds a moment, as
    // the tool reads it (metadataplan::makerClockMoments()): a trail camera's note may keep the
    // only record of the moment, which a shift moves. Unknown to the photo list's properties.
    bool holdsMakerClock = false;
    // Whether the dates a movie keeps in its own structure hold a moment, as the tool reads them
    // (metadataplan::isMovieDate(): a CR3's or an image sequence's headers, a CR3's timestamp of
    // timed metadata): a sequence may keep its only record of the moment there, which a shift
    // moves. They are no capture date the photo list reads. Unknown to the photo list's properties.
    bool holdsMovieDates = false;
    bool hasPosition = false;

    // From the photo list's properties of the file.
    static MCPhotoHoldings fromFile(const MCFile &file);
    // From the tool's reading of the photo (every group, duplicates too) and its keyword lists
    // with their items apart (takeItemLists()); a list missing from the second is taken apart at
    // the commas the first joins its items with.
    static MCPhotoHoldings fromReading(const QList<TagInfo> &tags, const QList<TagInfo> &itemLists);

    // Whether the photo (its reading) holds any keyword list.
    static bool holdsKeywordLists(const QList<TagInfo> &tags);
    // The keyword lists from the whole reading itself: read with markedListOptions(), every
    // list's items are joined by ", " and MCMetadataWritePlan::kPathItemSeparator (which XML text
    // cannot hold). takeItemLists() makes that reading the usual one (items joined by ", ") and
    // gives every keyword list, the flat ones and the path lists, with its items joined by the
    // separator alone.
    static QByteArray markedListOptions();
    static QList<TagInfo> takeItemLists(QList<TagInfo> &markedReading);
};
