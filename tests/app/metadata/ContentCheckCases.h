#pragma once

// A table of edits of one photo for the check by bytes: what each edit left, the regions it was
// allowed to change, and what the check must name (nothing, where the edit kept the content).
#include "app/metadata/MCContentCheck.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

struct ContentCheckCase
{
    const char *what;
    QByteArray after;
    QByteArrayList mayChange;
    QString named; // empty: no change
};

inline void expectContentCheck(const QByteArray &before, const QList<ContentCheckCase> &cases)
{
    for (const ContentCheckCase &edit : cases) {
        SCOPED_TRACE(edit.what);
        const QString said = MCContentCheck::changedContent(before, edit.after, MCPhotoContent::EditScope{edit.mayChange});
        if (edit.named.isEmpty())
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        else
            EXPECT_TRUE(said.contains(edit.named)) << said.toStdString();
    }
}

// A small JPEG: its own EXIF segment, a table, a frame header and a scan of `scan`'s bytes.
inline QByteArray smallJpeg(const QByteArray &scan, const QByteArray &ownExif = "own exif")
{
    const auto segment = [](char marker, const QByteArray &body) {
        const int length = body.size() + 2;
        return QByteArray("\xff", 1) + marker + char(length >> 8) + char(length & 0xff) + body;
    };
    return QByteArray("\xff\xd8", 2) + segment('\xe1', QByteArray("Exif\0\0", 6) + ownExif) +
           segment('\xdb', QByteArray(5, '\x01')) + segment('\xc0', QByteArray(9, '\x08')) +
           segment('\xda', QByteArray(6, '\x00')) + scan + QByteArray("\xff\xd9", 2);
}

} // namespace testsupport
