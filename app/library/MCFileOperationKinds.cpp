#include "app/library/MCFileOperationKinds.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/engine/pipeline/MCBitmapConverter.h"
#include "app/model/MCFile.h"
#include "app/metadata/MCMetadataConverter.h"
#include "app/model/MCLogQuillon.h"
#include "platform/accelerate/vImageBuffer.h"
#include "platform/core/MCDispatch.h"
#include "platform/types/UTType.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCFileOperation", text); }

QString fileNameOf(const MCFile &file) { return QFileInfo(file.filePath()).fileName(); }

QString folderNameOf(const QString &destination)
{
    return QFileInfo(QFileInfo(destination).absolutePath()).fileName();
}

} // namespace

// ---------------------------------------------------------------- converter roles

std::unique_ptr<MCConverterRole::Decoded> MCConverterRole::decodeFile(const MCFile &, const QString &, MCError *)
{
    return nullptr;
}

bool MCConverterRole::convertDecodedFile(const MCFile &file, std::unique_ptr<Decoded>, const QString &destination,
                                         MCError *error)
{
    return convertFile(file, destination, error);
}

namespace {

struct DecodedBitmap : MCConverterRole::Decoded
{
    MCBitmapConverter::DecodedFile file;
    size_t byteCount() const override { return file.bitmap ? file.bitmap->pixelByteCount() : 0; }
};

} // namespace

MCBitmapConverterRole::MCBitmapConverterRole(std::shared_ptr<MCBitmapConverter> converter)
    : m_converter(std::move(converter))
{
}

MCBitmapConverterRole::~MCBitmapConverterRole() = default;

QString MCBitmapConverterRole::imageFileExtension() const
{
    return m_converter->imageFileExtension();
}

bool MCBitmapConverterRole::convertFile(const MCFile &file, const QString &destination, MCError *error)
{
    return m_converter->convertFile(file, destination, error);
}

bool MCBitmapConverterRole::decodesSmall(const MCFile &file) const
{
    // Only JPEG rows are resampled as they are decoded.
    return file.fileType() == kUTTypeJPEG && m_converter->firstStageOnlyResamples();
}

std::unique_ptr<MCConverterRole::Decoded> MCBitmapConverterRole::decodeFile(const MCFile &file,
                                                                            const QString &outputName, MCError *error)
{
    auto decoded = std::make_unique<DecodedBitmap>();
    if (!m_converter->decodeFile(file, outputName, &decoded->file, error))
        return nullptr;
    return decoded;
}

bool MCBitmapConverterRole::convertDecodedFile(const MCFile &file, std::unique_ptr<Decoded> decoded,
                                               const QString &destination, MCError *error)
{
    auto *bitmap = dynamic_cast<DecodedBitmap *>(decoded.get());
    if (!bitmap)
        return m_converter->convertFile(file, destination, error);
    return m_converter->convertDecodedFile(file, std::move(bitmap->file), destination, error);
}

MCMetadataConverterEditor::MCMetadataConverterEditor(std::shared_ptr<MCMetadataConverter> converter)
    : m_converter(std::move(converter))
{
}

MCMetadataConverterEditor::~MCMetadataConverterEditor() = default;

bool MCMetadataConverterEditor::editMedataInFile(const MCFile &file, MCError *error,
                                                 const std::function<bool()> &isCancelled, MCItemOutcome *outcome,
                                                 QString *note)
{
    bool changed = false;
    QString kept;
    if (!m_converter->editMedataInFile(file, error, isCancelled, &changed, &kept))
        return false;
    // A photo left as it was because what was asked would lose or change what it holds is no
    // photo in which nothing asked applied.
    if (outcome)
        *outcome = changed ? MCItemOutcome::Done : kept.isEmpty() ? MCItemOutcome::Unchanged : MCItemOutcome::Kept;
    if (note)
        *note = kept;
    return true;
}

bool MCMetadataConverterEditor::keepsMakeAndModel(const MCFile &file) const
{
    return m_converter->keepsMakeAndModel(file);
}

// ---------------------------------------------------------------- copy, move, rename

QString MCCopyOperation::messageTextForAlreadyExistsError(const MCError &, const MCFile &file,
                                                          const QString &destination) const
{
    return tr("\"%1\" couldn't be copied to \"%2\".").arg(fileNameOf(file), folderNameOf(destination));
}

QString MCCopyOperation::messageTextForUnhandledError(const MCError &error, const MCFile &file,
                                                      const QString &destination) const
{
    return messageTextForAlreadyExistsError(error, file, destination);
}

