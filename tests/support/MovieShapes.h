#pragma once

// ISO base media files whose pictures are a movie's samples, built box by box: a Canon CR3 raw
// (Canon's box in the movie with the EXIF and maker note in CMT1 to CMT4, its table of the
// top-level boxes and its thumbnail; the XMP and the preview in top-level boxes; its last track
// Canon's timed metadata, whose samples keep the moment) and an image sequence, each with tracks
// whose sample tables place their samples in chunks of the media data after the movie (several
// chunks a track, several samples a chunk, one sample size for all or one each, 32- or 64-bit
// chunk offsets), and headers that date the movie and each track.
#include "tests/support/ExifShapes.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace testsupport {

namespace movieshapes {

inline QByteArray be16(quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 2);
}

inline QByteArray be32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

inline QByteArray be64(quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 8);
}

inline QByteArray box(const QByteArray &type, const QByteArray &body) { return be32(quint32(8 + body.size())) + type + body; }

inline QByteArray fullBox(const QByteArray &type, quint8 version, quint32 flags, const QByteArray &body)
{
    return box(type, be32(quint32(version) << 24 | flags) + body);
}

inline const QByteArray kCanonUuid = QByteArray::fromHex("85c0b687820f11e08111f4ce462b6a48");
inline const QByteArray kXmpUuid = QByteArray::fromHex("be7acfcb97a942e89c71999491e3afac");
inline const QByteArray kPreviewUuid = QByteArray::fromHex("eaf42b5e1c984b88b9fbb7dc406e4d16");

// A little-endian TIFF structure of one directory, as a CR3's CMT boxes hold them.
inline QByteArray tiffOf(const QList<exifshapes::Entry> &entries)
{
    return QByteArray("II*\0\x08\0\0\0", 8) + exifshapes::directory(entries, 8, 0);
}

// A CR3's four metadata boxes: IFD0 (make, model), the EXIF directory (the capture date and the zone
// it was taken in, the body's serial number), Canon's maker note (a serial number, an empty owner
// field) and a GPS directory.
inline QList<QByteArray> canonMetadata()
{
    using namespace exifshapes;
    return {tiffOf({text(0x010f, "Canon"), text(0x0110, "Canon EOS M50"), text(0x0132, "2018:02:21 12:08:56")}),
            tiffOf({text(0x9003, "2018:02:21 12:08:56"), text(0x9004, "2018:02:21 12:08:56"), text(0x9011, "+01:00"),
                    text(0xa431, "123456789012")}),
            tiffOf({{0x0009, 2, 32, QByteArray(32, '\0')}, {0x000c, 4, 1, u32(2345678901u)}}),
            tiffOf({{0x0000, 1, 4, QByteArray("\x02\x03\x00\x00", 4)}})};
}

struct MovieShape
{
    bool cr3 = false;        // else an image sequence ("avis")
    int tracks = 2;
    bool co64 = false;       // 64-bit chunk offsets
    bool version1 = false;   // the headers' dates of 64 bits
    // The headers' creation and modification times, counted from 1904: the moment of the CR3's
    // EXIF date in UTC (2018:02:21 11:08:56), as cameras write them.
    quint32 created = 3602056136u;
    // The last track's samples are Canon's timed metadata (a CR3's): each sample a record of the
    // moment (type 1) at `timestamp` (year, month, day, hour, minute, second), its hundredths
    // 21 plus the sample's number, then a record of another kind. The camera's wall clock, as the
    // EXIF date.
    bool timedMetadata = false;
    QList<int> timestamp = {2018, 2, 21, 12, 8, 56};
    QList<QByteArray> cmt = canonMetadata();
    QByteArray thumbnail = QByteArray("thumbnail ").repeated(4);
    QByteArray xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    QByteArray preview = QByteArray("preview ").repeated(6);
    QByteArray movieBox;     // a box of the movie's own beside its tracks
    QByteArray beforeData;   // boxes between the movie (or the preview) and the media data
    QByteArray unpointed = "bytes no table points at";
    char fill = 'a';         // the samples' bytes start from it
    qint64 offsetError = 0;  // added to every chunk offset
};

