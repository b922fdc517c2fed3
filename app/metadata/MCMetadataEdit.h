#pragma once

#include "app/metadata/ExifTool.h"
#include "app/metadata/MCMetadataManager.h"
#include "app/metadata/MCMetadataRebuild.h"
#include "app/metadata/MCMetadataWritePlan.h"
#include "app/metadata/MCStoredFields.h"
#include "app/model/MCPathManager.h"
#include "platform/core/MCError.h"
#include "platform/imageio/MCPngText.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <sys/stat.h>

// The texts and temporary places the reading and the editing of a photo's metadata share.
namespace MCMetadataToolSupport {
QString tr(const char *text);
QString notFoundText();
QString posixText(int error);
// "Metadata of "<name>" couldn't be read." (code 1) or "... edited." (any other code).
MCError metadataError(qint64 code, const QString &path, const QString &recovery, const MCError &underlying = {});
// Why a command gave no answer, in words.
QString resultText(int result);
// Writes what the tool said to the log, unless it said nothing.
void echo(const QByteArray &text);
// What the tool, told to ignore minor errors, says it left out of a file it wrote: a directory it
// could not read ("Deleted bad IFD2 directory"), a maker note's directory it could not rewrite
// ("Truncated PreviewIFD directory. IFD dropped."), a second copy of a directory, a colour
// profile, data after the end of a movie.
struct ToolDeletion
{
    QByteArray said;  // the warning, without its "Warning: " and the file's name
    QByteArray group; // the group it names ("IFD2", "MakerNotes", "ICC_Profile"); empty for data after the end
    // Whether the readings before and after tell what the file loses: not where no reading lists
    // what went (data after the end of the file, a phone's appended video), where a colour
    // profile goes (the pixels' colours go with it), nor where the EXIF block's first directory
    // could not be read (the tool deletes the whole block, which it read nothing of).
    bool judgedByReading = true;
};
// Each such warning in `errorText`, in order.
QList<ToolDeletion> toolDeletions(const QByteArray &errorText);
// The deletions that a command's arguments (one a line) ask for, as those lines in lower case
// ("-all=", "-exif:all=", "-icc_profile=", "-exififd:subsectime=").
QSet<QByteArray> deletionArguments(const QByteArray &command);
// Whether `deletions` (of deletionArguments()) ask for what `deletion` left out: everything, the
// group it names, or that group's family (the EXIF holds its directories and the maker note).
bool askedFor(const ToolDeletion &deletion, const QSet<QByteArray> &deletions);
// Whether `deletions` delete the tag `name` of the family 1 group `group`: by its name, bare, in
// that group or its family, with the group's other tags ("-GPS:all="), by the tool's wildcard
// ("-SubSecTime*=") or by its shortcut for the three dates ("-alldates=").
bool deletesTag(const QSet<QByteArray> &deletions, const QByteArray &group, const QByteArray &name);
// The tool cannot be given every path exactly (see ExifTool::argumentLine()); a file whose
// path would need the C-string form is shown to it under a generated plain name in a private
// folder of the system's temporary folder, named after this process so a start-up after a
// crash removes it. Null when no such folder can be had.
std::unique_ptr<QTemporaryDir> makePlainFolder();
// The photo's extension as plain ASCII letters and digits (so the tool knows the format from
// a generated name), or empty.
QByteArray plainExtension(const QString &path);
// "photo" with the photo's extension as plain ASCII letters and digits.
QString plainName(const QString &path);
// Copies the bytes of the regular file `source` into the open, empty `fd`; false with the error
// number in *failure.
bool copyContents(const QByteArray &source, int fd, int *failure);
// A tool script (one argument a line) as a command on the file at `path`: "%s" replaced textually
// by the path, lines that hold the path passed in the tool's escaped form where the path needs it.
QByteArray scriptCommand(const QString &script, const QByteArray &path);
} // namespace MCMetadataToolSupport

