#pragma once

// Rebuild Metadata inside an edit of a photo (MCMetadataEdit): a script that deletes every tag
// ("-all=") and copies them back from the photo itself ("-tagsfromfile", "@", "-all:all") lays the
// metadata out anew, and may change nothing the photo holds. The copy is read whole before the
// rebuild and after it and the two readings are compared value by value (MCRebuildValues), with
// the data that pointers lead to compared by its bytes. Where a value would be lost, added, moved
// or changed, the rebuild runs once more from the copy as it was, with the groups holding those
// values kept out of its deletion and its copy (kept as stored); what still differs at last fails
// the edit, naming it, and the photo stays as it was. What the tool cannot copy back (a maker
// note's pictures, a PNG's texts, XMP properties of namespaces it does not know) is kept aside
// before and put back after, and the pictures of the photo's directories must come out as they
// went in (MCPictureData).
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCPictureData.h"
#include "app/metadata/MCRebuildValues.h"
#include "platform/imageio/MCPngText.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class MCMetadataRebuild
{
public:
    // What a rebuild asks of the edit it is part of.
    class Edit
    {
    public:
        virtual ExifTool &tool() = 0;
        // The copy the tool edits, and the photo it was made from.
        virtual QString copyPath() const = 0;
        virtual QString photoPath() const = 0;
        // A folder of the edit's own on the copy's volume.
        virtual QString folder() const = 0;
        virtual double readTimeout() const = 0;
        // The copy's reading before anything was written.
        virtual const QList<TagInfo> &firstReading() const = 0;
        // Whether the edit keeps the trailer after the picture itself, and whether the copy's MPF
        // index points at images it carries.
        virtual bool keepsTrailer() const = 0;
        virtual bool pointsAtFurtherImages() const = 0;
        virtual bool isJpeg() const = 0;
        // Sends `arguments` (one a line, the file among them) with the options every command of
        // the edit ends with, and runs the command to its end, keeping the trailer and the MPF
        // index and noting what the tool said: false, with message(), when it failed.
        virtual bool runCommand(const QByteArray &arguments) = 0;
        // A block of the copy ("XMP", "MakerNotes:PreviewImage") as the tool extracts it; null, with
        // message(), when the tool did not answer.
        virtual std::optional<QByteArray> extractBlock(const QByteArray &group) = 0;
        // `block` in a file of a private folder whose name the tool takes as written; empty, with
        // message(), when none can be written.
        virtual QByteArray blockFile(const QString &name, const QByteArray &block) = 0;
        // Notes that the copy was written, or may have been: its readings are out of date.
        virtual void noteWritten() = 0;
        // What the tool said over the edit's commands (its warnings, what it left out of the copy):
        // kept before an attempt and put back when the attempt is undone, whose words are no part
        // of the edit.
        virtual void keepToolNotes() = 0;
        virtual void restoreToolNotes() = 0;
        // Why the last step failed, for the photographer.
        virtual QString &message() = 0;

    protected:
        ~Edit() = default;
    };

    // What a script that rebuilds needs beside it to keep every value the photo held (see the
    // definition); empty for any other script.
    static QByteArray completion(const QString &script);

    explicit MCMetadataRebuild(Edit &edit);

    // Runs the rebuild `script` with its `completion` on the edit's copy; true when the copy holds
    // every value, picture and block of data the photo held, where it held it. False (with the
    // edit's message) when the tool failed or what it would lose or change could not be kept; the
    // copy may then be anything.
    bool run(const QString &script, const QByteArray &completion);

    // What the rebuild kept as stored because rewriting it would lose or change values the photo
    // holds, and those values, for the photographer ("MakerNotes, IFD1 (Sony:PreviewImage, ...)");
    // empty where it laid every group out anew but what every rebuild keeps.
    QString keptAsStored() const;

private:
    // What a rebuild of the metadata cannot copy, kept aside before it and put back after: the
    // pictures a maker note points to (place "Group:Name", bytes), a PNG's texts, the XMP
    // properties of namespaces the tool does not know. And the pictures the photo's directories
    // hold, which the rebuild must leave as they are.
    struct Keeps
    {
        QList<QPair<QByteArray, QByteArray>> pictures;
        QList<platform::PngText> pngTexts;
        QByteArray xmpPacket;      // the XMP as the tool extracts it
        QStringList xmpProperties; // its properties as the tool reads them
        QSet<QByteArray> xmpUndefined; // those it reads only as unknown ones, which it writes by no name
        QByteArray pageOptions;    // the reading that locates the directories' pictures
        QList<MCPictureData::Picture> pages;
    };

    bool runOnce(const QString &script, const QByteArray &completion, const rebuildvalues::Spared &spared);
    std::optional<Keeps> keep();
    bool restore(const Keeps &keeps);
    bool keptPages(const Keeps &keeps);
    bool restoreExtendedXmp(const Keeps &keeps);
    // `reading` with the data that pointers lead to given by its bytes, read with `options` (see
    // rebuildvalues::dataOptions()); null when they could not be read.
    std::optional<QList<TagInfo>> withData(const QList<TagInfo> &reading, const QByteArray &options);

    Edit &m_edit;
    rebuildvalues::Spared m_always;   // what every attempt keeps as stored
    rebuildvalues::Spared m_spared;   // what the last attempt kept as stored
    QList<TagInfo> m_reasons;         // the values that made the rebuild keep what it kept
};
