#pragma once

// What the Edit Metadata tests share: stages as the catalogue makes them, and for the tests
// that edit real photos with the real `exiftool` a photo's bytes, the tool's listing of its
// tags, and a fixture with a folder and preferences of its own that runs an edit on a photo.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataManager.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

#include <gtest/gtest.h>

#include <memory>

class MCFile;
class MCUserDefaults;

namespace testsupport {

QByteArray contents(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

// A small photo in `folder` of the format of `name`'s extension, 16 × 12 pixels of one colour
// (made by `convert` where Qt writes no such format); empty when it cannot be made here.
QString makePhoto(const QString &folder, const QString &name);

// A PDF of `objects` (numbered from 1, the first the catalog; with `info`, the last is the
// document information dictionary) with its cross-reference table and trailer.
QByteArray pdfOf(const QList<QByteArray> &objects, bool info = true);

// What exiftool, started with the program's configuration, prints with `arguments`; *ok tells
// whether it succeeded.
QByteArray runTool(const QStringList &arguments, bool *ok = nullptr);

// exiftool's listing of every tag, repeated and unknown ones included: one "Group:Name=value"
// line per tag, by family 1 group, without the file system's facts.
QStringList toolListing(const QString &path);

// The XMP lines of toolListing(), sorted and joined by new lines, without the name of the
// program that last wrote the packet.
std::string xmpLines(const QString &path);

// What `exiftool -validate` warns of the photo, one line per warning.
QStringList validationWarnings(const QString &path);

// The lines of `listing` whose tag (in any group) is one of `names`, or, for a name with a
// group ("IFD1:Make"), that tag of that group.
QStringList linesOf(const QStringList &listing, const QStringList &names);

// The pixels of a photo as the program decodes them (width, height, then the rows), to show
// an edit left them alone; empty when it cannot be decoded.
QByteArray decodedPixels(const QString &path);

// A new stage of the kind `Stage`, as the stage catalogue makes it.
template <typename Stage> std::shared_ptr<Stage> make()
{
    return std::static_pointer_cast<Stage>(MCEditMetadataStage::editMetadataStageWithID(Stage::StageID));
}

// Remove Private Tags taking the kinds given and no other (bursts are kept).
MCEditMetadataStageRef removal(bool gps, bool iptc, bool owner, bool camera, bool date);
// Remove Private Tags as the factory preset sets it: every kind, bursts too.
MCEditMetadataStageRef factoryRemovePrivateTags();

// The edits a photographer makes most, each named: a rating of 4, the keywords "Harbour, Dawn"
// added, the capture date set to 2021-06-07 08:09:10, a copyright and owner set.
QList<std::pair<const char *, MCEditMetadataStageRef>> everydayEdits();

// Skips the test where exiftool is not installed; else gives it a folder of its own (named
// after `folderPrefix`) and preferences kept there.
class ExifToolFileTest : public ::testing::Test
{
protected:
    explicit ExifToolFileTest(const QString &folderPrefix);
    ~ExifToolFileTest() override;
    void SetUp() override;

    // A small photo in the folder, of the format of `name`'s extension: 24 × 16 pixels of a
    // gradient. Empty when it cannot be written.
    QString makeSmallPhoto(const QString &name) const;

    // Edits `file` with `stages`; answers the result, with the error, the changed flag and what a
    // rebuild kept as stored.
    bool edit(const MCFile &file, const QList<MCEditMetadataStageRef> &stages, MCError *error, bool *changed = nullptr,
              const MCCancellationCheck &hook = {}, QString *keptAsStored = nullptr);
    // Edits the photo at `path` with `stage` (or `stages`) as an entry of the photo list made for
    // it; with `readsMetadata` the entry holds the photo's metadata and capture date as the list
    // loads them, else only its file facts. `keptAsStored` (optional) receives what a rebuild kept
    // as stored, and why.
    bool editPhoto(const QString &path, const MCEditMetadataStageRef &stage, MCError *error, bool *changed,
                   bool readsMetadata, QString *keptAsStored = nullptr);
    bool editPhoto(const QString &path, const QList<MCEditMetadataStageRef> &stages, MCError *error, bool *changed,
                   bool readsMetadata, QString *keptAsStored = nullptr);

    QString m_folder;
    std::unique_ptr<MCUserDefaults> m_defaults;

private:
    QString m_folderPrefix;
};

} // namespace testsupport