// One edit of one photo's metadata, as its steps in the order run() takes them:
//
//   copyPhoto()   the photo copied into a fresh folder on its own file system
//   read()        the copy read whole by the tool, every group, unknown and duplicate tags
//   plan()        what to write, from that reading: the planner's values (the stages plan from
//                 what the photo holds as read), then where each goes (MCMetadataWritePlan)
//   write()       the scripts and values written into the copy (every change in one command
//                 where the scripts only remove tags, the group removals the reading tells
//                 among them), then the copy read back and the values checked on that reading
//   readBack()    the copy as it would replace the photo: that reading, unless the copy was
//                 written again since
//   secondPass()  what a removal or a replaced text left in places the plan did not know
//   removeGroups() what is left where only a whole group can take it: a trailer, the MPF
//                 previews
//
// The tool is asked only for what the steps need: the thumbnail is read from the bytes the
// reading locates where it holds no metadata of its own, the embedded documents only where the
// reading shows something that embeds one, and the steps after the read-back run their commands
// only where it finds something left.
//   check()       the judge: nothing removed is still readable, nor the moment a shift moved the
//                 dates from, in the photo or its images
//   putInPlace()  the copy renamed over the photo, keeping its mode and attributes
//
// Each step answers Next (go on), Done (the edit is over, the photo left as it is: nothing
// to change) or Failed (the error is set; the photo is untouched). The copy and every file
// the edit made go when the object goes, unless the copy was put in place.
class MCMetadataEdit : private MCMetadataRebuild::Edit
{
public:
    enum class Step { Next, Done, Failed };

    // `tool` is the running client, which the edit uses alone until it is destroyed.
    MCMetadataEdit(ExifTool &tool, const QString &path, double readTimeout, double writeTimeout,
                   MCCancellationCheck isCancelled = {});
    ~MCMetadataEdit();
    MCMetadataEdit(const MCMetadataEdit &) = delete;
    MCMetadataEdit &operator=(const MCMetadataEdit &) = delete;

    // The tag values and scripts to write; false (with the error) when a value cannot be
    // written (an unknown type, a name that moves the file) or there is nothing to write.
    bool setValues(const MCMetadataValues &values, const QStringList &preScripts, const QStringList &postScripts);
    // Or: the values are planned by `planner` from what read() found (see MCMetadataPlanner).
    void setPlanner(MCMetadataPlanner planner) { m_planner = std::move(planner); }
    // The tag values of `values` apart from the scripts under the two script keys.
    static void splitScripts(const MCMetadataValues &values, MCMetadataValues *tagValues, QStringList *preScripts,
                             QStringList *postScripts);

    // Every step in order; `changed` says whether the photo was replaced.
    bool run(MCError *error, bool *changed = nullptr);

    Step copyPhoto();
    Step read();
    Step plan();
    Step write();
    Step readBack();
    Step secondPass();
    Step removeGroups();
    Step check();
    Step putInPlace();

    // The error of the step that failed.
    const MCError &error() const { return m_error; }
    // The copy the steps work on (empty before copyPhoto()).
    QString copyPath() const override { return m_copyPath; }
    // The copy's reading before anything was written (after read()), and after (readBack()).
    const std::optional<QList<TagInfo>> &before() const { return m_before; }
    const std::optional<QList<TagInfo>> &edited() const { return m_edited; }
    // Whether putInPlace() replaced the photo.
    bool replaced() const { return m_replaced; }
    // What the edit's rebuilds of the metadata kept as stored because rewriting it would lose or
    // change values the photo holds, and those values (see MCMetadataRebuild::keptAsStored());
    // empty when they kept nothing so. Where they kept every group, the photo is left as it was.
    QString keptAsStored() const { return m_keptAsStored.join(QLatin1Char(' ')); }

private:
    // The edited copy: removed unless it was renamed into place, together with the file the
    // tool writes beside it while it rewrites it (left behind when the tool was stopped).
    struct TemporaryCopy
    {
        QByteArray path;
        ~TemporaryCopy();
    };

    Step fail(const QString &recovery, const MCError &underlying = {});
    Step failPosix(int code);
    Step cancelled();
    // Cancelled when the tool was stopped by the cancel handler, else the failure with m_message.
    Step failed();
    bool isCancelledNow() const;
    // A reading that gave no answer: cancelled, or the tool's words.
    Step failedReading();

