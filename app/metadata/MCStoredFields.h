#pragma once

// A text value's stored field, as the tool's verbose listing shows it: a camera may keep more in
// the field than the readable text ("Digital Camera Back", a NUL, then the serial number), which
// no reader shows and which stays in the file's bytes when only the readable text is taken.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace metadataplan {

struct StoredField
{
    QByteArray name;    // the tag's name
    qint64 offset = -1; // of its first byte, from the start of the file
    qint64 length = 0;  // the field's bytes, as its directory entry counts them
    QByteArray shown;   // its first bytes as the listing shows them (all of a short field)
};

// The fields of the tags named `names` in exiftool's listing with "-v3" (with `textOnly`, those
// stored as text): each with the offset and count its directory entry gives and the bytes the
// listing shows.
QList<StoredField> storedFields(const QByteArray &verbose, const QList<QByteArray> &names, bool textOnly);
inline QList<StoredField> storedTextFields(const QByteArray &verbose, const QList<QByteArray> &names)
{
    return storedFields(verbose, names, true);
}

// The fields in which the camera raw `file` keeps its camera's serial number in a record of its
// own, outside its EXIF and maker note, which the tool neither writes nor removes: an X3F's
// "CAMSERIAL" property (its UTF-16 text and the NUL that ends it), where it names a number. Each
// named as the tool names the tag ("SerialNumber"); empty for any other file.
QList<StoredField> rawSerialFields(const QByteArray &file);

// What the field holds behind the NUL that ends its readable text, without the zeros and spaces
// around it: empty when that is nothing but padding.
QByteArray hiddenText(const StoredField &field);

// Sets every byte of each field of the file at `path` to zero. A field stands where the file
// holds the bytes the listing shows: at its offset, or, where the listing counts offsets from
// elsewhere (a JPEG's Exif block, a maker note's own base), at the one place in the file that
// holds them; a field found at none is left alone.
// The number of fields blanked; -1, with the message, when the file could not be written.
int blankStoredFields(const QString &path, const QList<StoredField> &fields, QString *message);
// Writes each of `moments` ("yyyy:MM:dd HH:mm:ss") a field holds as text as no date
// ("0000:00:00 00:00:00") where it stands in the file, the rest of the field as it was. The
// number of moments blanked; -1, with the message, when the file could not be written.
int blankMomentsInFields(const QString &path, const QList<StoredField> &fields, const QList<QByteArray> &moments,
                         QString *message);
// Writes each moment a field holds as text as the text its change gives it (of the same length:
// the moment moved by a shift), where the field stands in the file, the rest of the field as it
// was. Each change is made in the bytes as the listing showed them, so a moment written is never
// changed again. The number of moments written; -1, with the message, when the file could not be
// written.
int rewriteMomentsInFields(const QString &path, const QList<StoredField> &fields,
                           const QList<QPair<QByteArray, QByteArray>> &changes, QString *message);

// The fields whose hidden text the file at `path` still holds anywhere in its bytes; null, with
// the message, when it cannot be read.
std::optional<QList<StoredField>> fieldsStillHeld(const QString &path, const QList<StoredField> &fields, QString *message);

} // namespace metadataplan
