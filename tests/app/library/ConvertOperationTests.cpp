// Convert (with decode-ahead), edit metadata and set file dates through the file operation
// frame, and the file manager's start methods and queue.
#include "FileOperationSupport.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/engine/pipeline/MCConvertStage.h"
#include "app/library/MCFileManager.h"
#include "app/library/MCFileOperationImpl.h"
#include "app/metadata/MCEditMetadataStages.h"
#include "app/metadata/MCMetadataConverter.h"
#include "platform/core/MCDispatch.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/imageio/MCImageProperties.h"
#include "tests/platform/imageio/LargestAllocation.h"

#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>

using namespace fileops;

namespace {

using Contents = QMap<QString, QByteArray>;

// A converter that writes "converted <name>" and records what happened when.
struct FakeConverter : MCConverterRole
{
    struct Photo : Decoded
    {
        FakeConverter *owner;
        explicit Photo(FakeConverter *converter, size_t bytes) : owner(converter), bytes(bytes) { ++owner->inFlight; }
        ~Photo() override { --owner->inFlight; }
        size_t byteCount() const override { return bytes; }
        size_t bytes;
    };

    std::mutex lock;
    std::condition_variable changed;
    QStringList events;
    bool decodesAhead = true;
    bool waitForNextDecode = false; // finishing a photo waits until the next one is decoding
    std::chrono::milliseconds decodeTime{0}, finishTime{0};
    int photos = 0;                 // of the batch, for the wait above
    size_t photoBytes = 0;          // what each decoded photo holds (0: unknown)
    bool expectedSmall = false;     // what decodesSmall answers
    QSet<QString> large;            // photos never expected small, of 40 MB
    std::atomic<int> largeDecoding{0};
    int mostLargeDecoding = 0;      // large photos decoded at once
    QSet<QString> failing;
    std::function<void(const MCFile &)> onConvert;
    std::function<void(const MCFile &)> onDecode;
    std::atomic<int> inFlight{0};
    int maxInFlight = 0;
    QSet<std::thread::id> decodeThreads;

    void note(const QString &event)
    {
        std::lock_guard locked(lock);
        events << event;
        maxInFlight = std::max(maxInFlight, inFlight.load());
        changed.notify_all();
    }
    bool write(const MCFile &file, const QString &destination, MCError *error)
    {
        if (onConvert)
            onConvert(file);
        if (failing.contains(file.fileName()))
            return MCSetError(error, MCError(MCErrorDomain, 2, QStringLiteral("Action failed on image.")));
        QFile out(destination);
        if (!out.open(QIODevice::WriteOnly))
            return MCSetError(error, MCError::errorWithPOSIXCode(errno, destination));
        out.write("converted " + file.fileName().toUtf8());
        return true;
    }

    QString imageFileExtension() const override { return QStringLiteral("out"); }
    bool convertFile(const MCFile &file, const QString &destination, MCError *error) override
    {
        note("convert " + file.fileName());
        return write(file, destination, error);
    }
    bool canDecodeAhead() const override { return decodesAhead; }
    bool decodesSmall(const MCFile &file) const override { return expectedSmall && !large.contains(file.fileName()); }
    std::unique_ptr<Decoded> decodeFile(const MCFile &file, const QString &outputName, MCError *) override
    {
        if (onDecode)
            onDecode(file);
        const bool isLarge = large.contains(file.fileName());
        {
            std::lock_guard locked(lock);
            decodeThreads.insert(std::this_thread::get_id());
            if (isLarge)
                mostLargeDecoding = std::max(mostLargeDecoding, ++largeDecoding);
        }
        auto photo = std::make_unique<Photo>(this, isLarge ? size_t(40) << 20 : photoBytes);
        std::this_thread::sleep_for(decodeTime);
        if (isLarge)
            --largeDecoding;
        note("decode " + file.fileName() + " as " + outputName);
        return photo;
    }
    bool convertDecodedFile(const MCFile &file, std::unique_ptr<Decoded> decoded, const QString &destination,
                            MCError *error) override
    {
        note("begin " + file.fileName());
        if (waitForNextDecode) {
            std::unique_lock locked(lock);
            auto count = [&](const char *prefix) { return int(std::count_if(events.begin(), events.end(), [&](const QString &e) { return e.startsWith(prefix); })); };
            const int begun = count("begin ");
            if (begun < photos)
                changed.wait_for(locked, std::chrono::seconds(5), [&] { return count("decode ") > begun; });
        }
        std::this_thread::sleep_for(finishTime);
        const bool done = write(file, destination, error);
        decoded.reset();
        note("end " + file.fileName());
        return done;
    }
};

struct ConvertSetup
{
    QString root = testsupport::makeTemporaryFolder(QStringLiteral("convert"));
    QString imported = root + QStringLiteral("/imported");
    QString output = root + QStringLiteral("/output");
    ConvertSetup() { QDir().mkpath(output); }
    std::shared_ptr<MCFile> photo(const QString &relativePath)
    {
        writeFile(imported + "/" + relativePath, "photo " + relativePath.toUtf8());
        return libraryFile(imported + "/" + relativePath, imported);
    }
};

std::shared_ptr<MCConvertOperation> convertOperation(const MCFileList &files, const QString &folder,
                                                     const std::shared_ptr<MCConverterRole> &converter,
                                                     bool subfolders = false, MCFileSystemCalls *calls = nullptr)
{
    QStringList destinations;
    for (const auto &file : files)
        destinations << folder + "/" + QFileInfo(file->fileName()).completeBaseName() + "." + converter->imageFileExtension();
    auto operation = std::make_shared<MCConvertOperation>();
    operation->setAllItems(files, destinations, converter, subfolders);
    operation->setFileSystemCalls(calls);
    return operation;
}

} // namespace

