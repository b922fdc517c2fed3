#include "app/metadata/MCStoredFields.h"

#include "platform/imageio/MCRawRecords.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace metadataplan {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCMetadataManager", text); }

// A line of the listing without the bars that show its depth.
QByteArray bare(const QByteArray &line)
{
    qsizetype at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '|'))
        ++at;
    return line.mid(at);
}

} // namespace

QList<StoredField> storedFields(const QByteArray &verbose, const QList<QByteArray> &names, bool textOnly)
{
    // "3)  SerialNumber = Digital Camera Back", then "- Tag 0x09ce (32 bytes, string[32]):", then
    // lines of sixteen bytes each, "0196: 44 69 67 ... [Digital Camera B]".
    static const QRegularExpression named(QStringLiteral("^\\d+\\)\\s+([A-Za-z0-9_-]+)(?: = |\\s*$)"));
    static const QRegularExpression entry(QStringLiteral("^- Tag 0x[0-9a-fA-F]+ \\((\\d+) bytes, (\\w+)\\[\\d+\\]\\):"));
    static const QRegularExpression hexLine(QStringLiteral("^([0-9a-fA-F]+): ((?:[0-9a-fA-F]{2} ?)+)"));
    QList<StoredField> fields;
    QByteArray name;
    StoredField *open = nullptr;
    for (const QByteArray &whole : verbose.split('\n')) {
        const QString line = QString::fromLatin1(bare(whole));
        if (open) {
            if (const QRegularExpressionMatch hex = hexLine.match(line); hex.hasMatch()) {
                bool ok = false;
                const qint64 offset = hex.captured(1).toLongLong(&ok, 16);
                if (!ok)
                    break;
                if (open->offset < 0)
                    open->offset = offset;
                else if (offset != open->offset + open->shown.size()) {
                    open = nullptr; // not one run of bytes: not a field to address
                    fields.removeLast();
                    continue;
                }
                open->shown += QByteArray::fromHex(hex.captured(2).toLatin1());
                continue;
            }
            if (open->offset < 0 || open->shown.isEmpty() || open->shown.size() > open->length)
                fields.removeLast();
            open = nullptr;
        }
        if (const QRegularExpressionMatch match = named.match(line); match.hasMatch()) {
            name = match.captured(1).toLatin1();
            continue;
        }
        if (const QRegularExpressionMatch match = entry.match(line);
            match.hasMatch() && names.contains(name) && (!textOnly || match.captured(2) == QLatin1String("string"))) {
            StoredField field;
            field.name = name;
            field.length = match.captured(1).toLongLong();
            fields << field;
            open = &fields.last();
        }
        name.clear();
    }
    if (open && (open->offset < 0 || open->shown.isEmpty() || open->shown.size() > open->length))
        fields.removeLast();
    return fields;
}

QList<StoredField> rawSerialFields(const QByteArray &file)
{
    QList<StoredField> fields;
    for (const platform::RawRecordField &record : platform::x3fPropertyFields(file, "CAMSERIAL")) {
        const QByteArray bytes = record.bytes(file);
        // Blank already: nothing but its NUL, or zeros.
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0' || c == '0'; }))
            continue;
        fields << StoredField{"SerialNumber", record.at, record.length, bytes};
    }
    return fields;
}

QByteArray hiddenText(const StoredField &field)
{
    const qsizetype end = field.shown.indexOf('\0');
    if (end < 0)
        return {};
    // Kept as stored between its first and last byte that is not padding, so that it is found
    // in the bytes as it stands there.
    const auto padding = [](char c) { return c == '\0' || c == ' '; };
    qsizetype first = end, last = field.shown.size();
    while (first < last && padding(field.shown[first]))
        ++first;
    while (last > first && padding(field.shown[last - 1]))
        --last;
    return field.shown.mid(first, last - first);
}