// A Canon CR3 of four tracks, the last its timed metadata, as the cameras write them.
inline MovieShape cr3Shape()
{
    MovieShape shape;
    shape.cr3 = true;
    shape.tracks = 4;
    shape.timedMetadata = true;
    return shape;
}

// An image sequence of `tracks` tracks (two: the pictures and their alpha).
inline MovieShape sequenceShape(int tracks)
{
    MovieShape shape;
    shape.tracks = tracks;
    return shape;
}

// A track's samples: 5 in 3 chunks (2, 2 and 1 samples); track 2 has one size for all of them
// (4 bytes), the others one size each.
inline QList<int> sampleSizes(int track) { return track == 2 ? QList<int>{4, 4, 4, 4, 4} : QList<int>{5 + track, 6, 7, 8, 9}; }
inline const QList<int> kSamplesPerChunk = {2, 2, 1};

inline bool isTimedTrack(const MovieShape &shape, int track) { return shape.timedMetadata && track == shape.tracks; }

// A record of Canon's timed metadata: its size and type (little-endian), six bytes of header, then
// its data.
inline QByteArray timedRecord(quint16 type, const QByteArray &data)
{
    return exifshapes::u32(quint32(12 + data.size())) + exifshapes::u16(type) + QByteArray("\0\0\0\1\0\0", 6) + data;
}

// Where a timed-metadata sample keeps its moment: 14 bytes into it (its first record's), 8 bytes.
inline constexpr int kTimestampAt = 14;

// The bytes of sample `sample` (from 0) of `track`, the samples' bytes starting from `fill`: a
// timed-metadata sample's moment (see MovieShape::timedMetadata), with a record of 4 bytes of
// `fill` after it; any other sample `fill` over its size.
inline QByteArray sampleBytes(const MovieShape &shape, int track, int sample, char fill)
{
    if (!isTimedTrack(shape, track))
        return QByteArray(sampleSizes(track).at(sample), fill);
    const QList<int> &t = shape.timestamp;
    const QByteArray moment = exifshapes::u16(quint16(t.at(0))) + char(t.at(1)) + char(t.at(2)) + char(t.at(3)) + char(t.at(4)) +
                              char(t.at(5)) + char(21 + sample);
    return timedRecord(1, QByteArray(2, '\0') + moment + QByteArray(2, '\0')) + timedRecord(3, QByteArray(4, fill));
}

