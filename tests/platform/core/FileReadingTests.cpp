// Reading the head of a file: only as many pieces as the reader asks for, the whole file when
// it asks for all or the file ends first.
#include "platform/core/MCFileReading.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(FileReading, AHeadIsReadUntilTheReaderHasEnough)
{
    const QString folder = testsupport::makeTemporaryFolder("head");
    const QString path = QDir(folder).filePath("file.bin");
    QByteArray bytes(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) % 251);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    struct Case
    {
        const char *name;
        std::function<qsizetype(const QByteArray &)> enough;
        qsizetype expected;  // bytes handed back
        qsizetype mostAsked; // the most bytes the reader was shown
    };
    const Case cases[] = {
        {"the first piece suffices", [](const QByteArray &) { return qsizetype(100); }, 100, 64 * 1024},
        {"more pieces", [](const QByteArray &d) { return d.size() >= 200 * 1024 ? qsizetype(150000) : 0; }, 150000,
         256 * 1024},
        {"the whole file asked for", [](const QByteArray &) { return qsizetype(-1); }, bytes.size(), 64 * 1024},
        {"never enough", [](const QByteArray &) { return qsizetype(0); }, bytes.size(), 256 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qsizetype shown = 0;
        std::shared_ptr<const platform::OpenedFile> rest;
        const platform::FileContents contents = platform::readRegularFileHead(
            path,
            [&](const QByteArray &data) {
                shown = std::max(shown, data.size());
                // What the reader is shown is always the file's own first bytes.
                EXPECT_EQ(data, bytes.left(data.size()));
                return c.enough(data);
            },
            &rest);
        ASSERT_TRUE(contents.isRead());
        EXPECT_FALSE(contents.truncated);
        EXPECT_EQ(contents.data, bytes.left(c.expected));
        EXPECT_EQ(shown, c.mostAsked);
        // A head short of the whole file leaves the file open for the rest, read at any offset
        // but never past the size it had.
        ASSERT_EQ(bool(rest), c.expected < bytes.size());
        if (rest) {
            EXPECT_EQ(rest->size(), bytes.size());
            QByteArray piece(1000, '\0');
            EXPECT_EQ(rest->read(123456, piece.data(), piece.size()), 1000);
            EXPECT_EQ(piece, bytes.mid(123456, 1000));
            EXPECT_EQ(rest->read(bytes.size() - 10, piece.data(), piece.size()), 10);
            EXPECT_EQ(rest->read(bytes.size(), piece.data(), piece.size()), 0);
            EXPECT_EQ(rest->readAll().data, bytes);
        }
    }

    // A file smaller than the first piece is read whole without asking; a missing one is missing.
    bool asked = false;
    const QString small = QDir(folder).filePath("small.bin");
    QFile smallFile(small);
    ASSERT_TRUE(smallFile.open(QIODevice::WriteOnly));
    smallFile.write("12345");
    smallFile.close();
    EXPECT_EQ(platform::readRegularFileHead(small, [&](const QByteArray &) { return asked = true, qsizetype(1); }).data,
              QByteArray("12345"));
    EXPECT_FALSE(asked);
    EXPECT_EQ(platform::readRegularFileHead(QDir(folder).filePath("none"), [](const QByteArray &) { return 1; }).status,
              platform::FileReadStatus::Missing);
}
