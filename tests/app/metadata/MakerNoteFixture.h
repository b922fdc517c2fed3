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
