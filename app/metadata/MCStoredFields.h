#pragma once

// A text value's stored field, as the tool's verbose listing shows it: a camera may keep more in
// the field than the readable text ("Digital Camera Back", a NUL, then the serial number), which
// no reader shows and which stays in the file's bytes when only the readable text is taken.
#include <QByteArray>
#include <QList>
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

// The text fields of the tags named `names` in exiftool's listing with "-v3": each with the
// offset and count its directory entry gives and the bytes the listing shows.
QList<StoredField> storedTextFields(const QByteArray &verbose, const QList<QByteArray> &names);

// What the field holds behind the NUL that ends its readable text, without the zeros and spaces
// around it: empty when that is nothing but padding.
QByteArray hiddenText(const StoredField &field);

// Sets every byte of each field of the file at `path` to zero, where the file holds at the
// field's offset the bytes the listing shows (an offset counted from elsewhere is left alone).
// The number of fields blanked; -1, with the message, when the file could not be written.
int blankStoredFields(const QString &path, const QList<StoredField> &fields, QString *message);

// The fields whose hidden text the file at `path` still holds anywhere in its bytes; null, with
// the message, when it cannot be read.
std::optional<QList<StoredField>> fieldsStillHeld(const QString &path, const QList<StoredField> &fields, QString *message);

} // namespace metadataplan