TEST(ConvertOperation, DecodesTheNextPhotoWhileThisOneFinishes)
{
    ConvertSetup s;
    const MCFileList files{s.photo("a.tif"), s.photo("b.tif"), s.photo("c.tif")};
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "decoding ahead" : "one photo at a time");
        QDir(s.output).removeRecursively();
        QDir().mkpath(s.output);
        auto converter = std::make_shared<FakeConverter>();
        converter->waitForNextDecode = ahead;
        converter->photos = int(files.size());
        auto operation = convertOperation(files, s.output, converter);
        operation->setDecodesAhead(ahead);
        operation->setProgressTimeInterval(0);
        Recorder recorder;
        run(operation, recorder);

        EXPECT_EQ(recorder.events, QStringList({"start", "will a.tif", "will b.tif", "will c.tif", "completion", "finish"}));
        EXPECT_EQ(recorder.resultNames(), QStringList({"a.out", "b.out", "c.out"}));
        EXPECT_EQ(snapshot(s.output), Contents({{"a.out", sum("converted a.tif")},
                                                {"b.out", sum("converted b.tif")},
                                                {"c.out", sum("converted c.tif")}}));
        if (ahead) {
            // b is decoded (for its own output name) before a is finished, c before b; never
            // more than two photos in memory, and the decoding runs off the operation's thread.
            const QStringList &e = converter->events;
            EXPECT_LT(e.indexOf("decode b.tif as b.out"), e.indexOf("end a.tif")) << e.join(" | ").toStdString();
            EXPECT_LT(e.indexOf("decode c.tif as c.out"), e.indexOf("end b.tif")) << e.join(" | ").toStdString();
            EXPECT_LT(e.indexOf("end a.tif"), e.indexOf("begin b.tif"));
            EXPECT_LE(converter->maxInFlight, 2);
            EXPECT_EQ(converter->inFlight.load(), 0);
            EXPECT_EQ(converter->decodeThreads.size(), 2); // the first photo on the operation's thread
        } else {
            EXPECT_EQ(converter->events, QStringList({"convert a.tif", "convert b.tif", "convert c.tif"}));
        }
    }
}

TEST(ConvertOperation, DecodersJoinOnlyWhenDecodingSetsThePaceAndPhotosAreSmall)
{
    // Decoding longer than finishing: with processors to spare a second decoder joins (two
    // photos ahead, three in memory at most), and more (one for every processor but the
    // operation's, at least two, at most eight) for photos the converter expects small while
    // so many of them stay within 64 MB. Finishing longer than decoding: one decoder keeps pace
    // and one photo waits ahead.
    struct Case
    {
        const char *name;
        int decodeMs, finishMs;
        size_t photoBytes;
        bool expectedSmall;
        size_t decoders;
    };
    const size_t processors = platform::processorCount();
    const size_t spare = processors >= 4 ? 2 : 1;
    const size_t most = processors >= 2 ? std::clamp<size_t>(processors - 1, 2, 8) : 1;
    const Case cases[] = {{"decoding sets the pace", 160, 30, 0, false, spare},
                          {"large photos", 160, 30, size_t(40) << 20, true, spare},
                          {"small photos", 160, 30, size_t(7) << 20, true, most},
                          {"small photos not expected so", 160, 30, size_t(7) << 20, false, spare},
                          {"finishing sets the pace", 0, 150, size_t(7) << 20, true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConvertSetup s;
        MCFileList files;
        QStringList expected;
        for (const char *name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) {
            files.push_back(s.photo(QString::fromLatin1(name) + ".tif"));
            expected << QString::fromLatin1(name) + ".out";
        }
        auto converter = std::make_shared<FakeConverter>();
        converter->decodeTime = std::chrono::milliseconds(c.decodeMs);
        converter->finishTime = std::chrono::milliseconds(c.finishMs);
        converter->photoBytes = c.photoBytes;
        converter->expectedSmall = c.expectedSmall;
        auto operation = convertOperation(files, s.output, converter);
        Recorder recorder;
        run(operation, recorder);

        EXPECT_EQ(recorder.resultNames(), expected);
        // The first photo is decoded on the operation's thread, the others by the decoders.
        EXPECT_EQ(converter->decodeThreads.size(), c.decoders + 1);
        EXPECT_LE(converter->maxInFlight, int(c.decoders + 1));
        EXPECT_EQ(converter->inFlight.load(), 0);
    }
}

TEST(ConvertOperation, PhotosThatMayBeLargeNeverTakeTheDecodersOfSmallOnes)
{
    // Small photos first, so that every decoder joins; then photos the converter does not
    // expect small: no more of them are decoded at once than large photos may be.
    ConvertSetup s;
    MCFileList files;
    auto converter = std::make_shared<FakeConverter>();
    for (const char *name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}) {
        files.push_back(s.photo(QString::fromLatin1(name) + ".tif"));
        if (std::string_view(name) >= "e")
            converter->large.insert(QString::fromLatin1(name) + ".tif");
    }
    converter->decodeTime = std::chrono::milliseconds(120);
    converter->finishTime = std::chrono::milliseconds(10);
    converter->photoBytes = size_t(7) << 20;
    converter->expectedSmall = true;
    auto operation = convertOperation(files, s.output, converter);
    Recorder recorder;
    run(operation, recorder);

    EXPECT_EQ(recorder.resultNames().size(), files.size());
    EXPECT_LE(converter->mostLargeDecoding, platform::processorCount() >= 4 ? 2 : 1);
    EXPECT_EQ(converter->inFlight.load(), 0);
}

