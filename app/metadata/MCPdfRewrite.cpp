#include "app/metadata/MCPdfRewrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

// No use of qpdf's old PointerHolder: its headers then say nothing of it.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <set>

namespace MCPdfRewrite {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCPdfRewrite", text); }

// The PDF read whole, without repair: a file that needs it would be written anew from a guess.
bool open(QPDF &pdf, const QString &path, QString *message)
{
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    try {
        pdf.processFile(QFile::encodeName(path).constData());
    } catch (const std::exception &failure) {
        *message = tr("The PDF cannot be read without repair, so it cannot be written anew without the removed "
                      "values: %1")
                       .arg(QString::fromLocal8Bit(failure.what()));
        return false;
    }
    return true;
}

// Whether the PDF carries a signature, which a file written anew would break.
bool isSigned(QPDF &pdf)
{
    QPDFObjectHandle root = pdf.getRoot();
    if (root.hasKey("/Perms"))
        return true;
    QPDFObjectHandle form = root.getKey("/AcroForm");
    if (!form.isDictionary())
        return false;
    QPDFObjectHandle flags = form.getKey("/SigFlags");
    return flags.isInteger() && (flags.getIntValue() & 1) != 0;
}

} // namespace

bool isPdf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

bool writeAnew(const QString &path, QString *message)
{
    QTemporaryFile written(QFileInfo(path).absolutePath() + QStringLiteral("/.quillonx-pdf-XXXXXX"));
    if (!written.open()) {
        *message = tr("The PDF could not be written anew: %1").arg(written.errorString());
        return false;
    }
    written.close();
    try {
        QPDF pdf;
        if (!open(pdf, path, message))
            return false;
        if (isSigned(pdf)) {
            *message = tr("The PDF is signed: written anew without the removed values, its signature would no longer "
                          "hold, and the tool only adds to it, which keeps them.");
            return false;
        }
        // The writer keeps the name's pointer until it writes: the bytes must outlive it.
        const QByteArray writtenName = QFile::encodeName(written.fileName());
        QPDFWriter writer(pdf, writtenName.constData());
        // Every stream as it is stored (the XMP packet uncompressed, as readers expect it), every
        // object the current revision reaches, and nothing else.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.setObjectStreamMode(qpdf_o_preserve);
        writer.setPreserveUnreferencedObjects(false);
        writer.write();
        if (pdf.anyWarnings()) {
            *message = tr("The PDF cannot be read without repair, so it cannot be written anew without the removed "
                          "values.");
            return false;
        }
    } catch (const std::exception &failure) {
        *message = tr("The PDF could not be written anew: %1").arg(QString::fromLocal8Bit(failure.what()));
        return false;
    }
    if (std::rename(QFile::encodeName(written.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        *message = tr("The PDF could not be written anew: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    written.setAutoRemove(false); // it is the PDF now
    return true;
}

QList<RemovedValue> removedValues(const QList<TagInfo> &before, const QList<TagInfo> &after)
{
    auto counted = [](const TagInfo &tag) {
        for (const char *group : {"File", "System", "ExifTool", "Composite"})
            if (tag.group[0] == group)
                return false;
        return tag.name != "XMPToolkit" && !tag.value.startsWith("(Binary data");
    };
    QSet<QByteArray> kept;
    for (const TagInfo &tag : after)
        if (counted(tag))
            kept.insert(tag.value.trimmed());
    static const QRegularExpression date(QStringLiteral("^(\\d{4}):(\\d{2}):(\\d{2})(?: (\\d{2}):(\\d{2}):(\\d{2}))?"));
    QList<RemovedValue> removed;
    for (const TagInfo &tag : before) {
        const QByteArray value = tag.value.trimmed();
        if (!counted(tag) || value.size() < 4 || kept.contains(value))
            continue;
        RemovedValue entry{QString::fromUtf8(tag.group[1] + ':' + tag.name), {}};
        if (const QRegularExpressionMatch m = date.match(QString::fromLatin1(value)); m.hasMatch()) {
            const QString day = m.captured(1) + m.captured(2) + m.captured(3);
            const QString isoDay = m.captured(1) + '-' + m.captured(2) + '-' + m.captured(3);
            if (m.captured(4).isEmpty()) {
                entry.forms << m.captured(0).toLatin1() << ("D:" + day).toLatin1() << isoDay.toLatin1();
            } else {
                const QString time = m.captured(4) + ':' + m.captured(5) + ':' + m.captured(6);
                entry.forms << m.captured(0).toLatin1() << (day + m.captured(4) + m.captured(5) + m.captured(6)).toLatin1()
                            << (isoDay + 'T' + time).toLatin1();
            }
        } else {
            entry.forms << value;
            // The items of a list as well ("one, two" is stored as its items in the XMP).
            for (const QByteArray &item : value.split(','))
                if (item.trimmed().size() >= 4 && item.trimmed() != value)
                    entry.forms << item.trimmed();
            QByteArray escaped = value;
            escaped.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
            if (escaped != value)
                entry.forms << escaped;
        }
        removed.append(entry);
    }
    return removed;
}

std::optional<QStringList> tagsStillHeld(const QString &path, const QList<RemovedValue> &removed, QString *message)
{
    QStringList held;
    auto search = [&](QByteArrayView data) {
        for (const RemovedValue &value : removed)
            if (!held.contains(value.tag) &&
                std::any_of(value.forms.begin(), value.forms.end(), [&](const QByteArray &form) { return data.contains(form); }))
                held << value.tag;
    };
    try {
        QPDF pdf;
        if (!open(pdf, path, message))
            return std::nullopt;
        // Streams that hold what a page shows or how it is drawn, not metadata: pixels, pages' and
        // forms' contents, fonts.
        std::set<QPDFObjGen> drawn;
        std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
        std::function<void(QPDFObjectHandle, int)> walk = [&](QPDFObjectHandle object, int depth) {
            if (depth > 64)
                return;
            if (object.isString()) {
                search(object.getUTF8Value());
                search(object.getStringValue());
            } else if (object.isArray()) {
                for (QPDFObjectHandle &item : object.getArrayAsVector())
                    if (!item.isIndirect())
                        walk(item, depth + 1);
            } else if (object.isDictionary() || object.isStream()) {
                for (auto &[key, item] : (object.isStream() ? object.getDict() : object).getDictAsMap()) {
                    if (key == "/Contents" || key == "/FontFile" || key == "/FontFile2" || key == "/FontFile3") {
                        if (item.isIndirect())
                            drawn.insert(item.getObjGen());
                        for (QPDFObjectHandle &part : item.isArray() ? item.getArrayAsVector() : std::vector<QPDFObjectHandle>())
                            if (part.isIndirect())
                                drawn.insert(part.getObjGen());
                    }
                    if (!item.isIndirect())
                        walk(item, depth + 1);
                }
            }
        };
        walk(pdf.getTrailer(), 0);
        for (QPDFObjectHandle &object : objects)
            walk(object, 0);
        for (QPDFObjectHandle &object : objects) {
            if (!object.isStream() || drawn.count(object.getObjGen()) > 0)
                continue;
            QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
            if (subtype.isName() && (subtype.getName() == "/Image" || subtype.getName() == "/Form"))
                continue;
            std::shared_ptr<Buffer> data;
            try {
                data = object.getStreamData(qpdf_dl_generalized);
            } catch (const std::exception &) {
                data = object.getRawStreamData(); // a filter qpdf cannot undo: its bytes as stored
            }
            if (data)
                search(QByteArrayView(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize())));
        }
    } catch (const std::exception &failure) {
        *message = tr("The PDF could not be read again after writing: %1").arg(QString::fromLocal8Bit(failure.what()));
        return std::nullopt;
    }
    return held;
}

} // namespace MCPdfRewrite
