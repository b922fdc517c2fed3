// The Edit Metadata driver, run as a program on tiny photos: its report, and what a run
// killed in the middle leaves (no exiftool process, only its temporary copy, removed at the
// next start).
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>

namespace {

const char kPreset[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>name</key><string>Owner and rating</string>
	<key>stages</key>
	<array>
		<dict><key>stageID</key><integer>6</integer><key>rating</key><integer>3</integer></dict>
		<dict><key>stageID</key><integer>5</integer><key>copyright</key><string>(c) Me</string><key>owner</key><string>Me</string></dict>
	</array>
</dict>
</plist>
)";

class EditMetadataDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef QUILLON_EDIT_METADATA_BENCH
        GTEST_SKIP() << "the Edit Metadata driver is not built";
#endif
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
            GTEST_SKIP() << "exiftool is not installed";
        QFile preset(m_preset);
        ASSERT_TRUE(preset.open(QIODevice::WriteOnly) && preset.write(kPreset) > 0);
    }

    QString makePhoto(const QString &name)
    {
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_photos.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }

    // The driver with its own home, caches and temporary folder; `tool` in place of exiftool.
    void start(QProcess &process, const QStringList &photos, const QString &tool = {})
    {
#ifdef QUILLON_EDIT_METADATA_BENCH
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"})
            environment.insert(QLatin1String(name), m_home);
        if (!tool.isEmpty())
            environment.insert(QStringLiteral("QUILLONX_EXIFTOOL"), tool);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUILLON_EDIT_METADATA_BENCH), QStringList{m_preset} + photos);
#else
        Q_UNUSED(process);
        Q_UNUSED(photos);
#endif
    }

    QString m_home = testsupport::makeTemporaryFolder(QStringLiteral("home"));
    QDir m_photos{testsupport::makeTemporaryFolder(QStringLiteral("photos"))};
    QString m_preset = QDir(m_home).filePath(QStringLiteral("owner.metadatapreset"));
};

// The processes whose parent is `parent`, with their command lines.
QList<QPair<pid_t, QByteArray>> childrenOf(pid_t parent)
{
    QList<QPair<pid_t, QByteArray>> children;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (dirent *entry = ::readdir(proc)) {
        const pid_t pid = pid_t(QByteArray(entry->d_name).toInt());
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> afterName = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (afterName.size() > 1 && afterName[1].toInt() == parent)
            children.append({pid, cmdline.readAll()});
    }
    ::closedir(proc);
    return children;
}

const char kRebuildPreset[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>name</key><string>Rebuild</string>
	<key>stages</key>
	<array><dict><key>stageID</key><integer>1000</integer></dict></array>
</dict>
</plist>
)";

// Gone, or a zombie nobody reaps (in a container the first process may not).
bool hasEnded(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

template <typename Condition> bool eventually(Condition condition)
{
    // Generous: this waits for something to happen, it measures nothing.
    for (int i = 0; i < 600; ++i) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

} // namespace

// A rebuild's line says what it kept as stored and why: of a photo it rebuilt (a Canon whose maker
// note points at data the tool would leave behind), and of one it left as it was, since every
// group it could rewrite would change a value; a photo with nothing to rebuild is plainly
// unchanged.
TEST_F(EditMetadataDriver, TellsWhatARebuildKeptAsStored)
{
    QFile preset(m_preset);
    ASSERT_TRUE(preset.open(QIODevice::WriteOnly | QIODevice::Truncate) && preset.write(kRebuildPreset) > 0);
    preset.close();
    const QString plain = makePhoto(QStringLiteral("plain.jpg"));
    const QString rational = makePhoto(QStringLiteral("rational.jpg"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("exiftool"), {"-q", "-overwrite_original",
                                                             "-ExifIFD:FocalPlaneYResolution#=2592000/583", rational}),
              0);
    const QString canon = m_photos.filePath(QStringLiteral("canon.jpg"));
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("metadata/camera-canon-decision-data.jpg")), canon));
    QFile::setPermissions(canon, QFile::ReadOwner | QFile::WriteOwner);

    QProcess process;
    start(process, {plain, rational, canon});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("unchanged  " + plain.toUtf8() + "\n")) << output.constData();
    EXPECT_TRUE(output.contains("kept  " + rational.toUtf8() +
                                ": Rebuild Metadata kept IFD0, ExifIFD as stored: rewriting them would lose or change values "
                                "the photo holds (ExifIFD:FocalPlaneYResolution).\n"))
        << output.constData();
    EXPECT_TRUE(output.contains("edited  " + canon.toUtf8() + ": Rebuild Metadata kept MakerNotes, Canon as stored: rewriting "
                                "them would lose or change values the photo holds (Composite:OriginalDecisionData).\n"))
        << output.constData();
    EXPECT_TRUE(output.contains("1 edited, 1 unchanged, 1 kept as stored, 0 failed of 3;")) << output.constData();
}