TEST(ConvertOperation, FailuresConflictsAndCancelInSourceOrder)
{
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "decoding ahead" : "one photo at a time");
        ConvertSetup s;
        const MCFileList files{s.photo("a.tif"), s.photo("b.tif"), s.photo("c.tif"), s.photo("d.tif")};
        writeFile(s.output + "/c.out", "existing");
        auto converter = std::make_shared<FakeConverter>();
        converter->failing = {"b.tif"};
        std::weak_ptr<MCFileOperation> weak;
        converter->onConvert = [&](const MCFile &file) {
            if (file.fileName() == "d.tif")
                weak.lock()->cancel(); // the user stops while d converts
        };
        ScriptedAlerts alerts;
        alerts.answers = {{"Skip"}, {"Keep Both Files"}};
        auto operation = convertOperation(files, s.output, converter);
        operation->setDecodesAhead(ahead);
        weak = operation;
        Recorder recorder;
        run(operation, recorder);

        ASSERT_EQ(alerts.seen.size(), 2);
        EXPECT_EQ(alerts.seen[0].messageText, "\"b.tif\" couldn't be converted into the folder \"output\".");
        EXPECT_EQ(alerts.seen[0].buttonTitles, QStringList({"Skip", "Stop"}));
        EXPECT_EQ(alerts.seen[1].buttonTitles, QStringList({"Skip", "Keep Both Files", "Replace", "Stop"}));
        EXPECT_TRUE(recorder.cancelled);
        EXPECT_EQ(recorder.resultNames(), QStringList({"a.out", "c 2.out"}));
        // d finished converting after the stop: nothing of it is left anywhere.
        EXPECT_EQ(snapshot(s.output), Contents({{"a.out", sum("converted a.tif")},
                                                {"c.out", sum("existing")},
                                                {"c 2.out", sum("converted c.tif")}}));
    }
}

TEST(ConvertOperation, AnUnreadablePhotoCanBeTriedAgain)
{
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "decoding ahead" : "one photo at a time");
        ConvertSetup s;
        const MCFileList files{s.photo("a.tif"), s.photo("b.tif")};
        // The first attempt at a.tif cannot read it; the second can.
        struct Flaky : FakeConverter
        {
            int failures = 1;
            bool convertFile(const MCFile &file, const QString &destination, MCError *error) override
            {
                if (file.fileName() == "a.tif" && failures-- > 0)
                    return MCSetError(error, MCError(MCCocoaErrorDomain, MCFileReadUnknownError, "Could not load"));
                return FakeConverter::convertFile(file, destination, error);
            }
            bool convertDecodedFile(const MCFile &file, std::unique_ptr<Decoded> decoded, const QString &destination,
                                    MCError *error) override
            {
                if (file.fileName() == "a.tif" && failures-- > 0)
                    return MCSetError(error, MCError(MCCocoaErrorDomain, MCFileReadUnknownError, "Could not load"));
                return FakeConverter::convertDecodedFile(file, std::move(decoded), destination, error);
            }
        };
        auto flaky = std::make_shared<Flaky>();
        ScriptedAlerts alerts;
        alerts.answers = {{"Try Again"}};
        auto operation = convertOperation(files, s.output, flaky);
        operation->setDecodesAhead(ahead);
        Recorder recorder;
        run(operation, recorder);
        ASSERT_EQ(alerts.seen.size(), 1);
        EXPECT_EQ(alerts.seen[0].buttonTitles, QStringList({"Skip", "Stop", "Try Again"}));
        EXPECT_EQ(recorder.resultNames(), QStringList({"a.out", "b.out"}));
        EXPECT_EQ(snapshot(s.output), Contents({{"a.out", sum("converted a.tif")}, {"b.out", sum("converted b.tif")}}));
    }
}

// The File Manager's lines in the log while it lives.
class FileManagerLog
{
public:
    FileManagerLog()
    {
        {
            std::lock_guard<std::mutex> guard(s_lock);
            s_lines.clear(); // only this one's lines, also when the test is repeated
        }
        m_previous = qInstallMessageHandler(&handler);
    }
    ~FileManagerLog() { qInstallMessageHandler(m_previous); }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> guard(s_lock);
        return s_lines;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && QByteArray(context.category).endsWith("File Manager")) {
            std::lock_guard<std::mutex> guard(s_lock);
            s_lines.append(message);
        }
    }
    static inline std::mutex s_lock;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

namespace {

// What an output folder holds, hidden entries (a temporary folder) included.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

const QString kOutOfMemoryText =
    QStringLiteral("There is not enough memory to convert the image. Close other applications, then try again.");

} // namespace

// Memory that runs out where the converter does not catch it, on the operation's thread (b,
// while its stages or encoder run) or on a decoder's (c, decoded ahead): b fails with the
// memory message and "Try Again", c is converted when its turn comes, and the batch finishes
// with its temporary folder gone.
TEST(ConvertOperation, MemoryRunningOutFailsOnlyThatPhoto)
{
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "decoding ahead" : "one photo at a time");
        ConvertSetup s;
        const MCFileList files{s.photo("a.tif"), s.photo("b.tif"), s.photo("c.tif"), s.photo("d.tif")};
        auto converter = std::make_shared<FakeConverter>();
        converter->decodesAhead = ahead;
        converter->onConvert = [](const MCFile &file) {
            if (file.fileName() == "b.tif")
                throw std::bad_alloc();
        };
        converter->onDecode = [](const MCFile &file) {
            if (file.fileName() == "c.tif")
                throw std::bad_alloc();
        };
        ScriptedAlerts alerts;
        alerts.answers = {{"Skip"}};
        Recorder recorder;
        run(convertOperation(files, s.output, converter), recorder);

        ASSERT_TRUE(recorder.finished);
        ASSERT_EQ(alerts.seen.size(), 1);
        EXPECT_EQ(alerts.seen[0].messageText, "\"b.tif\" couldn't be converted into the folder \"output\".");
        EXPECT_EQ(alerts.seen[0].informativeText.toStdString(), kOutOfMemoryText.toStdString());
        EXPECT_TRUE(alerts.seen[0].buttonTitles.contains("Try Again"));
        EXPECT_FALSE(recorder.cancelled);
        EXPECT_EQ(recorder.resultNames(), QStringList({"a.out", "c.out", "d.out"}));
        EXPECT_EQ(entriesOf(s.output), QStringList({"a.out", "c.out", "d.out"}));
    }
}

