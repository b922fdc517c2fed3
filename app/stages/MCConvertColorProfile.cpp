/*
 * Implements the colour-profile stages: a filtered list of installed profiles built lazily for the
 * panel, the chosen file and settings mirrored into lock-guarded members, and the run path that
 * converts, assigns or proofs. parameterDidChange copies each stored change into m_url, m_intent
 * and m_blackPointCompensation and drops the loaded profile and name, which colorProfileLocked and
 * colorProfileNameLocked rebuild on demand. Each convertBitmap starts with runStateToApply, which
 * takes one snapshot through runState, so a worker sees a file, profile and name that belong
 * together. The file is stored as a bookmark and read back as a path.
 */
#include "app/stages/MCConvertColorProfile.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "halvard/system/MCSandboxHelper.h"
#include "platform/graphics/CGColorSpace.h"
#include "platform/imageio/MCImageProperties.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

const QString MCColorProfileStage::kColorProfileURLKey = QStringLiteral("colorProfileURL");
const QString MCColorProfileStage::kColorProfileNameKey = QStringLiteral("colorProfileName");
const QString MCColorProfileStage::kRenderingIntentKey = QStringLiteral("renderingIntent");
const QString MCColorProfileStage::kBlackPointCompensationKey = QStringLiteral("blackPointCompensation");
const QString MCColorProfileStage::kTargetColorModelKey = QStringLiteral("targetColorModel");

namespace {

using T = MCStageParameterType;

// The chosen file: no default, no limits, no nil value; compared by path. Stored as a bookmark
// (encodeParameter), so no hash factor of the generic kind.
MCStageParameter urlParameter()
{
    // The empty string means nothing is chosen. The Data stored kind sends the value through
    // encodeParameter and decodeParameter below, which turn the path into a bookmark and back.
    return {.name = MCColorProfileStage::kColorProfileURLKey, .type = T::String, .defaultValue = QString(),
            .storedKind = MCPropertyListKind::Data};
}

// A colour space made from the profile file; nullptr when it cannot be read or used.
CGColorSpaceRef loadProfile(const QString &path)
{
    // A file that cannot be opened gives nullptr before any ICC parsing; otherwise all of its
    // bytes go to createWithICCData, which decides whether they make a usable colour space.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return CGColorSpace::createWithICCData(file.readAll());
}

// The fallback display name, translated in the same "MCConvertStage" context as the stage's other
// texts.
QString noProfileName() { return QCoreApplication::translate("MCConvertStage", "No profile"); }

} // namespace

// ---------------------------------------------------------------- the list

std::shared_ptr<const ColorSyncProfileCatalogue> MCColorProfileStage::systemColorProfiles()
{
    // Each call asks the catalogue again; the stage keeps its own filtered copy in m_profiles.
    return ColorSyncProfileCatalogue::installed();
}

bool MCColorProfileStage::isProfileVisible(const ColorSyncProfileInfo *info) const
{
    if (!info)
        return false;
    // The four accepted data colour spaces, in the order the target colour model indexes: 0 grey,
    // 1 RGB, 2 CMYK, 3 Lab. For example, model 1 keeps only RGB profiles.
    static const uint32_t spaces[] = {kColorSyncSigGrayData, kColorSyncSigRgbData, kColorSyncSigCmykData,
                                      kColorSyncSigLabData};
    // A stage that follows the model admits only that model's space; any other stage admits any of
    // the four.
    if (followsTargetColorModel()) {
        // A model outside 0 to 3 (read as unsigned) lists every colour space.
        const quint64 model = quint64(targetColorModel());
        if (model <= 3 && info->colorSpace != spaces[model])
            return false;
    } else if (std::find(std::begin(spaces), std::end(spaces), info->colorSpace) == std::end(spaces)) {
        return false;
    }
    // The list shows descriptions, so a profile without one is hidden.
    if (info->description.isEmpty())
        return false;
    // Only these four classes pass; any other profile class falls to default and is hidden.
    switch (info->profileClass) {
    case kColorSyncSigAbstractClass:
    case kColorSyncSigDisplayClass:
    case kColorSyncSigInputClass:
    case kColorSyncSigOutputClass:
        return true;
    default:
        return false;
    }
}

