/*
 * Tests how applications are chosen to open several files at once and how the "open with" menu is
 * built from that choice. OpenWithFixture points the XDG data and config variables at a temporary
 * folder, installs five desktop entries and a mimeapps.list there, and writes three photos.
 * TearDown puts the variables back. The first two tests then rewrite mimeapps.list partway through
 * and expect the next lookup to see the new defaults. The last two tests check, without the
 * fixture, how names keep their ampersands and how menu items are removed by tag.
 */
#include "halvard/ui/MCMenuExtensions.h"
#include "halvard/ui/MCWorkspaceExtensions.h"
#include "platform/desktop/MCWorkspace.h"

#include "tests/support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QKeySequence>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// A fatal assertion here returns only from this helper, not from the calling test. Truncating
// means a rewritten mimeapps.list holds only the new lines.
void writeFile(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Installed applications and a user's mimeapps.list in XDG folders of the test's own; two JPEG
// files and a PNG file to open.
class OpenWithFixture : public ::testing::Test
{
protected:
    // The MIME folder must be located before XDG_DATA_HOME changes, since afterwards
    // QStandardPaths would search only the test's own folders.
    void SetUp() override
    {
        // The desktop's MIME database lives in the data folders too: the test's own data
        // folder links to it, so file types are still known.
        const QString mime = QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime",
                                                    QStandardPaths::LocateDirectory);
        root = testsupport::makeTemporaryFolder("openwith");
        for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"})
            saved.append({name, qgetenv(name)});
        qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
        ASSERT_TRUE(QDir().mkpath(root + "/data"));
        if (!mime.isEmpty()) {
            ASSERT_TRUE(QFile::link(mime, root + "/data/mime"));
        }
        // These system folders are never created, so no application or default installed on the
        // machine reaches the results.
        qputenv("XDG_DATA_DIRS", (root + "/system").toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + "/system-config").toUtf8());
        // Left set, it could select a desktop-specific mimeapps list instead of the plain one
        // written below.
        qunsetenv("XDG_CURRENT_DESKTOP");
        const QString apps = root + "/data/applications/";
        // Four applications take both types and one takes JPEG only. "albums" starts in lower case
        // while the id "Batch.desktop" starts in upper case, so the tests can show that sorting is
        // case-sensitive, both by id and by name.
        writeFile(apps + "viewer.desktop", application("Viewer", "image/jpeg;image/png;"));
        writeFile(apps + "zoom.desktop", application("Zoom", "image/jpeg;image/png;"));
        writeFile(apps + "albums.desktop", application("albums", "image/jpeg;image/png;"));
        writeFile(apps + "Batch.desktop", application("Batch", "image/jpeg;image/png;"));
        writeFile(apps + "jpegonly.desktop", application("JPEG Only", "image/jpeg;"));
        // Viewer is the default for both types, so it is the default that every photo shares.
        writeFile(root + "/config/mimeapps.list",
                  "[Default Applications]\nimage/jpeg=viewer.desktop\nimage/png=viewer.desktop\n");
        photos = testsupport::makeTemporaryFolder("photos");
        jpeg1 = photos + "/1.jpg";
        // Two extensions of the same type.
        jpeg2 = photos + "/2.jpeg";
        png = photos + "/3.png";
        writeFile(jpeg1, QByteArray("\xFF\xD8\xFF\xE0", 4));
        writeFile(jpeg2, QByteArray("\xFF\xD8\xFF\xE0", 4));
        writeFile(png, QByteArray("\x89PNG\r\n\x1A\n", 8));
    }
    void TearDown() override
    {
        for (const auto &[name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    // Builds a minimal desktop entry whose Exec line takes a list of files.
    static QByteArray application(const QByteArray &name, const QByteArray &types)
    {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=app %F\nMimeType=" + types + "\n";
    }
    // Separators come out as "---", so an expected list shows where the separator falls.
    static QStringList titles(const QMenu &menu)
    {
        QStringList result;
        for (const QAction *item : menu.actions())
            result << (item->isSeparator() ? QStringLiteral("---") : item->text());
        return result;
    }

    QString root, photos, jpeg1, jpeg2, png;
    QList<std::pair<const char *, QByteArray>> saved;
};

} // namespace

TEST_F(OpenWithFixture, TheSharedDefaultAndTheApplicationsEveryFileOpensWith)
{
    // Starting from "stale" shows that the function replaces the list instead of appending to it.
    QStringList others{"stale"};
    EXPECT_EQ(MCWorkspaceExtensions::applicationBundleIDForPaths({jpeg1, jpeg2, png}, &others), "viewer.desktop");
    // The ids are in byte order, so upper case comes first: B < a < z. The default itself is left
    // out.
    EXPECT_EQ(others, (QStringList{"Batch.desktop", "albums.desktop", "zoom.desktop"})); // not the JPEG-only one
    // With JPEG files only, the JPEG-only application opens every file.
    EXPECT_EQ(MCWorkspaceExtensions::applicationBundleIDForPaths({jpeg1}, &others), "viewer.desktop");
    EXPECT_TRUE(others.contains("jpegonly.desktop"));

    // Different defaults: no shared default, the others are still offered.
    writeFile(root + "/config/mimeapps.list",
              "[Default Applications]\nimage/jpeg=viewer.desktop\nimage/png=zoom.desktop\n");
    EXPECT_EQ(MCWorkspaceExtensions::applicationBundleIDForPaths({jpeg1, png}, &others), QString());
    // Viewer, the JPEG default, leads the sorted rest.
    EXPECT_EQ(others, (QStringList{"viewer.desktop", "Batch.desktop", "albums.desktop", "zoom.desktop"}));

    // Files whose type cannot be read are ignored; with none left there is nothing.
    EXPECT_EQ(MCWorkspaceExtensions::applicationBundleIDForPaths({photos + "/missing.jpg", jpeg1}), "viewer.desktop");
    EXPECT_EQ(MCWorkspaceExtensions::applicationBundleIDForPaths({photos + "/missing.jpg"}, &others), QString());
    // A lookup that finds nothing also empties the list of others.
    EXPECT_TRUE(others.isEmpty());

    // A type no application opens: nothing at all, not even the others of the other files.
    writeFile(photos + "/notes.xyz-unknown", "\x01\x02\x03");
    EXPECT_EQ(MCWorkspaceExtensions::applicationBundleIDForPaths({jpeg1, photos + "/notes.xyz-unknown"}, &others), QString());
    EXPECT_TRUE(others.isEmpty());
}

TEST_F(OpenWithFixture, TheMenuListsTheDefaultThenTheOthersByNameOrNone)
{
    QMenu menu;
    // This item must vanish, because building replaces the menu's contents.
    menu.addAction("left over from last time");
    QStringList chosen;
    MCMenuExtensions::buildOpenWithMenuForPaths(&menu, {jpeg1, png}, [&](const QString &id) { chosen << id; });
    // Names compare case-sensitively, as the platform's menus sort them.
    EXPECT_EQ(titles(menu), (QStringList{"Viewer", "---", "Batch", "Zoom", "albums"}));
    EXPECT_EQ(menu.actions().first()->data().toString(), "viewer.desktop");
    // Index 3 is "Zoom" (0 Viewer, 1 separator, 2 Batch), so triggering it passes its id to the
    // callback.
    menu.actions().at(3)->trigger();
    EXPECT_EQ(chosen, QStringList{"zoom.desktop"});

    writeFile(root + "/config/mimeapps.list",
              "[Default Applications]\nimage/jpeg=viewer.desktop\nimage/png=zoom.desktop\n");
    // An empty callback is accepted.
    MCMenuExtensions::buildOpenWithMenuForPaths(&menu, {jpeg1, png}, {});
    EXPECT_EQ(titles(menu), (QStringList{"Batch", "Viewer", "Zoom", "albums"})); // starts with the others

    for (const QStringList &paths : {QStringList{}, QStringList{photos + "/missing.jpg"}}) {
        MCMenuExtensions::buildOpenWithMenuForPaths(&menu, paths, {});
        // Both no paths and only unreadable paths give one disabled placeholder item.
        ASSERT_EQ(titles(menu), QStringList{"<NONE>"});
        EXPECT_FALSE(menu.actions().first()->isEnabled());
    }
}

TEST_F(OpenWithFixture, AnApplicationsNameIsShownAsItIs)
{
    // Written after SetUp, and still listed.
    writeFile(root + "/data/applications/seaandsand.desktop", application("Sea & Sand", "image/jpeg;"));
    QMenu menu;
    MCMenuExtensions::buildOpenWithMenuForPaths(&menu, {jpeg1}, {});
    const QList<QAction *> items = menu.actions();
    const auto item = std::find_if(items.begin(), items.end(),
                                   [](QAction *a) { return a->data().toString() == "seaandsand.desktop"; });
    ASSERT_NE(item, items.end());
    EXPECT_EQ((*item)->iconText(), "Sea & Sand");
    EXPECT_TRUE(QKeySequence::mnemonic((*item)->text()).isEmpty()); // no Alt+S taken from the name
}

TEST(MCMenuExtensions, TitleForNameShowsEveryAmpersand)
{
    const struct {
        const char *name;
        const char *shown;
    } cases[] = {{"Rotate & Flip", "Rotate & Flip"}, {"&Sea", "&Sea"}, {"A && B", "A && B"}, {"Sand&", "Sand&"},
                 {"", ""}, {"Plain", "Plain"}};
    // The cases cover a leading, a doubled and a trailing ampersand, plus an empty name. In each,
    // the shown text is the name unchanged and no mnemonic is set.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QAction action(MCMenuExtensions::titleForName(QString::fromUtf8(c.name)));
        EXPECT_EQ(action.iconText(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(QKeySequence::mnemonic(action.text()).isEmpty());
    }
}

TEST(MCMenuExtensions, ItemsAreRemovedByTag)
{
    QMenu menu;
    QAction *untagged = menu.addAction("untagged");
    QAction *open = menu.addAction("Open With");
    MCMenuExtensions::setTag(open, 202);
    EXPECT_EQ(MCMenuExtensions::tag(open), 202);
    EXPECT_EQ(MCMenuExtensions::tag(untagged), 0);
    EXPECT_FALSE(MCMenuExtensions::removeItemWithTag(&menu, 7));
    // A tag of 0 matches nothing, so untagged items cannot be removed this way.
    EXPECT_FALSE(MCMenuExtensions::removeItemWithTag(&menu, 0)); // an untagged item has no tag to match
    EXPECT_EQ(menu.actions().size(), 2);
    EXPECT_TRUE(MCMenuExtensions::removeItemWithTag(&menu, 202));
    EXPECT_EQ(menu.actions(), QList<QAction *>{untagged});
    // A null menu returns false.
    EXPECT_FALSE(MCMenuExtensions::removeItemWithTag(nullptr, 202));
}