bool MCCopyOperation::processItem(MCFileOperationContext &context, qsizetype index, QString &destination,
                                  MCError *error)
{
    return copyFile(context.sourceFiles[index], destination, error);
}

QString MCMoveOperation::messageTextForAlreadyExistsError(const MCError &, const MCFile &file,
                                                          const QString &destination) const
{
    return tr("\"%1\" couldn't be moved to \"%2\".").arg(fileNameOf(file), folderNameOf(destination));
}

QString MCMoveOperation::messageTextForUnhandledError(const MCError &error, const MCFile &file,
                                                      const QString &destination) const
{
    return messageTextForAlreadyExistsError(error, file, destination);
}

bool MCMoveOperation::processItem(MCFileOperationContext &context, qsizetype index, QString &destination,
                                  MCError *error)
{
    return moveFile(context.sourceFiles[index], destination, error);
}

QString MCRenameOperation::messageTextForAlreadyExistsError(const MCError &, const MCFile &file,
                                                            const QString &destination) const
{
    return tr("\"%1\" couldn't be renamed to \"%2\".").arg(fileNameOf(file), QFileInfo(destination).fileName());
}

QString MCRenameOperation::messageTextForUnhandledError(const MCError &error, const MCFile &file,
                                                        const QString &destination) const
{
    return messageTextForAlreadyExistsError(error, file, destination);
}

bool MCRenameOperation::processItem(MCFileOperationContext &context, qsizetype index, QString &destination,
                                    MCError *error)
{
    return moveFile(context.sourceFiles[index], destination, error);
}

// ---------------------------------------------------------------- convert

namespace {

// `converter`'s decoding of `file` for the first attempt at it. Where the decoder throws
// (memory ran out, say), nothing is decoded and there is no error: the photo is then converted
// in one step at its turn, with the memory the decoder held given back, and what goes wrong
// there is told as such.
std::unique_ptr<MCConverterRole::Decoded> decodeOrLeave(MCConverterRole &converter, const MCFile &file,
                                                        const QString &outputName, MCError *error)
{
    try {
        return converter.decodeFile(file, outputName, error);
    } catch (...) {
        *error = MCError();
        return nullptr;
    }
}

} // namespace

// Decodes photos ahead on threads of their own. Only the decoding overlaps: the stages, the
// encoder, the placing and every question stay on the operation's thread in source order.
// One photo is decoded ahead at first. When the operation waits for the photo it needs longer
// than it took to finish the one before, decoding sets the pace (photos read at reduced size
// for a small result, say), and more decoders join at once: on four processors or more a
// second one whatever the photos' size; up to one for every processor but the operation's own
// (at most eight) while the photos decoded so far are small enough that that many of them stay
// within kSmallPhotosBudget (photos resampled as they are decoded, say). So at most `depth()`
// photos wait decoded beside the one being finished, and a batch whose decoding keeps pace
// never holds more than one. Photos the converter does not expect small never take more
// decoders at once than large ones may, and a photo larger than those before lowers the depth
// as soon as it is decoded.
class MCConvertOperation::DecodeAhead
{
public:
    static constexpr size_t kSmallPhotosBudget = size_t(64) << 20;

    explicit DecodeAhead(MCConverterRole &converter) : m_converter(converter)
    {
        const size_t processors = platform::processorCount();
        m_largePhotoDecoders = processors >= 4 ? 2 : 1;
        const size_t decoders = processors >= 2 ? std::clamp<size_t>(processors - 1, 2, 8) : 1;
        for (size_t k = 0; k < decoders; ++k)
            m_queues.push_back(std::make_unique<MCSerialQueue>(QStringLiteral("decode-ahead")));
    }

    ~DecodeAhead()
    {
        // The queues' destructors run the decodes in flight; their results are dropped with us.
        waitForPending();
    }

    // How many photos may be decoded ahead now.
    size_t depth() const
    {
        std::lock_guard lock(m_lock);
        return m_depth;
    }