namespace {

// Where the field stands in the file: at its offset where the file holds the bytes shown there,
// else at the one place that holds them (at least 16 bytes, so that they tell one place); -1 at
// none.
qint64 placeOfField(QFile &file, const StoredField &field)
{
    if (field.offset < 0 || field.length <= 0 || field.shown.isEmpty())
        return -1;
    if (field.offset + field.length <= file.size() && file.seek(field.offset) && file.read(field.shown.size()) == field.shown)
        return field.offset;
    if (field.shown.size() < 16)
        return -1;
    const qint64 size = file.size();
    const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    if (!mapped)
        return -1;
    const QByteArrayView bytes(reinterpret_cast<const char *>(mapped), size);
    const qsizetype at = bytes.indexOf(field.shown);
    const bool once = at >= 0 && bytes.indexOf(field.shown, at + 1) < 0 && at + field.length <= size;
    file.unmap(const_cast<uchar *>(mapped));
    return once ? at : -1;
}

// Writes `bytes` at `at`; false, with the message, when the file could not be written.
bool writeAt(QFile &file, qint64 at, const QByteArray &bytes, QString *message)
{
    if (file.seek(at) && file.write(bytes) == bytes.size())
        return true;
    *message = tr("The photo could not be written: %1").arg(file.errorString());
    return false;
}

} // namespace

int blankStoredFields(const QString &path, const QList<StoredField> &fields, QString *message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *message = tr("The photo could not be written: %1").arg(file.errorString());
        return -1;
    }
    int blanked = 0;
    for (const StoredField &field : fields) {
        const qint64 at = placeOfField(file, field);
        if (at < 0)
            continue;
        if (!writeAt(file, at, QByteArray(field.length, '\0'), message))
            return -1;
        ++blanked;
    }
    if (blanked > 0 && !file.flush()) {
        *message = tr("The photo could not be written: %1").arg(file.errorString());
        return -1;
    }
    return blanked;
}

int blankMomentsInFields(const QString &path, const QList<StoredField> &fields, const QList<QByteArray> &moments,
                         QString *message)
{
    static const QByteArray none("0000:00:00 00:00:00");
    QList<QPair<QByteArray, QByteArray>> changes;
    for (const QByteArray &moment : moments)
        if (moment.size() == none.size())
            changes.append({moment, none});
    return rewriteMomentsInFields(path, fields, changes, message);
}

int rewriteMomentsInFields(const QString &path, const QList<StoredField> &fields,
                           const QList<QPair<QByteArray, QByteArray>> &changes, QString *message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *message = tr("The photo could not be written: %1").arg(file.errorString());
        return -1;
    }
    int rewritten = 0;
    for (const StoredField &field : fields) {
        const qint64 at = placeOfField(file, field);
        if (at < 0)
            continue;
        for (const auto &[moment, text] : changes) {
            if (moment.isEmpty() || moment.size() != text.size())
                continue;
            for (qsizetype in = field.shown.indexOf(moment); in >= 0; in = field.shown.indexOf(moment, in + moment.size())) {
                if (in + moment.size() > field.length)
                    break;
                if (!writeAt(file, at + in, text, message))
                    return -1;
                ++rewritten;
            }
        }
    }
    if (rewritten > 0 && !file.flush()) {
        *message = tr("The photo could not be written: %1").arg(file.errorString());
        return -1;
    }
    return rewritten;
}

std::optional<QList<StoredField>> fieldsStillHeld(const QString &path, const QList<StoredField> &fields, QString *message)
{
    QList<StoredField> hidden;
    for (const StoredField &field : fields)
        if (!hiddenText(field).isEmpty())
            hidden << field;
    if (hidden.isEmpty())
        return hidden;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *message = tr("The photo could not be read again after writing.");
        return std::nullopt;
    }
    const qint64 size = file.size();
    const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    QByteArray read;
    if (!mapped && size > 0) {
        read = file.readAll();
        if (read.size() != size) {
            *message = tr("The photo could not be read again after writing.");
            return std::nullopt;
        }
    }
    const QByteArrayView bytes = mapped ? QByteArrayView(reinterpret_cast<const char *>(mapped), size) : QByteArrayView(read);
    QList<StoredField> held;
    for (const StoredField &field : hidden)
        if (bytes.indexOf(hiddenText(field)) >= 0)
            held << field;
    return held;
}

} // namespace metadataplan
