#pragma once

#include <QByteArray>

namespace testsupport {

// A JPEG's bytes with an EXIF segment inserted whose maker note is a camera maker's (Sony,
// ILCE-6000): make, model, the capture date 2014:04:29 14:25:26, the maker note's block of shot
// information that repeats the date (SonyDateTime), and its enciphered block that holds the
// moment once more, in UTC (SonyDateTime2, 2014:04:29 12:25:26).
QByteArray withMakerNoteDate(const QByteArray &jpeg);

} // namespace testsupport

namespace testsupport {

// A JPEG's bytes with an EXIF segment inserted that holds `make`, a model and a maker note of
// `note`'s bytes as they stand (an older camera's text note, "VER:0100QTY:FINE" beside "JVC").
QByteArray withTextMakerNote(const QByteArray &jpeg, const QByteArray &make, const QByteArray &note);

// A JPEG's bytes with an MPF segment that indexes `image`, appended behind the picture, as the
// second image of MPF type `type` (0x010002 a "large thumbnail", 0x020002 a stereo view).
QByteArray withMpfImage(const QByteArray &jpeg, const QByteArray &image, quint32 type);

} // namespace testsupport

namespace testsupport {

// A JPEG's bytes with an EXIF segment inserted as a Minolta camera writes it: make and model, an
// exposure time of 0.7692 s, an f-number of 2.8 and a largest aperture of f/2.83, and a maker
// note that points to `preview` (a JPEG), which stands behind the maker note in the segment, as
// the camera's preview picture. exiftool cannot make such a maker note.
QByteArray withMinoltaPreview(const QByteArray &jpeg, const QByteArray &preview);

} // namespace testsupport

namespace testsupport {

// A JPEG's bytes with an EXIF segment inserted as a Nikon camera writes it: make "NIKON
// CORPORATION", model "NIKON D7000", the capture date 2021:06:05 14:30:00, and a maker note of
// Nikon's third kind ("Nikon\0\2\x10\0\0" and a TIFF header of its own) holding the quality
// (FINE), the white balance (AUTO), the serial number (3001234) and a preview directory
// (PreviewIFD). With `cutPreview` the preview directory is cut by the note's end after its first
// entry, so that exiftool reads none of it, and drops it when it writes the note ("Truncated
// PreviewIFD directory. IFD dropped."); else it holds a compression (6) and a resolution (300)
// that exiftool reads, and a third entry of an unknown format, for which it drops the directory
// when it writes the note ("Bad format (99) for PreviewIFD entry 2. IFD dropped.").
QByteArray withNikonMakerNote(const QByteArray &jpeg, bool cutPreview);

} // namespace testsupport

namespace testsupport {

// A JPEG's bytes with an EXIF segment inserted as a phone may write it: make "motorola", model
// "moto g(9) plus", the capture date 2021:06:05 14:30:00 and the fraction of a second of the
// modification (SubSecTime, "023"), and a thumbnail directory (IFD1) with no entries whose
// pointer to a next directory lies far past the block's end: exiftool reads every value, warns
// "Bad IFD2 directory", and deletes that directory whenever it rewrites the block ("Deleted bad
// IFD2 directory"). With `fromIfd0` it is IFD0's pointer to IFD1 that lies past the block
// ("Deleted bad IFD1 directory").
QByteArray withNextDirectoryPastBlock(const QByteArray &jpeg, bool fromIfd0);

} // namespace testsupport
