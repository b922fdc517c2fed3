#include "app/metadata/MCMotionPhotoDirectory.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>

namespace MCMotionPhotoDirectory {

namespace {

const QByteArray containerNamespace = "http://ns.google.com/photos/1.0/container/";
const QByteArray itemNamespace = "http://ns.google.com/photos/1.0/container/item/";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One number of the directory in the bytes: its digits, and the whitespace right in front of its
// name, which may be traded for digits (between attributes, or between elements).
struct Field
{
    quint64 value = 0;
    qint64 at = -1; // of the digits; -1 where the item has no such field
    qint64 size = 0;
    qint64 spaceAt = 0;
    qint64 spaceSize = 0;
};

struct Entry
{
    Field length;
    Field padding;
};

struct Directory
{
    QList<Entry> entries;
    qint64 start = 0;         // of the directory's element
    qint64 paddingAt = -1;    // the packet's padding, in front of its end
    qint64 paddingSize = 0;
};

// The prefix `uri` is declared with in `bytes` (xmlns:PREFIX="uri"), empty where it is not.
QByteArray prefixOf(const QByteArray &bytes, const QByteArray &uri, qint64 end)
{
    for (const char quote : {'"', '\''}) {
        const qint64 at = bytes.indexOf(quote + uri + quote);
        if (at < 7 || at >= end || bytes[at - 1] != '=')
            continue;
        const qint64 declaration = bytes.lastIndexOf("xmlns:", at);
        if (declaration < 0)
            continue;
        const QByteArray prefix = bytes.mid(declaration + 6, at - 1 - declaration - 6);
        if (!prefix.isEmpty() && std::none_of(prefix.begin(), prefix.end(), isSpace))
            return prefix;
    }
    return {};
}

// The field `name` within [from, to): as an attribute (name="digits") or an element
// (<name>digits</...>). nullopt where it is there but holds no number.
std::optional<Field> fieldIn(const QByteArray &bytes, const QByteArray &name, qint64 from, qint64 to)
{
    Field field;
    qint64 nameAt = -1;
    // Searched within the item only: an item without the field must not cost a search of the
    // rest of the file, once per item.
    const QByteArrayView within = QByteArrayView(bytes).first(to);
    for (qint64 at = within.indexOf(name, from); at >= 0; at = within.indexOf(name, at + 1)) {
        if (at == 0 || at + name.size() >= to)
            break;
        const char before = bytes[at - 1], after = bytes[at + name.size()];
        if (isSpace(before) && after == '=' && at + name.size() + 1 < to &&
            (bytes[at + name.size() + 1] == '"' || bytes[at + name.size() + 1] == '\'')) {
            nameAt = at;
            field.at = at + name.size() + 2;
            break;
        }
        if (before == '<' && after == '>') {
            nameAt = at - 1;
            field.at = at + name.size() + 1;
            break;
        }
    }
    if (nameAt < 0) {
        field.at = -1;
        return field;
    }
    while (field.at + field.size < to && field.size <= 19 && bytes[field.at + field.size] >= '0' &&
           bytes[field.at + field.size] <= '9') {
        field.value = field.value * 10 + quint64(bytes[field.at + field.size] - '0');
        ++field.size;
    }
    if (field.size == 0 || field.size > 19 || field.at + field.size >= to)
        return std::nullopt;
    const char end = bytes[field.at + field.size];
    if (end != '"' && end != '\'' && end != '<')
        return std::nullopt;
    field.spaceAt = nameAt;
    while (field.spaceAt > from && isSpace(bytes[field.spaceAt - 1]))
        --field.spaceAt;
    field.spaceSize = nameAt - field.spaceAt;
    return field;
}

// The first container directory in `bytes` before `end`; nullopt where there is none or it cannot
// be read as numbers.
std::optional<Directory> findDirectory(const QByteArray &bytes, qint64 end)
{
    if (!bytes.contains(itemNamespace))
        return std::nullopt;
    const QByteArray container = prefixOf(bytes, containerNamespace, end);
    const QByteArray item = prefixOf(bytes, itemNamespace, end);
    if (container.isEmpty() || item.isEmpty())
        return std::nullopt;
    Directory directory;
    directory.start = bytes.indexOf('<' + container + ":Directory");
    const qint64 close = bytes.indexOf("</" + container + ":Directory>", directory.start);
    if (directory.start < 0 || close < 0 || close > end)
        return std::nullopt;
    QList<qint64> items;
    for (qint64 at = bytes.indexOf("<rdf:li", directory.start); at >= 0 && at < close; at = bytes.indexOf("<rdf:li", at + 1))
        items << at;
    items << close;
    for (qsizetype i = 0; i + 1 < items.size(); ++i) {
        const std::optional<Field> length = fieldIn(bytes, item + ":Length", items.at(i), items.at(i + 1));
        const std::optional<Field> padding = fieldIn(bytes, item + ":Padding", items.at(i), items.at(i + 1));
        if (!length || !padding)
            return std::nullopt;
        directory.entries.append({*length, *padding});
    }
    // The packet's padding: the whitespace in front of its end, the packet's own.
    const qint64 packetEnd = bytes.indexOf("<?xpacket end", close);
    const qint64 nextPacket = bytes.indexOf("<?xpacket begin", close);
    if (packetEnd >= 0 && (nextPacket < 0 || nextPacket > packetEnd)) {
        directory.paddingAt = packetEnd;
        while (directory.paddingAt > close && isSpace(bytes[directory.paddingAt - 1]))
            --directory.paddingAt;
        directory.paddingSize = packetEnd - directory.paddingAt;
    }
    return directory;
}

QList<Item> itemsOf(const Directory &directory)
{
    QList<Item> items;
    for (const Entry &entry : directory.entries)
        items.append({entry.length.value, entry.padding.value, entry.length.at >= 0, entry.padding.at >= 0});
    return items;
}

// Whether `data` starts as the media a directory lists do: a JPEG, a PNG, or a file of boxes (an
// MP4 or QuickTime clip, a HEIF). A directory whose lengths point elsewhere does not describe the
// file.
bool startsAMedium(QByteArrayView data)
{
    return data.startsWith(QByteArrayView("\xff\xd8\xff", 3)) || data.startsWith(QByteArrayView("\x89PNG", 4)) ||
           (data.size() >= 8 && data.sliced(4, 4) == QByteArrayView("ftyp"));
}

QString text(const char *source) { return QCoreApplication::translate("MCMotionPhotoDirectory", source); }

} // namespace

bool isOfAKind(const QByteArray &head)
{
    return head.startsWith(QByteArrayView("\xff\xd8\xff", 3)) || head.mid(4, 4) == "ftyp";
}

bool mayHoldOne(const QByteArray &file) { return file.contains(itemNamespace); }

QList<Item> directoryOf(const QByteArray &bytes)
{
    const std::optional<Directory> directory = findDirectory(bytes, bytes.size());
    return directory ? itemsOf(*directory) : QList<Item>();
}

QList<qint64> itemStarts(const QByteArray &file, const QList<Item> &items)
{
    if (items.size() < 2)
        return {};
    QList<qint64> starts(items.size(), 0);
    quint64 behind = 0;
    for (qsizetype k = items.size() - 1; k >= 1; --k) {
        const Item &item = items.at(k);
        if (!item.hasLength || item.padding > item.length || item.length > quint64(file.size()) - behind)
            return {};
        behind += item.length;
        starts[k] = file.size() - qint64(behind);
        if (!startsAMedium(QByteArrayView(file).sliced(starts.at(k), qsizetype(item.length - item.padding))))
            return {};
    }
    const Item &primary = items.first();
    if (primary.hasLength && primary.length > 0 && primary.length + primary.padding != quint64(starts.at(1)))
        return {};
    return starts;
}

std::optional<QByteArray> madeTrue(const QByteArray &before, const QByteArray &after, QString *message)
{
    const QList<Item> was = directoryOf(before);
    const QList<qint64> wasAt = itemStarts(before, was);
    if (wasAt.isEmpty())
        return QByteArray(); // none, or one that did not describe the photo before either
    const std::optional<Directory> directory = findDirectory(after, after.size());
    if (!directory || directory->entries.size() != was.size())
        return QByteArray(); // the edit took the directory or made another
    // Each item's data, found from the file's end: where it stands now.
    const qsizetype count = was.size();
    QList<QByteArray> data(count);
    QList<qint64> now(count, 0);
    qint64 limit = after.size();
    for (qsizetype k = count - 1; k >= 1; --k) {
        data[k] = QByteArray::fromRawData(before.constData() + wasAt.at(k), qsizetype(was.at(k).length - was.at(k).padding));
        const qint64 from = limit - data.at(k).size();
        now[k] = data.at(k).isEmpty() || from < 0 ? -1 : after.lastIndexOf(data.at(k), from);
        if (now.at(k) < 0 || now.at(k) + data.at(k).size() > limit) {
            *message = text("The motion photo's clip or another of its items was not found whole in the photo after "
                            "writing. The photo was left as it was.");
            return std::nullopt;
        }
        limit = now.at(k);
    }
    if (directory->start >= now.at(1))
        return QByteArray(); // a directory inside an item's data is that item's own
    // The numbers that describe the file as it now stands.
    QList<std::pair<const Field *, quint64>> wanted;
    const Entry &primary = directory->entries.first();
    if (was.first().hasLength && was.first().length > 0) {
        if (quint64(now.at(1)) < primary.padding.value) {
            *message = text("The motion photo's container directory cannot describe the photo after writing. The photo "
                            "was left as it was.");
            return std::nullopt;
        }
        wanted.append({&primary.length, quint64(now.at(1)) - primary.padding.value});
    }
    for (qsizetype k = 1; k < count; ++k) {
        const quint64 length = quint64((k + 1 < count ? now.at(k + 1) : after.size()) - now.at(k));
        wanted.append({&directory->entries.at(k).length, length});
        wanted.append({&directory->entries.at(k).padding, length - quint64(data.at(k).size())});
    }
    QList<std::pair<const Field *, QByteArray>> changes;
    qint64 growth = 0;
    for (const auto &[field, value] : wanted) {
        if (field->at >= 0 && field->value == value)
            continue;
        if (field->at < 0 && value == 0)
            continue; // no padding stated is none
        if (field->at < 0) {
            *message = text("The motion photo's container directory has no place for an item's new length or padding. "
                            "The photo was left as it was.");
            return std::nullopt;
        }
        changes.append({field, QByteArray::number(value)});
        growth += changes.last().second.size() - field->size;
    }
    if (changes.isEmpty())
        return QByteArray();
    // The packet keeps its size: digits gained take whitespace from the packet's padding, then
    // from in front of the fields; digits lost leave spaces in front of the first field changed.
    std::sort(changes.begin(), changes.end(), [](const auto &a, const auto &b) { return a.first->at < b.first->at; });
    QList<qint64> spaceTaken(changes.size(), 0);
    qint64 paddingTaken = 0;
    if (growth > 0) {
        paddingTaken = std::min(growth, directory->paddingSize);
        qint64 left = growth - paddingTaken;
        for (qsizetype i = 0; i < changes.size() && left > 0; ++i) {
            spaceTaken[i] = std::min(left, std::max<qint64>(0, changes.at(i).first->spaceSize - 1));
            left -= spaceTaken.at(i);
        }
        if (left > 0) {
            *message = text("The motion photo's container directory cannot take its new lengths without moving the "
                            "photo's data. The photo was left as it was.");
            return std::nullopt;
        }
    }
    QByteArray result;
    result.reserve(after.size());
    qint64 at = 0;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const Field &field = *changes.at(i).first;
        result += QByteArrayView(after).sliced(at, field.spaceAt - at);
        if (growth < 0 && i == 0)
            result += QByteArray(-growth, ' ');
        result += QByteArrayView(after).sliced(field.spaceAt + spaceTaken.at(i), field.at - field.spaceAt - spaceTaken.at(i));
        result += changes.at(i).second;
        at = field.at + field.size;
    }
    if (paddingTaken > 0) {
        result += QByteArrayView(after).sliced(at, directory->paddingAt - at);
        at = directory->paddingAt + paddingTaken;
    }
    result += QByteArrayView(after).sliced(at);
    // Nothing moved, and the directory now finds every item where it stands.
    const QList<qint64> described = itemStarts(result, directoryOf(result));
    if (result.size() != after.size() || described.size() != count || described.mid(1) != now.mid(1)) {
        *message = text("The motion photo's container directory cannot describe the photo after writing. The photo "
                        "was left as it was.");
        return std::nullopt;
    }
    return result;
}

} // namespace MCMotionPhotoDirectory