    // Runs one sent command to its end and tells whether it succeeded (m_message otherwise).
    bool runCommand(int sent);
    // The trailer kept (m_keptTrailer) put back after the picture where the last command changed
    // or dropped it, unless the command took the trailers as asked.
    bool keepTrailer();
    // After a command of the tool: the copy's MPF index points at the images it carries.
    bool keepImagePointers();
    bool runScripts(const QStringList &scripts);
    // What a rebuild of the metadata asks of the edit (see MCMetadataRebuild).
    ExifTool &tool() override { return m_tool; }
    QString photoPath() const override { return m_target; }
    QString folder() const override;
    double readTimeout() const override { return m_readTimeout; }
    const QList<TagInfo> &firstReading() const override { return *m_before; }
    bool keepsTrailer() const override { return !m_keptTrailer.isEmpty(); }
    bool pointsAtFurtherImages() const override { return m_pointsAtFurtherImages; }
    bool isJpeg() const override { return m_isJpeg; }
    bool runCommand(const QByteArray &arguments) override;
    void noteWritten() override { ++m_writes; }
    void keepToolNotes() override;
    void restoreToolNotes() override;
    QString &message() override { return m_message; }
    std::optional<QByteArray> extractBlock(const QByteArray &group) override;
    QByteArray blockFile(const QString &name, const QByteArray &block) override;
    // The copy read whole, every tag, unknown and duplicate ones; null when it could not be read.
    std::optional<QList<TagInfo>> readWhole(const QByteArray &options = {});
    // The copy's latest whole reading (m_edited, else m_before) while nothing was written since.
    const QList<TagInfo> *currentReading() const;
    // `which` names the image in the message where it cannot be read (the thumbnail when empty).
    std::optional<QList<TagInfo>> tagsOfImage(const QByteArray &image, const QString &which = {});
    std::optional<QList<TagInfo>> readThumbnail(QByteArray *bytes);
    std::optional<QList<TagInfo>> embeddedDocumentTags();
    // `thumbnail` false: the embedded documents alone.
    std::optional<QString> leftInCarriedImages(bool thumbnail = true);
    bool readAgain();
    // The lines of the post-scripts that only remove tags, for the command that writes the plan's
    // removals; empty when they cannot go with it.
    QByteArray postScriptRemovals() const;
    bool finishCopy();
    // A HEIF motion photo's clip box (and the boxes behind it) put back at the file's end.
    bool keepClipLast();

    // The parts of write().
    bool moveXmpToItsPlace();
    bool blankStoredValues();
    // A Samsung phone's capture time in UTC, written as no date or moved, in place.
    bool changePhoneCaptureTimes();
    // What a movie's dates take under the edit (m_movieDates), told from the photo as found, and
    // those dates written in place after the tool's commands.
    bool planMovieDates();
    bool writeMovieDates();
    // Whether what write() sends before the values (the thumbnail, the XMP packet written whole,
    // the sweep the first reading tells) may go in the values' command instead, as its
    // argument lines m_foldedLines.
    bool foldsIntoValues() const;
    // Whether the values' command may write into the XMP packet itself.
    bool valuesReachXmp() const;
    bool mendXmp(bool folds);
    bool keepZonelessTimes();
    bool removeDatedPngTexts();
    std::optional<QString> changePngTexts();
    bool keepPngTextPlaces();
    Step writeValues();

    // Notes what the tool said it left out of the copy in the command it just completed, with the
    // deletions that command asked for.
    void noteToolDeletions();
    // What of the tool's deletions the photo would lose, in words; empty when nothing.
    QString lostByToolDeletions() const;

    // The parts of check().
    Step checkThumbnailTexts();
    Step checkEmbeddedDocumentTexts();
    Step shiftThumbnailDates();
    // `thumbnail`, `documents`: whether the photo carries a thumbnail, further images.
    Step checkShiftedDates(bool thumbnail, bool documents);
    // A capture date set to `set` given to the images the photo's MPF index points at; fails
    // where any still holds a moment it replaced.
    Step setDatesInCarriedImages(const QByteArray &set);

    ExifTool &m_tool;
    const QString m_path;
    const double m_readTimeout;
    const double m_writeTimeout;
    const MCCancellationCheck m_isCancelled;

    MCMetadataPlanner m_planner;
    QList<MCMetadataWritePlan::Change> m_changes;
    QStringList m_preScripts;
    QStringList m_postScripts;

    QString m_target;       // the photo itself (a symbolic link's target)
    QByteArray m_targetName;
    struct stat m_original {};