    // Starts decoding item `index` on an idle decoder, unless it is started already or no
    // decoder is free.
    void start(qsizetype index, const std::shared_ptr<MCFile> &file, const QString &outputName)
    {
        std::lock_guard lock(m_lock);
        if (m_slots.size() >= m_depth)
            return;
        std::vector<bool> busy(m_queues.size(), false);
        for (const std::shared_ptr<Slot> &slot : m_slots) {
            if (slot->index == index)
                return;
            busy[slot->queue] = true;
        }
        // Photos that may turn out large never take more decoders than large photos may.
        const bool mayBeLarge = !m_converter.decodesSmall(*file);
        if (mayBeLarge && size_t(std::count_if(m_slots.begin(), m_slots.end(), [](const std::shared_ptr<Slot> &s) {
                              return s->mayBeLarge;
                          })) >= m_largePhotoDecoders)
            return;
        auto slot = std::make_shared<Slot>();
        slot->index = index;
        slot->mayBeLarge = mayBeLarge;
        slot->queue = size_t(std::find(busy.begin(), busy.end(), false) - busy.begin());
        m_slots.push_back(slot);
        m_queues[slot->queue]->async([this, slot, file, outputName] {
            MCError error;
            const Clock::time_point began = Clock::now();
            // Ready whatever happens in the decoder, so no one waits for this slot forever.
            std::unique_ptr<MCConverterRole::Decoded> decoded = decodeOrLeave(m_converter, *file, outputName, &error);
            const Clock::duration took = Clock::now() - began;
            std::lock_guard lock(m_lock);
            // A larger photo than those before lowers the depth at once, before more start.
            if (decoded && decoded->byteCount() > m_largestPhoto) {
                m_largestPhoto = decoded->byteCount();
                m_depth = std::min(m_depth, std::max(m_largePhotoDecoders, decodersAllowed()));
            }
            slot->result = std::move(decoded);
            slot->error = error;
            slot->decodingTime = took;
            slot->ready = true;
            m_changed.notify_all();
        });
    }

    // The decoded photo of item `index` when it was started ahead (waiting for it), else
    // false: the caller converts the photo in one step. Photos started for earlier items that
    // were never taken are dropped.
    bool take(qsizetype index, std::unique_ptr<MCConverterRole::Decoded> *decoded, MCError *error)
    {
        const Clock::time_point asked = Clock::now();
        std::unique_lock lock(m_lock);
        std::shared_ptr<Slot> found;
        for (auto it = m_slots.begin(); it != m_slots.end();) {
            const std::shared_ptr<Slot> slot = *it;
            if (slot->index > index) {
                ++it;
                continue;
            }
            if (slot->index == index)
                found = slot;
            m_changed.wait(lock, [&] { return slot->ready; });
            it = m_slots.erase(std::find(m_slots.begin(), m_slots.end(), slot));
        }
        if (!found)
            return false;
        const Clock::time_point now = Clock::now();
        if (m_handedOver) {
            // Decoding sets the pace when the operation waited for this photo longer than it
            // took to finish the one before. Decoders of small photos cost little memory: they
            // join already when a photo took longer to decode than the one before took to
            // finish, before the operation has to wait.
            const Clock::duration finishing = asked - *m_handedOver;
            const size_t allowed = decodersAllowed();
            if (now - asked > finishing || (allowed > m_largePhotoDecoders && found->decodingTime > finishing))
                m_depth = std::max(m_depth, allowed);
        }
        m_handedOver = now;
        *decoded = std::move(found->result);
        *error = found->error;
        return true;
    }

    // The operation decoded the photo it finishes next itself (nothing was started for it).
    void didDecodeItself()
    {
        std::lock_guard lock(m_lock);
        m_handedOver = Clock::now();
    }

    // Whether photos were started ahead and not taken: decoding, or decoded and holding memory.
    bool holdsPhotos() const
    {
        std::lock_guard lock(m_lock);
        return !m_slots.empty();
    }