TEST_F(EditMetadataDriver, ReportsEveryFileAndFailsWhenOneFailed)
{
    const QString good = makePhoto(QStringLiteral("good.jpg"));
    const QString bad = m_photos.filePath(QStringLiteral("bad.jpg"));
    QFile garbage(bad);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly) && garbage.write("no photo at all") > 0);
    garbage.close();

    QProcess process;
    start(process, {good, bad});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray output = process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 1) << output.constData();
    EXPECT_TRUE(output.contains("edited  " + good.toUtf8() + "\n")) << output.constData();
    EXPECT_TRUE(output.contains("failed  " + bad.toUtf8() + ": ")) << output.constData();
    EXPECT_TRUE(output.contains("1 edited, 0 unchanged, 1 failed of 2;")) << output.constData();

    start(process, {good});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().constData();
}

// Killed with SIGKILL while the tool works on a photo (a stand-in that takes a minute over
// every command), with the watchdog that would clean up after it frozen: the tool still ends
// with it, the photo is as it was, and the temporary copy of the half-done edit goes at the
// next start.
TEST_F(EditMetadataDriver, AKilledRunTakesTheToolWithItAndLeavesOnlyItsCopy)
{
    const QString slowTool = QDir(m_home).filePath(QStringLiteral("slow-exiftool"));
    QFile script(slowTool);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/bash\nwhile IFS= read -r line; do case \"$line\" in -execute*) exec sleep 60 ;; esac; done\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString photo = makePhoto(QStringLiteral("photo.jpg"));
    QFile original(photo);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    QProcess process;
    start(process, {photo}, slowTool);
    ASSERT_TRUE(process.waitForStarted());
    const pid_t driver = pid_t(process.processId());
    pid_t tool = -1;
    ASSERT_TRUE(eventually([&] {
        for (const auto &[pid, cmdline] : childrenOf(driver))
            if (!cmdline.contains("quillonx-edit-metadata-bench"))
                tool = pid;
        return tool > 0;
    })) << "the tool did not start";
    // The watchdog is the driver's other child (a fork without exec).
    QList<pid_t> watchdogs;
    ASSERT_TRUE(eventually([&] {
        watchdogs.clear();
        for (const auto &[pid, cmdline] : childrenOf(driver))
            if (cmdline.contains("quillonx-edit-metadata-bench"))
                watchdogs << pid;
        return !watchdogs.isEmpty();
    }));
    for (pid_t pid : watchdogs)
        ::kill(pid, SIGSTOP);
    // Into the edit: the copy is made before the tool is asked to read it.
    ASSERT_TRUE(eventually([&] {
        return !m_photos.entryList({QStringLiteral(".quillonx-tmp-*")}, QDir::AllEntries | QDir::Hidden).isEmpty();
    }));

    ::kill(driver, SIGKILL);
    process.waitForFinished(30000);
    EXPECT_TRUE(eventually([&] { return hasEnded(tool); })) << "the tool outlived the program";
    for (pid_t pid : watchdogs) {
        ::kill(pid, SIGKILL);
        ::kill(pid, SIGCONT);
    }
    ::kill(tool, SIGKILL); // whatever happened, nothing of the test stays

    QFile after(photo);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(m_photos.entryList(QDir::Files), QStringList{"photo.jpg"});

    // The next start removes the half-done edit's copy.
    start(process, {photo});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().constData();
    EXPECT_TRUE(m_photos.entryList({QStringLiteral(".quillonx-tmp-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}
