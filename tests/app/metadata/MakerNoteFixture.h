#pragma once

#include <QByteArray>

namespace testsupport {

// A JPEG's bytes with an EXIF segment inserted whose maker note is a camera maker's (Sony,
// ILCE-6000): make, model, the capture date 2014:04:29 14:25:26, the maker note's block of shot
// information that repeats the date (SonyDateTime), and its enciphered block that holds the
// moment once more, in UTC (SonyDateTime2, 2014:04:29 12:25:26).
QByteArray withMakerNoteDate(const QByteArray &jpeg);

} // namespace testsupport