namespace {

// The threads of the process that decode photos ahead.
int decodersAlive()
{
    int alive = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        alive += name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "decode-ahead";
    }
    return alive;
}

// A converter whose memory holds some photos only when no other photo is in memory (`alone`:
// their decoding or finishing fails for memory beside another decoded photo) and some never
// (`tooLarge`: they decode, but finishing them always fails for memory). A photo's decoding
// may wait for an event first (`decodedWhile`), so that it happens while another is finished.
struct Cramped : FakeConverter
{
    QSet<QString> alone, tooLarge;
    QMap<QString, QString> decodedWhile;
    bool finishingDecoded = false; // on the operation's thread: the photo being finished is in flight

    Cramped()
    {
        onConvert = [this](const MCFile &file) {
            const int others = inFlight.load() - (finishingDecoded ? 1 : 0);
            if (tooLarge.contains(file.fileName()) || (alone.contains(file.fileName()) && others > 0))
                throw std::bad_alloc();
        };
    }
    std::unique_ptr<Decoded> decodeFile(const MCFile &file, const QString &outputName, MCError *error) override
    {
        const QString name = file.fileName();
        if (decodedWhile.contains(name)) {
            std::unique_lock locked(lock);
            changed.wait_for(locked, std::chrono::seconds(5), [&] { return events.contains(decodedWhile[name]); });
        }
        if (alone.contains(name) && inFlight.load() > 0) {
            note("decode " + name + " failed");
            MCSetError(error, MCError::errorWithPOSIXCode(ENOMEM, file.filePath()));
            return nullptr;
        }
        return FakeConverter::decodeFile(file, outputName, error);
    }
    bool convertFile(const MCFile &file, const QString &destination, MCError *error) override
    {
        finishingDecoded = false;
        // A photo converted in one step after failing for memory has the memory to itself: no
        // decoder ahead is left either.
        if (alone.contains(file.fileName()) && decodersAlive() > 0)
            note("decoders alive while " + file.fileName() + " is converted alone");
        return FakeConverter::convertFile(file, destination, error);
    }
    bool convertDecodedFile(const MCFile &file, std::unique_ptr<Decoded> decoded, const QString &destination,
                            MCError *error) override
    {
        finishingDecoded = bool(decoded);
        return FakeConverter::convertDecodedFile(file, std::move(decoded), destination, error);
    }
};

} // namespace

// A photo that fails for memory beside photos decoded ahead (while it is finished, or while it
// is decoded ahead of its turn) is converted again alone, with what decoding ahead held freed,
// before its failure is told; one too large even alone is told once, and the batch goes on.
TEST(ConvertOperation, APhotoThatFailsForMemoryBesideOthersIsTriedAgainAlone)
{
    struct Case
    {
        const char *name;
        QSet<QString> alone, tooLarge;
        QMap<QString, QString> decodedWhile;
        QStringList results;
        int attemptsAtA;   // begun or converted in one step
        int attemptsAhead; // the same when decoding ahead
        bool stopped = false; // the user stops while a runs out of memory
    };
    // Where a must fail as it is finished, b is decoded once a has begun: decoded first, b would
    // make a fail as it is decoded, which is the second case's road.
    const QMap<QString, QString> afterA{{"b.tif", "begin a.tif"}};
    const Case cases[] = {
        {"finished beside a photo decoded ahead", {"a.tif"}, {}, afterA, {"a.out", "b.out"}, 1, 2},
        {"decoded ahead beside the photo being finished", {"b.tif"}, {}, afterA, {"a.out", "b.out"}, 1, 1},
        {"too large even alone", {}, {"a.tif"}, {}, {"b.out"}, 1, 2},
        {"stopped while it runs out of memory", {"a.tif"}, {}, afterA, {}, 1, 1, true},
    };
    for (const Case &c : cases) {
        for (bool ahead : {true, false}) {
            if (c.stopped && !ahead)
                continue; // one photo at a time, nothing else is in memory for it to fail beside
            SCOPED_TRACE(std::string(c.name) + (ahead ? ", decoding ahead" : ", one photo at a time"));
            ConvertSetup s;
            const MCFileList files{s.photo("a.tif"), s.photo("b.tif")};
            auto converter = std::make_shared<Cramped>();
            converter->alone = c.alone;
            converter->tooLarge = c.tooLarge;
            converter->decodedWhile = c.decodedWhile;
            converter->waitForNextDecode = true; // the next photo is in memory before a is finished
            converter->photos = int(files.size());
            ScriptedAlerts alerts;
            if (!c.tooLarge.isEmpty())
                alerts.answers = {{"Skip"}};
            auto operation = convertOperation(files, s.output, converter);
            operation->setDecodesAhead(ahead);
            operation->setProgressTimeInterval(0);
            if (c.stopped) {
                std::weak_ptr<MCFileOperation> weak = operation;
                converter->onConvert = [weak, starve = converter->onConvert](const MCFile &file) {
                    try {
                        starve(file);
                    } catch (const std::bad_alloc &) {
                        weak.lock()->cancel();
                        throw;
                    }
                };
            }
            Recorder recorder;
            run(operation, recorder);

            const QStringList &e = converter->events;
            // Once per photo, in order (and again before the question about a photo told).
            QStringList told{"start", "will a.tif", "will b.tif", "completion", "finish"};
            if (!c.tooLarge.isEmpty())
                told.insert(1, "will a.tif");
            if (c.stopped)
                told.removeAll("will b.tif");
            EXPECT_EQ(recorder.events, told);
            EXPECT_EQ(recorder.cancelled, c.stopped);
            EXPECT_EQ(recorder.resultNames(), c.results);
            EXPECT_EQ(entriesOf(s.output), c.results);
            EXPECT_EQ(e.count("begin a.tif") + e.count("convert a.tif"), ahead ? c.attemptsAhead : c.attemptsAtA)
                << e.join(" | ").toStdString();
            EXPECT_EQ(converter->inFlight.load(), 0);
            EXPECT_FALSE(e.join(" | ").contains("decoders alive")) << e.join(" | ").toStdString();
            if (c.tooLarge.isEmpty()) {
                EXPECT_TRUE(alerts.seen.isEmpty());
            } else {
                ASSERT_EQ(alerts.seen.size(), 1);
                EXPECT_EQ(alerts.seen[0].informativeText.toStdString(), kOutOfMemoryText.toStdString());
            }
        }
    }
}