const std::vector<ColorSyncProfileInfo> &MCColorProfileStage::profilesLocked() const
{
    // Built once under the caller's lock and cached until setTargetColorModel resets m_profiles. A
    // missing catalogue also caches an empty list, so there is no rescan before that reset.
    if (!m_profiles) {
        std::vector<ColorSyncProfileInfo> list;
        if (const std::shared_ptr<const ColorSyncProfileCatalogue> catalogue = systemColorProfiles()) {
            // Keeps the catalogue's sorted order, so an index here matches a row in the panel.
            for (const ColorSyncProfileInfo &info : catalogue->sortedProfiles()) {
                if (isProfileVisible(&info))
                    list.push_back(info);
            }
        }
        m_profiles = std::move(list);
    }
    return *m_profiles;
}

quint64 MCColorProfileStage::numberOfProfiles() const
{
    // profilesLocked may fill m_profiles, so even this read takes the lock.
    std::lock_guard<std::mutex> locked(m_lock);
    return profilesLocked().size();
}

QString MCColorProfileStage::profileNameAtIndex(quint64 index) const
{
    std::lock_guard<std::mutex> locked(m_lock);
    const std::vector<ColorSyncProfileInfo> &list = profilesLocked();
    // An index past the end throws instead of returning an empty name.
    if (index >= list.size())
        throw std::out_of_range("*** profileNameAtIndex: index beyond bounds");
    return list[index].description;
}

QString MCColorProfileStage::profileURLAtIndex(quint64 index) const
{
    std::lock_guard<std::mutex> locked(m_lock);
    const std::vector<ColorSyncProfileInfo> &list = profilesLocked();
    if (index >= list.size())
        throw std::out_of_range("*** profileURLAtIndex: index beyond bounds");
    return list[index].url;
}

// ---------------------------------------------------------------- the choice

QString MCColorProfileStage::storedColorProfileURL() const { return stringValue(kColorProfileURLKey); }

QString MCColorProfileStage::colorProfileURL()
{
    // A stored choice wins; only an empty one falls back to the first list entry.
    const QString stored = storedColorProfileURL();
    if (!stored.isEmpty())
        return stored;
    // The first entry is copied out under the lock. The lock is released before
    // assignParameterValue, whose drop of the name and profile goes through parameterDidChange,
    // which takes m_lock itself; std::mutex is not recursive.
    ColorSyncProfileInfo first;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        const std::vector<ColorSyncProfileInfo> &list = profilesLocked();
        if (list.empty())
            return {};
        first = list.front();
    }
    assignParameterValue(kColorProfileURLKey, first.url); // drops the name and the profile
    // The name is set after the assignment, because the assignment's drop would otherwise clear
    // it. It uses the list's description, so no profile has to be loaded.
    std::lock_guard<std::mutex> locked(m_lock);
    m_name = first.description;
    return first.url;
}

CGColorSpaceRef MCColorProfileStage::colorProfileLocked() const
{
    // The profile is loaded lazily from the mirrored path; with no path it stays null.
    if (!m_profile && !m_url.isEmpty())
        m_profile = loadProfile(m_url); // a failure keeps nothing and is tried again
    return m_profile;
}

CGColorSpaceRef MCColorProfileStage::colorProfile() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return colorProfileLocked();
}

// Only the loaded profile is replaced; m_url and m_name are left as they are.
void MCColorProfileStage::setColorProfile(const CGColorSpaceRef &profile)
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_profile = profile;
}

QString MCColorProfileStage::colorProfileNameLocked() const
{
    // Computed once and reset when the file changes. The chain is the profile's description, else
    // the file's complete base name ("/x/Foo.v2.icc" gives "Foo.v2"), else "No profile" when
    // nothing loads or the result is empty.
    if (!m_name) {
        if (const CGColorSpaceRef profile = colorProfileLocked()) {
            const QString description = profile->profileDescription();
            m_name = description.isEmpty() ? QFileInfo(m_url).completeBaseName() : description;
        }
        if (!m_name || m_name->isEmpty())
            m_name = noProfileName();
    }
    return *m_name;
}

QString MCColorProfileStage::colorProfileName() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return colorProfileNameLocked();
}

void MCColorProfileStage::parameterDidChange(const QString &name)
{
    // Copies every relevant parameter change into the guarded mirror that runState reads, clearing
    // the cached profile and name when the file changes.
    std::lock_guard<std::mutex> locked(m_lock);
    if (name == kColorProfileURLKey) {
        m_url = stringValue(kColorProfileURLKey);
        m_profile.reset();
        m_name.reset();
    } else if (name == kRenderingIntentKey) {
        // The stored integer is cast straight to CGColorRenderingIntent; 0 is the default intent.
        m_intent = CGColorRenderingIntent(integerValue(kRenderingIntentKey));
    } else if (name == kBlackPointCompensationKey) {
        m_blackPointCompensation = boolValue(kBlackPointCompensationKey);
    }
}

