/*
 * Checks the desktop layer: XDG directory resolution, mimeapps.list parsing, application lookup by
 * MIME type, opening files with an application, revealing files in the file manager, and
 * notifications. XDGFixture points the XDG variables at a private tree, and tests write desktop
 * entries and mimeapps lists into it before building the objects that read them.
 * RecordingWorkspace records URLs and commands instead of launching them, and FakeBus records
 * calls and answers synchronously, so most tests check what would be sent; two tests use the real
 * launcher and the real session bus.
 */
#include "platform/desktop/MCApplicationRegistry.h"
#include "platform/desktop/MCDesktopBus.h"
#include "platform/desktop/MCUserNotificationCenter.h"
#include "platform/desktop/MCWorkspace.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Creates missing parent folders first and truncates any earlier content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A minimal desktop entry whose Exec is the lower-cased name followed by %F, so "Viewer" starts as
// "viewer" followed by all files; extra adds lines such as Hidden=true.
QByteArray application(const QByteArray &name, const QByteArray &mimeTypes, const QByteArray &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name.toLower() + " %F\nMimeType=" +
           mimeTypes + "\n" + extra;
}

// XDG folders of the test's own, with a user and a system data folder and config folder,
// restored afterwards.
class XDGFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The desktop's MIME database lives in the data folders too: the test's own data
        // folder links to it, so file types are still known.
        const QString mime = QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime",
                                                    QStandardPaths::LocateDirectory);
        root = testsupport::makeTemporaryFolder("xdg");
        for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"})
            saved.append({name, qgetenv(name)});
        qputenv("XDG_DATA_HOME", (root + "/home-data").toUtf8());
        ASSERT_TRUE(QDir().mkpath(root + "/home-data"));
        if (!mime.isEmpty()) {
            // Linked only when the desktop has a MIME database; without one, file types stay
            // unknown.
            ASSERT_TRUE(QFile::link(mime, root + "/home-data/mime"));
        }
        // The relative entry checks that relative data folders are ignored.
        qputenv("XDG_DATA_DIRS", (root + "/system-data:relative/ignored").toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + "/home-config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + "/system-config").toUtf8());
        // Two desktop names, so per-desktop mimeapps lists are looked up in this order.
        qputenv("XDG_CURRENT_DESKTOP", "Test:Other");
    }
    void TearDown() override
    {
        for (const auto &[name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    QString userApps() const { return root + "/home-data/applications/"; }
    QString systemApps() const { return root + "/system-data/applications/"; }

    QString root;
    QList<std::pair<const char *, QByteArray>> saved;
};

// Records what the workspace would open or start instead of doing it.
class RecordingWorkspace : public MCWorkspace
{
public:
    using MCWorkspace::MCWorkspace;
    QList<QUrl> opened;
    QList<QStringList> started;
    bool startSucceeds = true;

protected:
    // Records the URL and always reports success.
    bool openURL(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    // The second parameter is ignored; startSucceeds lets a test make starting fail.
    bool startDetached(const QStringList &command, const QString &) override
    {
        started << command;
        return startSucceeds;
    }
};

// A bus that answers every call by script.
class FakeBus : public MCDesktopBus
{
public:
    bool connected = true;
    bool answerSucceeds = true;
    QList<MCDesktopBusCall> calls;

    bool isConnected() override { return connected; }
    // Answers inside call, unlike the real bus; a failed answer carries a ServiceUnknown error
    // name.
    void call(const MCDesktopBusCall &call, ReplyHandler reply) override
    {
        calls << call;
        if (reply) {
            MCDesktopBusReply answer;
            answer.succeeded = answerSucceeds;
            if (!answerSucceeds)
                answer.errorName = "org.freedesktop.DBus.Error.ServiceUnknown";
            reply(answer);
        }
    }
};

} // namespace

TEST_F(XDGFixture, DirectoriesComeFromTheEnvironmentWithTheStandardDefaults)
{
    const MCXDGDirectories directories = MCXDGDirectories::fromEnvironment();
    EXPECT_EQ(directories.dataDirs, QStringList{root + "/system-data"}); // relative entries are ignored
    // Desktop names come from XDG_CURRENT_DESKTOP split at ':' and lower-cased.
    EXPECT_EQ(directories.desktops, (QStringList{"test", "other"}));
    // For config home, config folders, the user's applications folder and the system applications
    // folders in turn: each desktop's list in desktop order, then the plain list.
    EXPECT_EQ(directories.mimeAppsListFiles(),
              (QStringList{root + "/home-config/test-mimeapps.list", root + "/home-config/other-mimeapps.list",
                           root + "/home-config/mimeapps.list", root + "/system-config/test-mimeapps.list",
                           root + "/system-config/other-mimeapps.list", root + "/system-config/mimeapps.list",
                           userApps() + "test-mimeapps.list", userApps() + "other-mimeapps.list",
                           userApps() + "mimeapps.list", systemApps() + "test-mimeapps.list",
                           systemApps() + "other-mimeapps.list", systemApps() + "mimeapps.list"}));
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_CONFIG_DIRS");
    // A relative config home is ignored in favor of ~/.config, like the missing folder variables
    // fall back to their standard values.
    qputenv("XDG_CONFIG_HOME", "relative");
    const MCXDGDirectories defaults = MCXDGDirectories::fromEnvironment();
    EXPECT_EQ(defaults.dataDirs, (QStringList{"/usr/local/share", "/usr/share"}));
    EXPECT_EQ(defaults.configDirs, QStringList{"/etc/xdg"});
    EXPECT_EQ(defaults.configHome, QDir::homePath() + "/.config");

    // Duplicates are dropped keeping the first, the unknown group is ignored, and spaces around
    // '=' are trimmed.
    const MCMimeAppsList list = MCMimeAppsList::fromText("[Default Applications]\nimage/png=a.desktop;b.desktop;a.desktop\n"
                                                         "[Unknown]\nimage/png=x.desktop\n"
                                                         "[Removed Associations]\nimage/jpeg = c.desktop\n");
    EXPECT_EQ(list.defaultApplications.value("image/png"), (QStringList{"a.desktop", "b.desktop"}));
    EXPECT_EQ(list.removedAssociations.value("image/jpeg"), QStringList{"c.desktop"});
    EXPECT_TRUE(list.addedAssociations.isEmpty());
}

TEST_F(XDGFixture, ChoosersStartInThePicturesFolderWhileItExistsElseAtHome)
{
    // The user's folders file names the pictures folder; without one, ~/Pictures.
    const QString fotos = testsupport::makeTemporaryFolder("fotos");
    const QString missing = root + "/no-such-pictures";
    const QString standard = QDir::homePath() + "/Pictures";
    // The fallback cases rely on ~/Pictures not existing.
    ASSERT_FALSE(QFileInfo::exists(standard));
    struct Case
    {
        const char *what;
        QByteArray userDirs; // empty: no file
        QString expected;
    };
    const Case cases[] = {
        {"configured and present", "XDG_PICTURES_DIR=\"" + fotos.toUtf8() + "\"\n", fotos},
        {"configured but missing", "XDG_PICTURES_DIR=\"" + missing.toUtf8() + "\"\n", QDir::homePath()},
        {"not configured, no ~/Pictures", {}, QDir::homePath()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed on every pass so an earlier case's file does not leak into the next.
        QFile::remove(root + "/home-config/user-dirs.dirs");
        if (!c.userDirs.isEmpty())
            writeFile(root + "/home-config/user-dirs.dirs", c.userDirs);
        EXPECT_EQ(MCWorkspace::picturesFolder(), c.expected);
        // Whatever the case, the answer is an existing folder.
        EXPECT_TRUE(QFileInfo(MCWorkspace::picturesFolder()).isDir());
    }
}

TEST_F(XDGFixture, DefaultsAndAssociationsFollowTheListsInTheirOrder)
{
    writeFile(systemApps() + "viewer.desktop", application("Viewer", "image/jpeg;image/png;"));
    writeFile(systemApps() + "editor.desktop", application("Editor", "image/jpeg;"));
    // A desktop entry in a subfolder gets an ID with the slash turned into a dash,
    // vendor-painter.desktop.
    writeFile(systemApps() + "vendor/painter.desktop", application("Painter", "image/pjpeg;")); // an alias of JPEG
    writeFile(systemApps() + "gone.desktop", application("Gone", "image/png;"));
    // The user's copy with Hidden=true hides the system entry of the same ID.
    writeFile(userApps() + "gone.desktop", application("Gone", "image/png;", "Hidden=true\n")); // the user deleted it
    writeFile(userApps() + "viewer.desktop", application("My Viewer", "image/jpeg;image/png;"));
    // An entry that runs in a terminal is not offered, as the lookup below shows.
    writeFile(systemApps() + "console.desktop", application("Console", "image/png;", "Terminal=true\n"));
    writeFile(systemApps() + "texts.desktop", application("Texts", "text/plain;"));
    writeFile(systemApps() + "mimeapps.list", "[Default Applications]\nimage/jpeg=editor.desktop\n");
    // The user's list names an uninstalled default first, adds two associations for PNG, and
    // removes the viewer for JPEG.
    writeFile(root + "/home-config/mimeapps.list",
              "[Default Applications]\nimage/png=missing.desktop;vendor-painter.desktop\n"
              "[Added Associations]\nimage/png=vendor-painter.desktop;texts.desktop\n"
              "[Removed Associations]\nimage/jpeg=viewer.desktop\n");

    const MCApplicationRegistry registry;
    ASSERT_TRUE(registry.applicationForID("viewer.desktop"));
    EXPECT_EQ(registry.applicationForID("viewer.desktop")->name, "My Viewer"); // the user's file hides the system's
    EXPECT_EQ(registry.applicationForID("vendor-painter.desktop")->name, "Painter");
    EXPECT_FALSE(registry.applicationForID("gone.desktop"));
    EXPECT_FALSE(registry.applicationForID("console.desktop"));

    struct Case {
        const char *type;
        const char *preferred;
        QStringList all;
    } cases[] = {
        // The system list's default; the user's list removed the viewer for JPEG.
        {"image/jpeg", "editor.desktop", {"editor.desktop", "vendor-painter.desktop"}},
        {"image/pjpeg", "editor.desktop", {"editor.desktop", "vendor-painter.desktop"}},
        // The first installed default of the user's list; added associations before the files.
        {"image/png", "vendor-painter.desktop", {"vendor-painter.desktop", "texts.desktop", "viewer.desktop"}},
        // No list names a default: the first associated application, then parent types'.
        {"text/plain", "texts.desktop", {"texts.desktop"}},
        {"text/x-csrc", "texts.desktop", {"texts.desktop"}},
        {"image/tiff", "", {}},
        {"", "", {}},
    };
    for (const Case &c : cases) {
        // For the empty rows, QString("") reads as empty, the answer when no default exists.
        EXPECT_EQ(registry.defaultApplicationForMimeType(c.type), QString(c.preferred)) << c.type;
        EXPECT_EQ(registry.applicationsForMimeType(c.type), c.all) << c.type;
    }

    // A desktop's own list is read before the plain one.
    writeFile(root + "/home-config/test-mimeapps.list", "[Default Applications]\nimage/jpeg=viewer.desktop\n");
    // A newly built registry reads the per-desktop list in config home, which comes before the
    // plain lists, so it wins over the system's editor default.
    EXPECT_EQ(MCApplicationRegistry().defaultApplicationForMimeType("image/jpeg"), "viewer.desktop");
}

TEST_F(XDGFixture, OpeningWithAnApplicationStartsItsCommandDetached)
{
    writeFile(systemApps() + "viewer.desktop", application("Viewer", "image/jpeg;"));
    writeFile(systemApps() + "single.desktop",
              "[Desktop Entry]\nType=Application\nName=Single\nExec=single --open %u\n");
    const QString folder = testsupport::makeTemporaryFolder("open");
    const QString a = folder + "/a b.jpg", b = folder + "/c.jpg";

    FakeBus bus;
    RecordingWorkspace workspace(&bus);
    // %F starts once with all files; %u starts once per file, each given as a file URL with the
    // space percent-encoded.
    EXPECT_TRUE(workspace.openFiles({a, b}, "viewer.desktop"));
    EXPECT_TRUE(workspace.openFiles({a, b}, "single.desktop"));
    EXPECT_EQ(workspace.started,
              (QList<QStringList>{{"viewer", a, b},
                                  {"single", "--open", "file://" + folder + "/a%20b.jpg"},
                                  {"single", "--open", "file://" + folder + "/c.jpg"}}));

    MCError error;
    // An unknown application ID fails with an error that names the ID.
    EXPECT_FALSE(workspace.openFiles({a}, "missing.desktop", &error));
    EXPECT_TRUE(error.localizedDescription().contains("missing.desktop"));
    workspace.startSucceeds = false;
    error = MCError();
    EXPECT_FALSE(workspace.openFiles({a}, "viewer.desktop", &error));
    // The message quotes the entry's Name, not its ID.
    EXPECT_EQ(error.localizedDescription(), "“Viewer” could not be started.");

    // Without an application, each non-empty path is opened as a local file URL; the empty path is
    // skipped.
    EXPECT_TRUE(workspace.openFiles({a, "", b}));
    EXPECT_EQ(workspace.opened, (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
}

TEST_F(XDGFixture, ALaunchedProgramGetsItsArgumentsWithoutAShell)
{
    // A real program: a script that writes its arguments one per line. The file name carries
    // shell syntax that would create a file if anything ran it through a shell.
    const QString folder = testsupport::makeTemporaryFolder("launch");
    const QString script = folder + "/record.sh", output = folder + "/arguments.txt";
    // The script writes to a temporary file and then moves it, so once the output exists its
    // content is complete.
    writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" " +
                          output.toUtf8() + "\n");
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    writeFile(systemApps() + "recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" + script.toUtf8() + "\" --title \"%c\" %F\n");
    // The name holds a quote, $(...), backticks and a semicolon, all of which a shell would act
    // on.
    const QString odd = folder + "/it's $(touch " + folder + "/pwned) `x`;.jpg";

    MCWorkspace workspace;
    ASSERT_TRUE(workspace.openFiles({odd}, "recorder.desktop"));
    // Ten seconds, since a real process must start and finish.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return QFileInfo::exists(output); }, 10000));
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Every argument arrives whole and unchanged, one per line.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "--title\nRecorder\n" + odd + "\n");
    EXPECT_FALSE(QFileInfo::exists(folder + "/pwned"));
}

TEST(MCWorkspace, RevealAsksTheFileManagerAndFallsBackToOpeningTheFolders)
{
    FakeBus bus;
    RecordingWorkspace workspace(&bus);
    // Three files in two folders give one ShowItems call with all three URLs and an empty string
    // as second argument.
    workspace.activateFileViewerSelectingURLs({"/p/a b.jpg", "/p/c.jpg", "/q/d.jpg"});
    ASSERT_EQ(bus.calls.size(), 1);
    const MCDesktopBusCall &call = bus.calls.first();
    EXPECT_EQ(call.service, "org.freedesktop.FileManager1");
    EXPECT_EQ(call.path, "/org/freedesktop/FileManager1");
    EXPECT_EQ(call.interface, "org.freedesktop.FileManager1");
    EXPECT_EQ(call.method, "ShowItems");
    EXPECT_EQ(call.arguments, (QVariantList{QStringList{"file:///p/a%20b.jpg", "file:///p/c.jpg", "file:///q/d.jpg"}, QString()}));
    EXPECT_TRUE(workspace.opened.isEmpty());

    const QList<QUrl> folders{QUrl::fromLocalFile("/p"), QUrl::fromLocalFile("/q")};
    bus.answerSucceeds = false; // no file manager on the bus
    // When the call fails, each distinct parent folder is opened once, in order of first
    // appearance.
    workspace.activateFileViewerSelectingURLs({"/p/a b.jpg", "/p/c.jpg", "/q/d.jpg"});
    EXPECT_EQ(workspace.opened, folders);

    workspace.opened.clear();
    bus.connected = false; // no bus at all: nothing is called
    workspace.activateFileViewerSelectingURLs({"/p/a b.jpg", "/p/c.jpg", "/q/d.jpg"});
    // Still two calls: with no connection the bus is not called and the folders open directly.
    EXPECT_EQ(bus.calls.size(), 2);
    EXPECT_EQ(workspace.opened, folders);

    workspace.opened.clear();
    // An empty list calls nothing and opens nothing.
    workspace.activateFileViewerSelectingURLs({});
    EXPECT_TRUE(workspace.opened.isEmpty());
}

TEST(MCUserNotificationCenter, NotifiesOverTheBusAndDoesNothingWithoutOne)
{
    FakeBus bus;
    MCUserNotificationCenter center(&bus);
    center.deliverNotification({"Converting complete", "Successfully converted 3 images", {}});
    ASSERT_EQ(bus.calls.size(), 1);
    const MCDesktopBusCall &call = bus.calls.first();
    EXPECT_EQ(call.service, "org.freedesktop.Notifications");
    EXPECT_EQ(call.path, "/org/freedesktop/Notifications");
    EXPECT_EQ(call.method, "Notify");
    // Notify takes eight arguments in the order of the desktop notification specification; the
    // checks cover the application name, a UInt replacement ID, summary, body, empty actions, a
    // hints map and a timeout of -1.
    ASSERT_EQ(call.arguments.size(), 8);
    EXPECT_EQ(call.arguments[0].toString(), QCoreApplication::applicationName());
    EXPECT_EQ(call.arguments[1].typeId(), QMetaType::UInt);
    EXPECT_EQ(call.arguments[3].toString(), "Converting complete");
    EXPECT_EQ(call.arguments[4].toString(), "Successfully converted 3 images");
    EXPECT_EQ(call.arguments[5].toStringList(), QStringList());
    EXPECT_EQ(call.arguments[6].typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(call.arguments[7].toInt(), -1);

    bus.connected = false;
    center.deliverNotification({"Converting complete", {}, {}});
    // With no connection the bus is not called at all.
    EXPECT_EQ(bus.calls.size(), 1);
}

TEST(MCDesktopBus, WithoutASessionBusRevealOpensTheFolderAndNotificationsAreDropped)
{
    // Point the session bus at nothing before anything in this process has connected to it,
    // as on a build machine.
    const QString folder = testsupport::makeTemporaryFolder("nobus");
    // A socket path that does not exist, so connecting fails.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/no-bus-here").toUtf8());
    MCDesktopBus &bus = MCDesktopBus::sessionBus();
    // The shared bus may already be connected if something earlier in the process used it; the
    // checks cannot run then.
    if (bus.isConnected())
        GTEST_SKIP() << "a session bus was connected before this test";

    bool answered = false;
    bus.call({"org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
              "GetServerInformation", {}, 1000},
             [&](const MCDesktopBusReply &reply) {
                 EXPECT_FALSE(reply.succeeded);
                 EXPECT_FALSE(reply.errorName.isEmpty());
                 answered = true;
             });
    EXPECT_FALSE(answered); // replies come later, never inside the call
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return answered; }));

    RecordingWorkspace workspace;
    workspace.activateFileViewerSelectingURLs({folder + "/photo.jpg"});
    // With no session bus, revealing falls back to opening the file's folder.
    EXPECT_EQ(workspace.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    // Checks only that delivering returns without a session bus.
    MCUserNotificationCenter().deliverNotification({"Converting complete", "Successfully converted 1 image", {}});
}
