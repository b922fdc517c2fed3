#pragma once

// Photos whose maker note keeps the camera's clock apart from the Exif capture date, as the
// tools that write metadata cannot make them: the test makes the bytes itself.
#include <QByteArray>

namespace testsupport {

// A JPEG's bytes with an EXIF segment inserted that holds the capture date 2004:10:02 23:29:52
// and a maker note that repeats it in the camera's own form: a Pentax's (PENTAX K10D) "Date" and
// "Time", with its shutter count `shutterCount` enciphered with them, a Minolta's (DiMAGE 7)
// camera settings with MinoltaDate and MinoltaTime, a Canon's (EOS 5D) camera information
// with its TimeStamp, a Nintendo's (3DS) camera information with its TimeStamp, or an older
// Kodak's (DC240) block that keeps it split, as YearCreated, MonthDayCreated and TimeCreated
// (with hundredths: 23:29:52.62). The Pentax's camera information keeps the day the camera was
// made, ManufactureDate 2003:11:26; a Ricoh's (Caplio Pro G3) image information keeps RicohDate
// in decimal digits.
QByteArray withPentaxClock(const QByteArray &jpeg, quint32 shutterCount);
QByteArray withRicohClock(const QByteArray &jpeg);
QByteArray withMinoltaClock(const QByteArray &jpeg);
QByteArray withCanonClock(const QByteArray &jpeg);
QByteArray withNintendoClock(const QByteArray &jpeg);
QByteArray withKodakClock(const QByteArray &jpeg);
// A later Kodak's (DX6490, DX4900) note of fixed fields behind its header "KDK0101I" (the year
// little-endian) or, with `bigEndian`, "KDK INFO": the moment split at 0x18, the year, month,
// day, hour, minute, second and hundredths (23:29:52.62).
QByteArray withKodakDxClock(const QByteArray &jpeg, bool bigEndian);
// A Reconyx HyperFire's (HC500, firmware 3) note of fixed fields, the moment at 0x16 as six
// little-endian words from the second, in a JPEG whose IFD0 names no maker and whose EXIF holds
// no date: the note alone keeps the moment 2004:10:02 23:29:52.
QByteArray withHyperFireNoteOnly(const QByteArray &jpeg);
// A Reconyx HyperFire 2 trail camera's note of fixed fields, the moment at 0x3e.
QByteArray withReconyxClock(const QByteArray &jpeg);
// A Sony's: with `phone`, a phone's (Sony G8341) shot information (0x3000) and its second block of
// the same form (0x2024), each with the date as text at byte 6; else a camera's (ILCE-6000) shot
// information and its enciphered block (0x9050) that keeps the moment once more in UTC
// (SonyDateTime2, 2004:10:02 21:29:52, the photo taken at +02:00).
QByteArray withSonyClock(const QByteArray &jpeg, bool phone);
// A Canon EOS-1D Mark III's camera information with both its time stamps: TimeStamp1 at 0x45a and
// TimeStamp at 0x45e, each in seconds from 1970 as if the camera's clock were UTC.
QByteArray withCanonMarkIIIClock(const QByteArray &jpeg);

} // namespace testsupport