namespace {

// A stage that allocates, as a pixel operation does, to make memory run out in a photo's run.
class StarvingStage : public MCConvertStage
{
public:
    enum Where { InTheDecoder, InTheStage, InTheEncoder };
    explicit StarvingStage(Where where) : m_where(where) {}
    // The pixels stay interleaved, so the encoder is the next to ask for a large block.
    PixelNeed pixelNeed() const override { return PixelNeed::LeavesPixels; }
    bool convertBitmap(MCBitmap *bitmap, QVariantMap &, const MCFile *file, MCError *) override
    {
        if (!file || file->fileName() != "large.png" || m_where == InTheDecoder)
            return true;
        // From here on no block over 1 MB is given until the failure's alert is answered.
        largestallocation::failRequestsAbove(size_t(1) << 20);
        return m_where == InTheEncoder || bitmap->useImageChannels(); // planes of 1.2 MB each
    }

private:
    Where m_where;
};

} // namespace

// Memory running out while the photo is decoded, in a stage, or in the TIFF encoder (whose
// library then speaks of an input/output error) fails that photo as memory running out, not
// as its settings, and says what could not be done: opening, converting or writing it. The
// next photo converts, and no temporary folder is left.
TEST(ConvertOperation, MemoryRunningOutInARealRunFailsOnlyThatPhoto)
{
    if (!largestallocation::canFailRequests())
        GTEST_SKIP() << "the sanitizer's runtime serves the allocations";
    ConvertSetup s;
    QDir().mkpath(s.imported);
    MCFileList files;
    for (const auto &[name, size] : {std::pair("large.png", QSize(1200, 1000)), std::pair("small.png", QSize(32, 24))}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        ASSERT_TRUE(image.save(s.imported + "/" + name));
        files << libraryFile(s.imported + "/" + name, s.imported);
    }
    QTemporaryDir settings;
    MCUserDefaults defaults(settings.filePath("Preferences.plist"));
    defaults.registerDefaults(MCBitmapConverter::userDefaultsDictionary());
    auto converter = std::make_shared<MCBitmapConverter>(&defaults);
    converter->setImageFormat(MCImageFormatTIFF);
    converter->setImageHasAlpha(true); // the working pixels are the output's: no final conversion
    const QString suggestion = QStringLiteral(" Close other applications, then try again.");
    const std::pair<StarvingStage::Where, QString> cases[] = {
        {StarvingStage::InTheDecoder, "There is not enough memory to open an image of 1200 × 1000 pixels."},
        {StarvingStage::InTheStage, "There is not enough memory to convert the image."},
        {StarvingStage::InTheEncoder, "There is not enough memory to write the image."}};
    for (const auto &[where, reason] : cases) {
        SCOPED_TRACE(reason.toStdString());
        converter->setStagesFromArray({std::make_shared<StarvingStage>(where)});
        const QString output = s.root + "/" + QString::number(int(where));
        QDir().mkpath(output);
        QList<MCAlertRequest> seen;
        MCScopedAlertResponder answers([&](const MCAlertRequest &request) {
            largestallocation::failRequestsAbove(0);
            seen.append(request);
            return MCAlertAnswer{MCAlertFirstButtonReturn + int(request.buttonTitles.indexOf("Skip")), false};
        });
        Recorder recorder;
        // One photo at a time: the refusal lasts until the alert, so a photo tried again alone
        // would fail where the refusal found it next, not where it first did.
        auto operation = convertOperation(files, output, std::make_shared<MCBitmapConverterRole>(converter));
        operation->setDecodesAhead(false);
        if (where == StarvingStage::InTheDecoder)
            largestallocation::failRequestsAbove(size_t(1) << 20);
        run(operation, recorder);
        largestallocation::failRequestsAbove(0);

        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].informativeText.toStdString(), (reason + suggestion).toStdString());
        EXPECT_EQ(recorder.resultNames(), QStringList({"small.tiff"}));
        EXPECT_EQ(entriesOf(output), QStringList({"small.tiff"}));
    }
}

// A failure's alert says what happened to which photo, where it was to go and what to do; its
// domains and codes go to the log, once, with each sentence once.
TEST(ConvertOperation, FailureAlertIsReadableAndTheLogHoldsTheCodes)
{
    ConvertSetup s;
    const MCFileList files{s.photo("a.tif")};
    struct Unreadable : FakeConverter
    {
        static MCError failure()
        {
            const QString reason = QStringLiteral("The data is not in an image format that can be read.");
            MCError error(MCCocoaErrorDomain, MCFileReadCorruptFileError, QStringLiteral("Could not load an image from “a.tif”."),
                          QStringLiteral("Its format is not supported."), QStringLiteral("Save a copy as JPEG."));
            error.setUnderlyingError(MCError(QStringLiteral("MCImageSourceErrorDomain"), 1, reason, reason));
            return error;
        }
        bool convertFile(const MCFile &, const QString &, MCError *error) override
        {
            return MCSetError(error, failure());
        }
        bool convertDecodedFile(const MCFile &, std::unique_ptr<Decoded>, const QString &, MCError *error) override
        {
            return MCSetError(error, failure());
        }
    };
    FileManagerLog log;
    ScriptedAlerts alerts;
    alerts.answers = {{"Skip"}};
    Recorder recorder;
    run(convertOperation(files, s.output, std::make_shared<Unreadable>()), recorder);
    ASSERT_EQ(alerts.seen.size(), 1);
    EXPECT_EQ(alerts.seen[0].messageText, "\"a.tif\" couldn't be converted into the folder \"output\".");
    EXPECT_EQ(alerts.seen[0].informativeText, "Its format is not supported. Save a copy as JPEG.");
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(s.root)) << "the photo's path";
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[NSCocoaErrorDomain %1 < MCImageSourceErrorDomain 1]")
                                      .arg(MCFileReadCorruptFileError)))
        << lines[0].toStdString();
    EXPECT_EQ(lines[0].count(QStringLiteral("The data is not in an image format")), 1);
}

