/*
 * Pure string helpers: file sizes in decimal units, paths split into components and compared by
 * them, the last digit run of a name, and case changes. hasPrefixPath and containsSubPath both
 * build on pathComponents.
 */
#include "app/model/MCStringQuillon.h"

#include <QCoreApplication>

#include <algorithm>

namespace MCStringQuillon {

QString stringFromFileSize(quint64 byteCount, quint64 precision)
{
    // Marked for translation in the "MCFileSize" context and translated when a size is formatted.
    static const char *const kUnits[] = {QT_TRANSLATE_NOOP("MCFileSize", "B"), QT_TRANSLATE_NOOP("MCFileSize", "KB"),
                                         QT_TRANSLATE_NOOP("MCFileSize", "MB"), QT_TRANSLATE_NOOP("MCFileSize", "GB"),
                                         QT_TRANSLATE_NOOP("MCFileSize", "TB")};
    double value = double(byteCount);
    int unit = 0;
    // Divides by 1000, up to TB at most: 1536000 becomes 1536 KB, then 1.536 MB, printed "1.54 MB"
    // at precision 2.
    while (unit < 4 && value >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    // More decimals than a double holds only print noise.
    const int decimals = int(std::min<quint64>(precision, 17));
    return QString::number(value, 'f', decimals) + QLatin1Char(' ')
        + QCoreApplication::translate("MCFileSize", kUnits[unit]);
}

QStringList pathComponents(const QString &path)
{
    // "/a//b/" gives "/", "a", "b"; "" gives an empty list.
    QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.startsWith(QLatin1Char('/')))
        components.prepend(QStringLiteral("/"));
    return components;
}

bool hasPrefixPath(const QString &path, const QString &prefix)
{
    if (!path.startsWith(prefix))
        return false;
    const QStringList prefixComponents = pathComponents(prefix);
    if (prefixComponents.isEmpty())
        return false;
    const QStringList components = pathComponents(path);
    const qsizetype last = prefixComponents.size() - 1;
    // The string prefix alone would accept "/a/bc" for "/a/b"; comparing the prefix's last
    // component with the path's component at the same index ("bc" against "b") rejects it.
    return components.size() > last && components.at(last) == prefixComponents.at(last);
}

bool containsSubPath(const QString &path, const QString &other)
{
    const QStringList a = pathComponents(path);
    const QStringList b = pathComponents(other);
    const qsizetype count = std::min(a.size(), b.size());
    if (count == 0)
        return false;
    // Only the shorter list is compared with the start of the longer: "/a" and "/a/b" match, "a"
    // and "/a" do not, and an empty side gives false.
    return std::equal(a.cbegin(), a.cbegin() + count, b.cbegin());
}

QString indexStringFromName(const QString &name, QString *nameWithoutIndex, QString *nameSuffix)
{
    qsizetype end = name.size(); // one past the last digit of the run
    // isDigit follows Unicode, so digits of other scripts count too.
    while (end > 0 && !name.at(end - 1).isDigit())
        --end;
    qsizetype start = end;
    while (start > 0 && name.at(start - 1).isDigit())
        --start;
    if (start == end) {
        if (nameWithoutIndex)
            *nameWithoutIndex = name;
        if (nameSuffix)
            *nameSuffix = QString();
        return {};
    }
    if (nameWithoutIndex)
        *nameWithoutIndex = name.left(start);
    if (nameSuffix)
        *nameSuffix = name.mid(end);
    return name.mid(start, end - start);
}

QString changeCase(const QString &text, qint64 caseKind)
{
    switch (caseKind) {
    case 1:
        return text.toUpper();
    case 2:
        return text.toLower();
    case 3: {
        // Word by word so that a letter whose case form is longer ("ß") stays in its word.
        QString out;
        out.reserve(text.size());
        qsizetype i = 0;
        while (i < text.size()) {
            qsizetype end = i;
            const bool blank = text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')
                               || text.at(i) == QLatin1Char('\n') || text.at(i) == QLatin1Char('\r');
            if (blank) {
                out.append(text.at(i));
                ++i;
                continue;
            }
            while (end < text.size() && text.at(end) != QLatin1Char(' ') && text.at(end) != QLatin1Char('\t')
                   && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
                ++end;
            // A word starting with a surrogate pair upper-cases both halves together; the rest of
            // the word goes to lower case, so "hELLO wORLD" gives "Hello World".
            const qsizetype first = text.at(i).isHighSurrogate() && i + 1 < end ? 2 : 1;
            out.append(text.mid(i, first).toUpper());
            out.append(text.mid(i + first, end - i - first).toLower());
            i = end;
        }
        return out;
    }
    default:
        return text;
    }
}

} // namespace MCStringQuillon