// The file; `chunkOffsets` (where given) receives each track's chunk offsets as written.
inline QByteArray movieFile(const MovieShape &shape, QList<QList<quint64>> *chunkOffsets = nullptr)
{
    // The media data: the bytes no table points at, then the chunks, track after track for each
    // chunk.
    QByteArray media = shape.unpointed;
    QList<QList<quint64>> offsets(shape.tracks); // relative to the media data
    char next = shape.fill;
    for (int chunk = 0; chunk < kSamplesPerChunk.size(); ++chunk) {
        for (int track = 1; track <= shape.tracks; ++track) {
            offsets[track - 1] << quint64(media.size());
            int first = 0;
            for (int c = 0; c < chunk; ++c)
                first += kSamplesPerChunk.at(c);
            for (int s = first; s < first + kSamplesPerChunk.at(chunk); ++s)
                media += sampleBytes(shape, track, s, next++);
        }
    }
    const auto dates = [&](const QByteArray &rest) {
        return shape.version1 ? be64(shape.created) + be64(shape.created) + rest : be32(shape.created) + be32(shape.created) + rest;
    };
    const quint8 version = shape.version1 ? 1 : 0;
    const auto movie = [&](quint64 mediaAt) {
        QByteArray body;
        if (shape.cr3) {
            QByteArray canon = kCanonUuid + box("CNCV", "CanonCR3_001/00.09.00/00.00.00");
            canon += box("CTBO", be32(1) + be32(1) + be64(0) + be64(0));
            for (int n = 0; n < shape.cmt.size(); ++n)
                canon += box("CMT" + QByteArray::number(n + 1), shape.cmt.at(n));
            canon += box("THMB", be32(0) + be16(160) + be16(120) + be32(quint32(shape.thumbnail.size())) + shape.thumbnail);
            body += box("uuid", canon);
        }
        body += fullBox("mvhd", version, 0, dates(be32(1000) + (shape.version1 ? be64(5000) : be32(5000)) + QByteArray(80, '\1')));
        body += shape.movieBox;
        for (int track = 1; track <= shape.tracks; ++track) {
            QByteArray chunkTable;
            for (quint64 offset : offsets.at(track - 1)) {
                const quint64 at = quint64(qint64(mediaAt + offset) + shape.offsetError);
                chunkTable += shape.co64 ? be64(at) : be32(quint32(at));
            }
            const bool timed = isTimedTrack(shape, track);
            QByteArray sizeTable = track == 2 ? be32(4) + be32(5) : be32(0) + be32(5);
            if (track != 2)
                for (int s = 0; s < 5; ++s)
                    sizeTable += be32(quint32(sampleBytes(shape, track, s, 'x').size()));
            QByteArray stbl = fullBox("stsd", 0, 0,
                                      be32(1) + (timed ? box("CTMD", QByteArray(6, '\0') + be16(1))
                                                       : box("avc1", QByteArray(24, '\2') + be16(64) + be16(48))));
            stbl += fullBox("stts", 0, 0, be32(1) + be32(5) + be32(100));
            stbl += fullBox("stsc", 0, 0, be32(2) + be32(1) + be32(2) + be32(1) + be32(3) + be32(1) + be32(1));
            stbl += fullBox("stsz", 0, 0, sizeTable);
            stbl += fullBox(shape.co64 ? "co64" : "stco", 0, 0, be32(3) + chunkTable);
            const QByteArray minf = (timed ? fullBox("nmhd", 0, 0, {}) : fullBox("vmhd", 0, 1, QByteArray(8, '\0'))) +
                                    box("dinf", fullBox("dref", 0, 0, be32(1) + fullBox("url ", 0, 1, {}))) + box("stbl", stbl);
            const QByteArray handler = timed ? "meta" : track == 1 ? "pict" : "auxv";
            const QByteArray mdia = fullBox("mdhd", version, 0, dates(be32(1000) + (shape.version1 ? be64(500) : be32(500)) + be32(0))) +
                                    fullBox("hdlr", 0, 0, be32(0) + handler + QByteArray(13, '\0')) + box("minf", minf);
            body += box("trak", fullBox("tkhd", version, 3, dates(be32(quint32(track)) + QByteArray(shape.version1 ? 68 : 64, '\0'))) +
                                    box("mdia", mdia));
        }
        return box("moov", body);
    };
    QByteArray head = box("ftyp", shape.cr3 ? QByteArray("crx ") + be32(1) + "crx isom" : QByteArray("avis") + be32(0) + "avismsf1iso8");
    QByteArray tail;
    if (shape.cr3) {
        tail += box("uuid", kXmpUuid + shape.xmp);
        tail += box("uuid", kPreviewUuid + be64(1) + box("PRVW", be32(0) + be16(1) + be16(320) + be16(240) + be16(0) +
                                                               be32(quint32(shape.preview.size())) + shape.preview));
    }
    tail += shape.beforeData;
    const quint64 mediaAt = quint64(head.size() + movie(0).size() + tail.size() + 8);
    if (chunkOffsets) {
        chunkOffsets->clear();
        for (const QList<quint64> &track : offsets) {
            QList<quint64> placed;
            for (quint64 offset : track)
                placed << quint64(qint64(mediaAt + offset) + shape.offsetError);
            *chunkOffsets << placed;
        }
    }
    return head + movie(mediaAt) + tail + box("mdat", media);
}

} // namespace movieshapes

} // namespace testsupport