TEST(ConvertOperation, IntermediateFoldersAndNames)
{
    ConvertSetup s;
    const MCFileList files{s.photo("Trip/Day 1/a.tif"), s.photo("Trip/Day 2/a.tif"), s.photo("top.tif"),
                           s.photo("Other/a.png")};
    {
        Recorder recorder;
        run(convertOperation(files, s.output, std::make_shared<FakeConverter>(), true), recorder);
        EXPECT_EQ(snapshot(s.output), Contents({{"Trip/Day 1/a.out", sum("converted a.tif")},
                                                {"Trip/Day 2/a.out", sum("converted a.tif")},
                                                {"top.out", sum("converted top.tif")},
                                                {"Other/a.out", sum("converted a.png")}}));
    }
    {
        // Without sub-folders the three "a" photos take numbered names, never a question.
        const QString flat = s.root + "/flat";
        QDir().mkpath(flat);
        Recorder recorder;
        run(convertOperation(files, flat, std::make_shared<FakeConverter>(), false), recorder);
        EXPECT_EQ(recorder.resultNames(), QStringList({"a.out", "a 2.out", "top.out", "a 3.out"}));
    }
    {
        // A folder that cannot be made: the photo goes into the chosen folder itself.
        const QString blocked = s.root + "/blocked";
        QDir().mkpath(blocked);
        FaultyCalls calls;
        calls.onMakeFolder = [](const QByteArray &path) { return path.endsWith("/Trip") ? EACCES : 0; };
        Recorder recorder;
        run(convertOperation({files[0], files[2]}, blocked, std::make_shared<FakeConverter>(), true, &calls), recorder);
        EXPECT_EQ(snapshot(blocked), Contents({{"a.out", sum("converted a.tif")}, {"top.out", sum("converted top.tif")}}));
    }
}

TEST(ConvertOperation, RealConversionThroughTheFileManager)
{
    ConvertSetup s;
    MCFileList files;
    for (int i = 0; i < 3; ++i) {
        QImage image(64 + i, 48, QImage::Format_RGB32);
        image.fill(QColor(40 * i, 120, 200));
        const QString path = s.imported + QStringLiteral("/photo%1.png").arg(i);
        QDir().mkpath(s.imported);
        ASSERT_TRUE(image.save(path));
        files << libraryFile(path, s.imported);
    }
    QTemporaryDir settings;
    MCUserDefaults defaults(settings.filePath("Preferences.plist"));
    defaults.registerDefaults(MCBitmapConverter::userDefaultsDictionary());
    auto converter = std::make_shared<MCBitmapConverter>(&defaults);
    converter->setImageFormat(MCImageFormatJPEG);
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "decoding ahead" : "one photo at a time");
        const QString output = s.root + (ahead ? "/ahead" : "/plain");
        QDir().mkpath(output);
        Recorder recorder;
        if (ahead) {
            // The file manager's own road, which decodes ahead.
            auto operation =
                MCFileManager::defaultManager().asyncConvertFiles(files, output, converter, recorder.completion());
            operation->setDelegate(&recorder);
            ASSERT_TRUE(testsupport::processEventsUntil([&] { return recorder.finished; }, 30000));
        } else {
            // Set before the operation starts: the file manager's queue may start it at once.
            auto operation = convertOperation(files, output, std::make_shared<MCBitmapConverterRole>(converter));
            operation->setDecodesAhead(false);
            run(operation, recorder);
        }
        EXPECT_EQ(recorder.resultNames(), QStringList({"photo0.jpg", "photo1.jpg", "photo2.jpg"}));
        for (int i = 0; i < 3; ++i) {
            const QImage written(output + QStringLiteral("/photo%1.jpg").arg(i));
            EXPECT_EQ(written.size(), QSize(64 + i, 48));
        }
        EXPECT_EQ(snapshot(output).size(), 3);
    }
}

TEST(EditMetadataOperation, EditsInPlaceAndAsksOnlyWhetherToGoOn)
{
    struct Editor : MCMetadataEditor
    {
        QStringList edited;
        bool editMedataInFile(const MCFile &file, MCError *error, const std::function<bool()> &, MCItemOutcome *,
                              QString *) override
        {
            if (file.fileName() == "b.jpg")
                return MCSetError(error, MCError(MCErrorDomain, 3, "exiftool failed"));
            edited << file.fileName();
            return true;
        }
    };
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("meta"));
    MCFileList files;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
        writeFile(folder + "/" + name, name);
        files << libraryFile(folder + "/" + name);
    }
    auto editor = std::make_shared<Editor>();
    ScriptedAlerts alerts;
    alerts.answers = {{"Skip"}};
    Recorder recorder;
    auto operation = MCFileManager::defaultManager().asyncEditMetadataInFiles(files, editor, recorder.completion());
    operation->setDelegate(&recorder);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return recorder.finished; }));
    EXPECT_EQ(editor->edited, QStringList({"a.jpg", "c.jpg"}));
    EXPECT_EQ(recorder.processedNames(), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_FALSE(recorder.results.has_value());
    ASSERT_EQ(alerts.seen.size(), 1);
    EXPECT_EQ(alerts.seen[0].messageText, "Metadata of \"b.jpg\" couldn't be edited.");
    EXPECT_EQ(alerts.seen[0].buttonTitles, QStringList({"Skip", "Stop"}));
}