MCColorProfileStage::RunState MCColorProfileStage::runState() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    // One lock covers the whole snapshot, so the profile and name are those of the same m_url even
    // while the GUI edits the stage.
    RunState state;
    state.url = m_url;
    state.intent = m_intent;
    state.blackPointCompensation = m_blackPointCompensation;
    state.profile = colorProfileLocked();
    state.name = colorProfileNameLocked();
    return state;
}

// ---------------------------------------------------------------- target colour model

void MCColorProfileStage::setTargetColorModel(qint64 model)
{
    // The choice drops only when the stage follows the model and the model actually changes;
    // otherwise the call is just forwarded.
    if (!followsTargetColorModel() || model == targetColorModel()) {
        MCConvertStage::setTargetColorModel(model);
        return;
    }
    MCConvertStage::setTargetColorModel(model);
    // The will-notices come before the change and the did-notices after it in reverse order, so
    // the two notices nest around it.
    willChangeValueForKey(kColorProfileURLKey);
    willChangeValueForKey(kColorProfileNameKey);
    {
        std::lock_guard<std::mutex> locked(m_lock);
        // The list is filtered by the model, so it is rebuilt on next use.
        m_profiles.reset();
    }
    // With an empty path, runStateToApply skips the stage until someone sets a file or reads
    // colorProfileURL.
    assignParameterValue(kColorProfileURLKey, QString()); // drops the profile and the name
    didChangeValueForKey(kColorProfileNameKey);
    didChangeValueForKey(kColorProfileURLKey);
}

QString MCColorProfileStage::colorProfileNameForName(const QString &name) const
{
    // Stages that do not follow the model, and inactive ones, pass the incoming name through
    // unchanged.
    if (!followsTargetColorModel() || !isActive())
        return name;
    return colorProfileName();
}

// ---------------------------------------------------------------- stored form

QVariant MCColorProfileStage::encodeParameter(const MCStageParameter &parameter, const QVariant &value) const
{
    // Only the file parameter uses the bookmark form; every other parameter takes the base
    // encoding.
    if (parameter.name != kColorProfileURLKey)
        return MCConvertStage::encodeParameter(parameter, value);
    return bookmarkOfPath(value);
}

std::optional<QVariant> MCColorProfileStage::decodeParameter(const MCStageParameter &parameter,
                                                             const QVariant &stored) const
{
    if (parameter.name != kColorProfileURLKey)
        return MCConvertStage::decodeParameter(parameter, stored);
    // A stored value that is not a byte array gives no value at all.
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    // The path is kept even when the file is gone: converting then fails and names it, rather
    // than writing photos that are silently not in the chosen profile.
    return QVariant(MCURLExtensions::URLPathFromSecurityScopedBookmark(stored.toByteArray()));
}

QVariantMap MCColorProfileStage::dictionaryRepresentation() const
{
    QVariantMap dictionary = MCConvertStage::dictionaryRepresentation();
    // Only stages that follow the model write it.
    if (followsTargetColorModel())
        dictionary.insert(kTargetColorModelKey, targetColorModel());
    return dictionary;
}

QList<std::pair<QString, MCPropertyListKind>> MCColorProfileStage::storedKeysOutsideTable() const
{
    if (!followsTargetColorModel())
        return {};
    return {{kTargetColorModelKey, MCPropertyListKind::Number}};
}

void MCColorProfileStage::initWithDictionary(const QVariantMap &dictionary)
{
    if (followsTargetColorModel()) {
        // An absent or non-numeric entry gives model 0, the grey list.
        bool ok = false;
        const qint64 model = dictionary.value(kTargetColorModelKey).toLongLong(&ok);
        setTargetColorModel(ok ? model : 0);
    }
    MCConvertStage::initWithDictionary(dictionary);
}

QVariant MCColorProfileStage::valueForKey(const QString &key) const
{
    // The name is derived rather than stored in the parameter table, so it is answered here.
    if (key == kColorProfileNameKey)
        return colorProfileName();
    return MCConvertStage::valueForKey(key);
}

std::shared_ptr<MCConvertStage> MCColorProfileStage::copy() const
{
    // The base copy duplicates the parameters. The caches are then copied under both locks, which
    // std::scoped_lock takes without risk of lock-order deadlock, so the copy need not reload the
    // file or rebuild the list.
    std::shared_ptr<MCConvertStage> stage = MCConvertStage::copy();
    auto &copied = static_cast<MCColorProfileStage &>(*stage);
    std::scoped_lock locked(m_lock, copied.m_lock);
    copied.m_profile = m_profile;
    copied.m_name = m_name;
    copied.m_profiles = m_profiles;
    return stage;
}