    // Waits for the decodes in flight and drops every photo decoded ahead.
    void waitForPending()
    {
        std::unique_lock lock(m_lock);
        for (const std::shared_ptr<Slot> &slot : m_slots) {
            m_changed.wait(lock, [&] { return slot->ready; });
            slot->result.reset(); // now, whoever else still refers to the slot
        }
        m_slots.clear();
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Slot
    {
        qsizetype index = -1;
        size_t queue = 0;
        bool ready = false;
        std::unique_ptr<MCConverterRole::Decoded> result;
        MCError error;
        Clock::duration decodingTime{};
        bool mayBeLarge = true;
    };

    // How many decoders the photos seen so far allow (m_lock held). Photos of unknown size
    // count as large.
    size_t decodersAllowed() const
    {
        size_t allowed = m_largePhotoDecoders;
        if (m_largestPhoto > 0)
            allowed = std::max(allowed, kSmallPhotosBudget / m_largestPhoto);
        return std::clamp<size_t>(allowed, 1, m_queues.size());
    }

    MCConverterRole &m_converter;
    mutable std::mutex m_lock; // guards the members below
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<Slot>> m_slots; // started and not taken, in source order
    size_t m_depth = 1;
    size_t m_largestPhoto = 0; // bytes of the largest photo handed over so far
    size_t m_largePhotoDecoders = 1; // decoders that may work ahead whatever the photos' size
    std::optional<Clock::time_point> m_handedOver; // when the last photo went to be finished
    std::vector<std::unique_ptr<MCSerialQueue>> m_queues; // last: their threads end before the members they touch
};

namespace {

// The converter role for one item whose photo is already decoded (or failed to decode).
// When the first attempt fails for memory, `makeRoom` is asked to free what the batch holds
// beside the photo; when it answers that it did, the photo is converted again, alone, before
// its failure is told: decoding ahead never turns a photo that fits on its own into a failure.
class PredecodedConverter : public MCConverterRole
{
public:
    PredecodedConverter(MCConverterRole &converter, std::unique_ptr<Decoded> decoded, MCError error,
                        std::function<bool()> makeRoom)
        : m_converter(converter), m_decoded(std::move(decoded)), m_error(std::move(error)),
          m_makeRoom(std::move(makeRoom))
    {
    }
    QString imageFileExtension() const override { return m_converter.imageFileExtension(); }
    bool convertFile(const MCFile &file, const QString &destination, MCError *error) override
    {
        // The photo decoded ahead serves the first attempt; another ("Try Again") starts over.
        if (std::exchange(m_used, true))
            return m_converter.convertFile(file, destination, error);
        MCError failure;
        try {
            if (!m_decoded && m_error.isNull()) {
                if (m_converter.convertFile(file, destination, &failure))
                    return true;
            } else if (!m_decoded) {
                failure = m_error;
            } else if (m_converter.convertDecodedFile(file, std::move(m_decoded), destination, &failure)) {
                return true;
            }
        } catch (const std::bad_alloc &) {
            failure = MCBitmapConverter::runOutOfMemoryError(file.filePath(), MCBitmapConverter::RunStep::Converting);
        }
        if (!MCBitmapConverter::isOutOfMemoryError(failure) || !m_makeRoom())
            return MCSetError(error, failure);
        MCLogQuillon::fileManager().info(QStringLiteral("%1: %2 It is converted again alone.")
                                             .arg(file.filePath(), failure.localizedFailureReason()));
        // Whatever the failed attempt wrote goes; the converter writes the file afresh.
        QFile::remove(destination);
        return m_converter.convertFile(file, destination, error);
    }

private:
    bool m_used = false;
    MCConverterRole &m_converter;
    std::unique_ptr<Decoded> m_decoded;
    MCError m_error;
    std::function<bool()> m_makeRoom;
};

} // namespace

MCConvertOperation::MCConvertOperation(MCFileOperationCompletion completion)
    : MCFileOperation(std::move(completion))
{
}

MCConvertOperation::~MCConvertOperation() = default;

QString MCConvertOperation::messageTextForAlreadyExistsError(const MCError &, const MCFile &file,
                                                             const QString &destination) const
{
    // The folder is named as the folder the copy was to go to, not as a format or a name.
    return tr("\"%1\" couldn't be converted into the folder \"%2\".").arg(fileNameOf(file), folderNameOf(destination));
}

QString MCConvertOperation::messageTextForUnhandledError(const MCError &error, const MCFile &file,
                                                         const QString &destination) const
{
    return messageTextForAlreadyExistsError(error, file, destination);
}

void MCConvertOperation::willProcessContext(MCFileOperationContext &context)
{
    const auto *converter = std::any_cast<std::shared_ptr<MCConverterRole>>(&context.representedObject);
    m_converter = converter ? *converter : nullptr;
    // Photo after photo goes through blocks of the same sizes: they are used again, not
    // faulted in afresh for each one.
    m_pixelMemoryReuse = std::make_unique<MCPixelMemoryReuse>();
    m_photosTriedAlone = 0;
    if (m_converter && m_decodesAhead && m_converter->canDecodeAhead())
        m_decodeAhead = std::make_unique<DecodeAhead>(*m_converter);
}

bool MCConvertOperation::makeRoomForOnePhoto(bool decodedBesideAnother)
{
    // A stopped operation tries nothing again (and waits for no decoder here).
    if (isCancelled() || !m_decodeAhead || (!decodedBesideAnother && !m_decodeAhead->holdsPhotos()))
        return false;
    // Decoding ahead pauses: the decodes in flight end, the photos decoded ahead are dropped
    // (they are decoded again at their turn), the decoders' threads go, and the blocks kept
    // for reuse and what the C library holds free go back to the system.
    m_decodeAhead.reset();
    m_pixelMemoryReuse.reset();
    MCReturnFreeMemoryToTheSystem();
    m_pixelMemoryReuse = std::make_unique<MCPixelMemoryReuse>();
    ++m_photosTriedAlone;
    return !isCancelled();
}

bool MCConvertOperation::processItem(MCFileOperationContext &context, qsizetype index, QString &destination,
                                     MCError *error)
{
    const std::shared_ptr<MCFile> &file = context.sourceFiles[index];
    if (!m_converter)
        return MCSetError(error, MCError(MCErrorDomain, 1, tr("“%1” could not be converted.").arg(file->fileName()),
                                         QString(), tr("Make sure that the convert settings are proper.")));
    // Decoding ahead resumes after one photo that had to be tried alone; after a second the
    // photos of this batch are too large to be held two at a time, and it stays paused.
    if (!m_decodeAhead && m_photosTriedAlone == 1 && m_decodesAhead && m_converter->canDecodeAhead())
        m_decodeAhead = std::make_unique<DecodeAhead>(*m_converter);
    if (!m_decodeAhead)
        return convertFile(file, destination, *m_converter, context.createIntermediateFolders, error);

    // The photos after this one decode while it is decoded or taken, and run through the
    // stages and the encoder.
    const QStringList &destinations = currentDestinations();
    auto startAhead = [&] {
        for (qsizetype next = index + 1; next <= index + qsizetype(m_decodeAhead->depth()) &&
                                         next < itemCount(context) && !isCancelled();
             ++next)
            m_decodeAhead->start(next, context.sourceFiles[next], QFileInfo(destinations[next]).fileName());
    };
    std::unique_ptr<MCConverterRole::Decoded> decoded;
    MCError decodeError;
    const bool tookDecoded = m_decodeAhead->take(index, &decoded, &decodeError);
    if (!tookDecoded) {
        // Nothing was decoded ahead for this photo (the first one): decode it now.
        startAhead();
        decoded = decodeOrLeave(*m_converter, *file, QFileInfo(destination).fileName(), &decodeError);
        m_decodeAhead->didDecodeItself();
    }
    startAhead();

    // A photo whose decoding ahead failed was decoded while the one before it was finished.
    const bool decodedBesideAnother = tookDecoded && !decoded && !decodeError.isNull();
    PredecodedConverter converter(*m_converter, std::move(decoded), decodeError,
                                  [this, decodedBesideAnother] { return makeRoomForOnePhoto(decodedBesideAnother); });
    return convertFile(file, destination, converter, context.createIntermediateFolders, error);
}

void MCConvertOperation::didProcessContext(MCFileOperationContext &)
{
    m_decodeAhead.reset();
    m_converter.reset();
    m_pixelMemoryReuse.reset(); // the memory kept for the next photo goes back to the system
}

// ---------------------------------------------------------------- edit metadata, set dates

QString MCEditMetadataOperation::messageTextForAlreadyExistsError(const MCError &, const MCFile &file,
                                                                  const QString &) const
{
    return tr("Metadata of \"%1\" couldn't be edited.").arg(fileNameOf(file));
}

QString MCEditMetadataOperation::messageTextForUnhandledError(const MCError &error, const MCFile &file,
                                                              const QString &destination) const
{
    return messageTextForAlreadyExistsError(error, file, destination);
}

bool MCEditMetadataOperation::processItem(MCFileOperationContext &context, qsizetype index, QString &,
                                          MCError *error)
{
    const auto *editor = std::any_cast<std::shared_ptr<MCMetadataEditor>>(&context.representedObject);
    const std::shared_ptr<MCFile> &file = context.sourceFiles[index];
    if (!editor || !*editor)
        return MCSetError(error, MCError(MCErrorDomain, 3, messageTextForUnhandledError({}, *file, {})));
    if (!editMetadataInFile(file, **editor, error))
        return false;
    if ((*editor)->keepsMakeAndModel(*file))
        noteKeptMakeAndModel();
    return true;
}

QString MCSetFileDateOperation::messageTextForAlreadyExistsError(const MCError &, const MCFile &file,
                                                                 const QString &) const
{
    return tr("File Creation Date of \"%1\" couldn't be set.").arg(fileNameOf(file));
}

QString MCSetFileDateOperation::messageTextForUnhandledError(const MCError &error, const MCFile &file,
                                                             const QString &destination) const
{
    return messageTextForAlreadyExistsError(error, file, destination);
}

bool MCSetFileDateOperation::processItem(MCFileOperationContext &context, qsizetype index, QString &,
                                         MCError *error)
{
    const auto *flag = std::any_cast<bool>(&context.representedObject);
    return setFileCreationDateFromCaptureDateInFile(context.sourceFiles[index], flag && *flag, error);
}