// Each photo's outcome as the editor tells it: one left as it was because what was asked would
// have lost what it holds is counted apart from one nothing applied to, and neither as changed;
// what was kept as stored stays with the photo's outcome, also where the photo was changed.
TEST(EditMetadataOperation, CountsThePhotosKeptAsStoredApartWithWhatWasKept)
{
    struct Editor : MCMetadataEditor
    {
        bool editMedataInFile(const MCFile &file, MCError *, const std::function<bool()> &, MCItemOutcome *outcome,
                              QString *note) override
        {
            const QString name = file.fileName();
            *outcome = name == "same.jpg" ? MCItemOutcome::Unchanged
                       : name == "kept.jpg" ? MCItemOutcome::Kept
                                            : MCItemOutcome::Done;
            if (name == "kept.jpg" || name == "partly.jpg")
                *note = "kept the maker note of " + name;
            return true;
        }
    };
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("meta"));
    MCFileList files;
    for (const char *name : {"edited.jpg", "same.jpg", "kept.jpg", "partly.jpg"}) {
        writeFile(folder + "/" + name, name);
        files << libraryFile(folder + "/" + name);
    }
    Recorder recorder;
    auto operation =
        MCFileManager::defaultManager().asyncEditMetadataInFiles(files, std::make_shared<Editor>(), recorder.completion());
    operation->setDelegate(&recorder);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return recorder.finished; }));
    const MCFileOperationOutcome &outcome = operation->outcome();
    EXPECT_EQ(outcome.done, 4u);
    EXPECT_EQ(outcome.unchanged, 1u);
    EXPECT_EQ(outcome.kept, 1u);
    EXPECT_EQ(outcome.changed(), 2u);
    EXPECT_EQ(outcome.itemOutcomes, QList<MCItemOutcome>({MCItemOutcome::Done, MCItemOutcome::Unchanged, MCItemOutcome::Kept,
                                                          MCItemOutcome::Done}));
    EXPECT_EQ(outcome.itemNotes,
              QStringList({"", "", "kept the maker note of kept.jpg", "kept the maker note of partly.jpg"}));
}

TEST(EditMetadataOperation, WritesThroughTheMetadataConverter)
{
    if (MCExifTool::toolPath().isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("meta"));
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(folder + "/good.jpg"));
    writeFile(folder + "/bad.jpg", "not a photo");
    const MCFileList files{libraryFile(folder + "/bad.jpg"), libraryFile(folder + "/good.jpg")};

    QTemporaryDir settings;
    MCUserDefaults defaults(settings.filePath("Preferences.plist"));
    auto converter = std::make_shared<MCMetadataConverter>(&defaults);
    auto owner = std::static_pointer_cast<MCEditMetadataSetCopyrightAndOwner>(
        MCEditMetadataStage::editMetadataStageWithID(MCEditMetadataSetCopyrightAndOwner::StageID));
    ASSERT_TRUE(owner);
    owner->setCopyright(QStringLiteral("Quillon Test"));
    converter->addStage(owner);

    ScriptedAlerts alerts;
    alerts.answers = {{"Skip"}};
    Recorder recorder;
    auto operation = MCFileManager::defaultManager().asyncEditMetadataInFiles(files, converter, recorder.completion());
    operation->setDelegate(&recorder);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return recorder.finished; }, 60000));
    EXPECT_EQ(recorder.processedNames(), QStringList({"good.jpg"}));
    ASSERT_EQ(alerts.seen.size(), 1);
    EXPECT_EQ(alerts.seen[0].messageText, "Metadata of \"bad.jpg\" couldn't be edited.");
    EXPECT_EQ(alerts.seen[0].buttonTitles, QStringList({"Skip", "Stop"}));
    EXPECT_EQ(readFile(folder + "/bad.jpg"), "not a photo");
    MCError error;
    const std::optional<QVariantMap> tags = MCMetadataManager::defaultManager().readMetadataAtURL(folder + "/good.jpg", &error);
    ASSERT_TRUE(tags.has_value()) << error.toString().toStdString();
    EXPECT_EQ(tags->value("Copyright").toString(), "Quillon Test");
}

// The calls of a system that can set a file's creation date: the dates set are recorded.
struct CreationDateCalls : MCFileSystemCalls
{
    QHash<QByteArray, qint64> creationTimes; // path -> seconds since 1970
    bool canSetCreationTime() override { return true; }
    int setCreationTime(const QByteArray &path, const struct timespec &time) override
    {
        creationTimes.insert(path, qint64(time.tv_sec));
        return 0;
    }
};