bool MCColorProfileStage::failWithUnusableProfile(const QString &path, const MCFile *file, MCError *error) const
{
    MCError failure = stageFailureError(file);
    // If ColorSyncProfileCopyInfo succeeds, the file reads as a profile but gave no usable colour
    // space, so the message says it cannot be used. If it fails, the message says the file cannot
    // be read.
    const QString reason =
        ColorSyncProfileCopyInfo(path)
            ? QCoreApplication::translate("MCConvertStage", "The color profile “%1” cannot be used by this action.")
            : QCoreApplication::translate("MCConvertStage", "The color profile “%1” cannot be read.");
    failure.setLocalizedFailureReason(reason.arg(path));
    failure.setLocalizedRecoverySuggestion(
        QCoreApplication::translate("MCConvertStage", "Choose another color profile in the action, and then try again."));
    // Attaches the path to the error so it names the file.
    failure.setUserInfoValue(MCFilePathErrorKey, path);
    MCSetError(error, failure);
    return false;
}

std::optional<MCColorProfileStage::RunState> MCColorProfileStage::runStateToApply(const MCFile *file, MCError *error,
                                                                                 bool *ok) const
{
    *ok = true;
    // An inactive stage or one with nothing chosen is a success with no work; only an unloadable
    // choice is a failure.
    if (!isActive())
        return std::nullopt;
    RunState state = runState();
    if (state.url.isEmpty())
        return std::nullopt; // nothing chosen
    if (!state.profile) {
        *ok = failWithUnusableProfile(state.url, file, error);
        return std::nullopt;
    }
    return state;
}

// ---------------------------------------------------------------- Convert and Proof

const MCStageParameters &MCColorProfileIntentStage::parameters() const
{
    static const MCStageParameters table = {
        urlParameter(),
        {.name = kRenderingIntentKey, .type = T::Integer, .defaultValue = qint64(0)},
        {.name = kBlackPointCompensationKey, .type = T::Bool, .defaultValue = false, .compared = false},
    };
    return table;
}

quint64 MCColorProfileIntentStage::hash() const
{
    // The shift goes through quint32 to avoid a signed overflow. Intent 3 XORs 0x300 into the base
    // hash; -1 becomes -256 and, sign-extended, 0xFFFFFFFFFFFFFF00.
    const qint32 shifted = qint32(quint32(qint32(renderingIntent())) << 8);
    return MCConvertStage::hash() ^ quint64(qint64(shifted));
}

const MCStageParameters &MCConvertAssignProfile::parameters() const
{
    // Assign only tags the output, so its table has the file alone, with no intent or
    // compensation.
    static const MCStageParameters table = {urlParameter()};
    return table;
}

bool MCConvertColorProfile::convertBitmap(MCBitmap *bitmap, QVariantMap &metadata, const MCFile *file, MCError *error)
{
    bool ok = true;
    const std::optional<RunState> run = runStateToApply(file, error, &ok);
    if (!run)
        return ok;
    // A missing bitmap fails only once there is work to do, and no error is set.
    if (!bitmap)
        return false;
    const RunState &state = *run;
    // The name goes into the metadata before the pixels are converted.
    metadata.insert(kCGImagePropertyProfileName, state.name);
    if (!bitmap->convertToColorSpace(state.profile, state.intent, state.blackPointCompensation, error))
        return false;
    // After the conversion succeeds, the output is tagged with the same profile.
    bitmap->setAssignedColorSpace(state.profile);
    return true;
}

bool MCConvertAssignProfile::convertBitmap(MCBitmap *bitmap, QVariantMap &metadata, const MCFile *file, MCError *error)
{
    bool ok = true;
    const std::optional<RunState> run = runStateToApply(file, error, &ok);
    if (!run)
        return ok;
    if (!bitmap)
        return false;
    const RunState &state = *run;
    metadata.insert(kCGImagePropertyProfileName, state.name);
    bitmap->setAssignedColorSpace(state.profile);
    return true;
}

bool MCConvertProofProfile::convertBitmap(MCBitmap *bitmap, QVariantMap &metadata, const MCFile *file, MCError *error)
{
    bool ok = true;
    const std::optional<RunState> run = runStateToApply(file, error, &ok);
    if (!run)
        return ok;
    if (!bitmap)
        return false;
    const RunState &state = *run;
    // Proof changes no tag and records the name only after proofing succeeds.
    if (!bitmap->proofWithColorSpace(state.profile, state.intent, state.blackPointCompensation, error))
        return false;
    metadata.insert(kCGImagePropertyProfileName, state.name);
    return true;
}
