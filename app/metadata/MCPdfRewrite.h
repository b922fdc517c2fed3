#pragma once

// A PDF written anew, for removals. The tool edits a PDF by appending a revision: what it
// removes stays in the file's bytes, in the earlier revision, and a reader that drops the last
// revision shows it again. Written anew, the PDF holds only the objects its current revision
// reaches, with no earlier revision and no object nothing refers to.
#include "app/metadata/ExifTool.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace MCPdfRewrite {

// Whether the file at `path` is a PDF (it begins with the PDF header).
bool isPdf(const QString &path);

// Writes the PDF at `path` anew into a temporary file beside it and moves that into its place.
// False, with the reason in `message` and the file as it was, where that cannot be done
// without loss: a PDF that cannot be read without repair, or a signed one (its signature would
// no longer hold).
bool writeAnew(const QString &path, QString *message);

// One value an edit removed: the tag that held it and the forms a PDF may store it in.
struct RemovedValue
{
    QString tag; // "PDF:CreateDate"
    QList<QByteArray> forms;
};
// The values of `before` (the photo's tags before the edit) that no tag of `after` holds any
// longer, each in the forms a PDF keeps it: as the tool reads it and, for a date, as the PDF
// date ("20130206160003") and the XMP date ("2013-02-06T16:00:03"). Values of fewer than four
// characters are left out: they would be found in any file.
QList<RemovedValue> removedValues(const QList<TagInfo> &before, const QList<TagInfo> &after);

// The tags of the values of `removed` the PDF at `path` still holds: in its bytes, in any string
// (decoded from the PDF's text encodings), in the decoded data of any stream but an image's
// pixels. Null, with `message`, when the PDF cannot be read.
std::optional<QStringList> tagsStillHeld(const QString &path, const QList<RemovedValue> &removed, QString *message);

} // namespace MCPdfRewrite
