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

} // namespace testsupport