TEST(SetFileDateOperation, CreationDatesAreSetWhereTheSystemCanAndModificationDatesWhenAsked)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("dates"));
    writeFile(folder + "/dated.jpg", "d");
    writeFile(folder + "/undated.jpg", "u");
    auto dated = libraryFile(folder + "/dated.jpg");
    dated->fileInfo().reloadAllPropertiesFromImageInfo(
        {{kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifDateTimeOriginal, "2019:06:01 12:30:00"}}}});
    dated->reloadCaptureDate();
    ASSERT_TRUE(dated->captureDate().has_value());
    auto undated = libraryFile(folder + "/undated.jpg");
    const QString datedPath = folder + "/dated.jpg";
    const QDateTime untouched = QFileInfo(datedPath).lastModified();
    ASSERT_NE(untouched, *dated->captureDate());

    // Linux sets no creation date: the creation date alone fails for every photo, while with
    // the modification date the photo is done. A photo without a capture date fails either way,
    // and is asked about.
    const struct
    {
        const char *name;
        bool systemSetsCreation, changeModification;
        QStringList processed;
        QStringList alerts; // their informative texts' ends
    } cases[] = {
        {"this system, creation only", false, false, {},
         {"(“Date Time Original” or “Date Time Digitized” tags).",
          "This system doesn’t let applications change a file’s creation date."}},
        {"this system, both", false, true, {"dated.jpg"}, {"(“Date Time Original” or “Date Time Digitized” tags)."}},
        {"a system that can, creation only", true, false, {"dated.jpg"},
         {"(“Date Time Original” or “Date Time Digitized” tags)."}},
        {"a system that can, both", true, true, {"dated.jpg"}, {"(“Date Time Original” or “Date Time Digitized” tags)."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile reset(datedPath);
        ASSERT_TRUE(reset.open(QIODevice::ReadWrite) && reset.setFileTime(untouched, QFileDevice::FileModificationTime));
        reset.close();
        CreationDateCalls capable;
        ScriptedAlerts alerts;
        for (qsizetype i = 0; i < c.alerts.size(); ++i)
            alerts.answers.append({"Skip"});
        Recorder recorder;
        auto operation = std::make_shared<MCSetFileDateOperation>();
        operation->setAllItems({undated, dated}, std::nullopt, c.changeModification);
        operation->setFileSystemCalls(c.systemSetsCreation ? &capable : nullptr);
        run(operation, recorder);
        EXPECT_EQ(recorder.processedNames(), c.processed);
        EXPECT_FALSE(recorder.results.has_value());
        ASSERT_EQ(alerts.seen.size(), c.alerts.size());
        for (qsizetype i = 0; i < c.alerts.size(); ++i) {
            EXPECT_EQ(alerts.seen[i].buttonTitles, QStringList({"Skip", "Stop"}));
            EXPECT_TRUE(alerts.seen[i].informativeText.endsWith(c.alerts[i])) << alerts.seen[i].informativeText.toStdString();
        }
        EXPECT_EQ(alerts.seen[0].messageText, "File Creation Date of \"undated.jpg\" couldn't be set.");
        EXPECT_EQ(QFileInfo(datedPath).lastModified(), c.changeModification ? *dated->captureDate() : untouched);
        if (c.systemSetsCreation) {
            EXPECT_EQ(capable.creationTimes, (QHash<QByteArray, qint64>{
                                                 {QFile::encodeName(datedPath), dated->captureDate()->toSecsSinceEpoch()}}));
        }
        EXPECT_EQ(readFile(folder + "/undated.jpg"), "u");
        EXPECT_EQ(readFile(datedPath), "d");
    }
}

// The modification date takes the capture date to its stored fraction of a second: the
// sub-seconds are the fraction's digits ("70" is .70 s, "123456" .123456 s).
TEST(SetFileDateOperation, TheModificationDateTakesTheCaptureDatesExactFraction)
{
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("fraction"));
    const struct
    {
        const char *digits;
        long nanoseconds;
    } cases[] = {{"7", 700000000}, {"70", 700000000}, {"123", 123000000}, {"123456", 123456000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.digits);
        const QString path = folder + QStringLiteral("/%1.jpg").arg(QLatin1String(c.digits));
        writeFile(path, "d");
        auto dated = libraryFile(path);
        dated->fileInfo().reloadAllPropertiesFromImageInfo(
            {{kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifDateTimeOriginal, "2013:05:10 15:21:35"},
                                                          {kCGImagePropertyExifSubsecTimeOriginal, c.digits}}}});
        dated->reloadCaptureDate();
        ScriptedAlerts alerts;
        alerts.answers = {{"Skip"}};
        Recorder recorder;
        auto operation =
            MCFileManager::defaultManager().asyncSetCreationDateFromCaptureDateForFiles({dated}, true, recorder.completion());
        operation->setDelegate(&recorder);
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return recorder.finished; }));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(qint64(status.st_mtim.tv_sec), QDateTime(QDate(2013, 5, 10), QTime(15, 21, 35)).toSecsSinceEpoch());
        EXPECT_EQ(status.st_mtim.tv_nsec, c.nanoseconds);
    }
}

TEST(FileManager, OperationsRunOneAtATimeInOrderWithTheirDestinations)
{
    const QString root = testsupport::makeTemporaryFolder(QStringLiteral("manager"));
    writeFile(root + "/in/a.tiff", "a");
    writeFile(root + "/in/b.jpg", "b");
    QDir().mkpath(root + "/out");
    const MCFileList files{libraryFile(root + "/in/a.tiff"), libraryFile(root + "/in/b.jpg")};
    MCFileManager &manager = MCFileManager::defaultManager();

    QStringList order;
    std::atomic<int> running{0};
    std::atomic<int> overlapped{0};
    auto converter = std::make_shared<FakeConverter>();
    converter->onConvert = [&](const MCFile &) {
        if (++running > 1)
            ++overlapped;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --running;
    };
    bool done = false;
    auto note = [&](const QString &name, bool last = false) {
        return [&, name, last](MCFileOperation &, bool, const MCFileList &, const std::optional<QStringList> &urls) {
            order << name + ": " + [&] {
                QStringList names;
                for (const QString &url : urls.value_or(QStringList()))
                    names << QDir(root).relativeFilePath(url);
                return names.join(", ");
            }();
            done = last;
        };
    };
    manager.asyncConvertFiles(files, root + "/out", std::shared_ptr<MCConverterRole>(converter), note("convert"));
    manager.asyncConvertFiles(files, root + "/out", {"one.out", "two.out"}, converter, note("named"));
    manager.asyncCopyFiles(files, root + "/out", note("copy"));
    manager.asyncCopyFiles(files, root + "/out", {"x/bad", ".."}, note("bad names"));
    manager.asyncRenameFiles(files, {"c.tiff", "d.jpg"}, note("rename", true));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return done; }, 20000));
    EXPECT_EQ(order, QStringList({"convert: out/a.out, out/b.out", "named: out/one.out, out/two.out",
                                  "copy: out/a.tiff, out/b.jpg", "bad names: ", "rename: in/c.tiff, in/d.jpg"}));
    EXPECT_EQ(overlapped.load(), 0);
}