    std::unique_ptr<MCPathManager::TemporaryFolder> m_editFolder;
    TemporaryCopy m_copy;                       // beside the photo
    std::unique_ptr<QTemporaryDir> m_plainFolder;
    TemporaryCopy m_toolCopy;                   // in a plain-named folder, where the tool cannot name m_copy
    int m_fd = -1;                              // m_copy, open for writing
    QString m_copyPath;                         // the copy the tool edits
    QByteArray m_copyName;
    int m_problem = 0;
    bool m_handlerSet = false;
    std::unique_ptr<QTemporaryDir> m_blockFolder;

    MCError m_error;
    QString m_message;
    std::optional<QList<TagInfo>> m_before;
    std::optional<QList<TagInfo>> m_pathLists; // the keyword lists with their items apart
    std::optional<QList<TagInfo>> m_edited;
    std::optional<MCMetadataWritePlan> m_plan;
    bool m_deletesDate = false;
    bool m_removes = false;
    QByteArray m_cleanThumbnail;
    bool m_severalExifBlocks = false;
    QByteArray m_withheld;
    QList<platform::XmpPropertyPattern> m_xmpRemovals;
    QList<platform::XmpPropertyText> m_xmpReplacements;
    std::optional<QList<TagInfo>> m_repairedTags; // the copy's tags right after a repair alone
    bool m_tookOutXmpRemovals = false;
    int m_updatedCount = 0;  // files the commands reported updated: none leaves the photo as it is
    QString m_toolWarnings;  // what the tool said about commands that succeeded
    bool m_rewritesPdf = false;
    bool m_isJpeg = false;
    bool m_rebuilt = false; // a rebuild of the metadata ran
    // A JPEG whose reading shows nothing that embeds a document: it holds none, and needs no
    // reading of its documents.
    bool m_holdsNoDocuments = false;
    int m_writes = 0;                // commands (and changes of our own) that wrote the copy
    int m_readAtWrites = -1;         // m_writes at the latest whole reading
    bool m_postScriptsWritten = false; // the post-scripts went with the plan's removals
    QByteArray m_groupLines;         // the group removals the first reading tells, for the values' command
    QByteArray m_earlySweep;         // what the second pass would take, as the first reading tells it
    QByteArray m_foldedLines;        // further lines of the values' command (see foldsIntoValues())
    // What the tool said it left out of the copy over the edit's commands, and the deletions
    // those commands asked for: the edit is judged as one, whichever command made the tool drop
    // a directory and whichever removed its group.
    QList<MCMetadataToolSupport::ToolDeletion> m_toolDeletions;
    QSet<QByteArray> m_deletions;
    // Those notes as they stood before a rebuild's attempt, which an attempt undone leaves.
    struct ToolNotes
    {
        QList<MCMetadataToolSupport::ToolDeletion> deletions;
        QSet<QByteArray> asked;
        QString warnings;
    } m_keptToolNotes;
    // What the rebuilds kept as stored, each with why (see MCMetadataRebuild::keptAsStored()).
    QStringList m_keptAsStored;
    // The stored fields of the serial numbers the camera's removal takes from a maker note.
    QList<metadataplan::StoredField> m_storedSerials;
    // The data a Samsung phone's capture times were given (changePhoneCaptureTimes()), in order.
    QList<QByteArray> m_phoneTimes;
    // What a movie's dates hold once the edit wrote them (writeMovieDates()), as blankStoredValues()
    // tells it from the photo as found, in the order of MCIsoMediaContent::movieDatesOf(); empty
    // where the edit changes none.
    QList<QByteArray> m_movieDates;
    // What a raw file's own clocks that the tool does not write hold once the edit wrote them
    // (captureclocks::changeRawRecordClocks()); empty where the edit changes none.
    QList<QByteArray> m_rawClocks;
    // The removal blanks the phone's private blocks in place rather than have the tool take them.
    bool m_blanksPhoneBlocks = false;
    // The copy as the tool's first command found it (with what the edit wrote in place), for the
    // check by bytes; and the trailer after its picture every command must leave as it is.
    QByteArray m_contentBefore;
    QByteArray m_keptTrailer;
    bool m_pointsAtFurtherImages = false; // its MPF index, which every command must leave finding them
    bool m_untouched = false;
    bool m_replaced = false;
};
