/*
 * Implements the base of every conversion stage, whose behaviour is driven by the parameter table
 * a subclass returns from parameters(). Values live in m_values in table order: ensureValues()
 * fills them lazily with coerced defaults, and after that they are read by parameterValue(),
 * changed by setParameterValue() (undoable, announced) or assignParameterValue() (silent), and
 * loaded by initWithDictionary() or copy(). They are written out through encodeParameter(), hashed
 * by hashMix() and exposed to key-value coding. The file-local read helpers turn stored values
 * into numbers the way the platform reads them. Undo closures and deferred work go through
 * guarded(), so they do nothing once the stage is gone.
 */
#include "app/engine/pipeline/MCConvertStage.h"

#include "app/model/MCFile.h"
#include "halvard/system/MCDataExtensions.h"
#include "halvard/system/MCSandboxHelper.h"
#include "platform/core/MCDispatch.h"
#include "platform/core/MCPropertyList.h"
#include "platform/core/MCUndoManager.h"

#include <QColor>
#include <QCoreApplication>

#include <cmath>
#include <limits>
#include <stdexcept>

// The first two names are key-value and observer keys; the last three are the keys of the stored
// dictionary. The same flags therefore have different names in memory and on disk.
const QString kMCConvertStageActiveKey = QStringLiteral("active");
const QString kMCConvertStageExpandedKey = QStringLiteral("expanded");
const QString kMCConvertStageIDKey = QStringLiteral("stageID");
const QString kMCConvertStageIsActiveKey = QStringLiteral("stageIsActive");
const QString kMCConvertStageIsExpandedKey = QStringLiteral("stageIsExpanded");

namespace {

// These are the types that decodeParameter() reads unconditionally and that setNilValueForKey()
// can replace with a number.
bool isNumericType(MCStageParameterType type)
{
    return type == MCStageParameterType::Double || type == MCStageParameterType::Integer ||
           type == MCStageParameterType::Unsigned || type == MCStageParameterType::Bool;
}

// A stored number as the platform reads one: numbers, booleans and numeric text convert;
// anything else (a missing key, a list, garbage) reads 0.
double readDouble(const QVariant &value)
{
    bool ok = false;
    const double result = value.toDouble(&ok);
    return ok ? result : 0.0;
}

// Integers and integer text go through toLongLong; everything else goes through readDouble and
// truncates toward zero. For example, the text "3.9" fails toLongLong and reads 3, and the real
// -3.9 reads -3.
qint64 readInteger(const QVariant &value)
{
    // Qt converts a real to an integer by rounding: reals take the truncating road below.
    const bool isReal = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
    bool ok = false;
    const qint64 integer = isReal ? 0 : value.toLongLong(&ok);
    if (ok)
        return integer;
    // A real read as an integer truncates, as the platform's integer value of a number does;
    // values beyond the range saturate instead of being undefined.
    const double real = readDouble(value);
    if (std::isnan(real))
        return 0;
    // 9.2e18 lies just below 2^63 (about 9.223e18), so the cast below stays within qint64 and
    // anything at or beyond that bound saturates.
    if (real >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (real <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(real);
}

quint64 readUnsigned(const QVariant &value)
{
    bool ok = false;
    // Only values already held as unsigned are read directly, so values above the qint64 maximum
    // survive. Anything else goes through readInteger, so -1 becomes 18446744073709551615.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt) {
        const quint64 result = value.toULongLong(&ok);
        if (ok)
            return result;
    }
    // Negative values wrap as the platform's unsigned value of a signed number does.
    return static_cast<quint64>(readInteger(value));
}

// Text accepts "yes" or "true" in any case with surrounding spaces, or integer text other than 0.
// Text "0.5" truncates to 0 and reads false, while the real 0.5 is nonzero and reads true.
bool readBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("yes") || text == QLatin1String("true") || readInteger(value) != 0;
    }
    return readDouble(value) != 0.0;
}

} // namespace

// Each stage gets a fresh UUID. m_lifetime is the token whose weak copies guarded() checks, so
// closures notice when the stage is destroyed.
MCConvertStage::MCConvertStage()
    : m_uuid(QUuid::createUuid()), m_lifetime(std::make_shared<char>(0))
{
}

// This removes every undo action registered with this stage as target, so undo cannot call into a
// destroyed stage.
MCConvertStage::~MCConvertStage()
{
    // The undo manager is the main thread's; elsewhere the closures' lifetime check suffices.
    if (auto undo = m_undoManager.lock(); undo && platform::isMainThread())
        undo->removeAllActionsWithTarget(this);
}

// ---------------------------------------------------------------- class attributes

qint64 MCConvertStage::stageOrder() const
{
    // A stage whose ID is missing from the catalogue has order 0.
    const MCConvertStageClass *entry = stageClass(stageID());
    return entry ? entry->stageOrder : 0;
}

QString MCConvertStage::stageName() const
{
    const MCConvertStageClass *entry = stageClass(stageID());
    // The English name is the translation key. An unknown ID falls back to "<Unknown Stage>".
    return QCoreApplication::translate("MCConvertStage", entry ? entry->englishName : "<Unknown Stage>");
}

std::optional<qint64> MCConvertStage::storedStageID(const QVariantMap &dictionary,
                                                    std::optional<MCPropertyListMismatch> *mismatch)
{
    // An absent key gives an invalid QVariant, which skips the kind check and then reads 0 through
    // readInteger. A stored 5.7 reads 5.
    const QVariant id = dictionary.value(kMCConvertStageIDKey);
    if (id.isValid() && !platform::isPropertyListNumber(id)) {
        if (mismatch)
            *mismatch = MCPropertyListMismatch{kMCConvertStageIDKey, MCPropertyListKind::Number, id};
        return std::nullopt;
    }
    return readInteger(id);
}

QString MCConvertStage::stageNameForDictionary(const QVariantMap &dictionary)
{
    const std::optional<qint64> id = storedStageID(dictionary);
    const MCConvertStageClass *entry = id ? stageClass(*id) : nullptr;
    // This is empty when the ID is unknown, unreadable, or names a class with no creator yet.
    return entry && entry->create ? QCoreApplication::translate("MCConvertStage", entry->englishName) : QString();
}

bool MCConvertStage::isUnique() const
{
    const MCConvertStageClass *entry = stageClass(stageID());
    return entry && entry->isUnique;
}

bool MCConvertStage::isResettable() const
{
    const MCConvertStageClass *entry = stageClass(stageID());
    return entry && entry->isResettable;
}

const MCStageParameters &MCConvertStage::parameters() const
{
    // The base has no parameters; the shared empty table makes every loop over it run zero times.
    static const MCStageParameters none;
    return none;
}

// ---------------------------------------------------------------- state

std::function<void()> MCConvertStage::guarded(std::function<void(MCConvertStage &)> block)
{
    // The closure holds only a weak copy of the token together with the raw pointer, and it uses
    // the pointer only after lock() shows the stage still exists.
    std::weak_ptr<char> alive = m_lifetime;
    return [alive, this, block = std::move(block)] {
        if (alive.lock())
            block(*this);
    };
}

void MCConvertStage::setActive(bool active)
{
    // Returning early keeps an unchanged set from registering an undo step or sending a
    // notification.
    if (m_active == active)
        return;
    if (auto undo = m_undoManager.lock()) {
        // The old value is captured before the store, so undo restores the value from before this
        // call.
        const bool old = m_active;
        undo->registerUndo(this, guarded([old](MCConvertStage &stage) { stage.setActive(old); }));
    }
    willChangeValueForKey(kMCConvertStageActiveKey);
    m_active = active;
    didChangeValueForKey(kMCConvertStageActiveKey);
}

void MCConvertStage::setExpanded(bool expanded) { changeValueForKey(kMCConvertStageExpandedKey, m_expanded, expanded); }

// ---------------------------------------------------------------- parameters

void MCConvertStage::ensureValues() const
{
    // Defaults are coerced too, so a slot always holds its type's in-memory form. For example, an
    // Integer default written as 2.7 is held as 2.
    if (m_valuesReady)
        return;
    const MCStageParameters &table = parameters();
    m_values.clear();
    m_values.reserve(table.size());
    for (const MCStageParameter &parameter : table)
        m_values.push_back(coerce(parameter, parameter.defaultValue));
    m_valuesReady = true;
}

// This is a linear search in table order. It returns -1 for a name the table lacks, which callers
// treat as unknown.
qint64 MCConvertStage::parameterIndex(const QString &name) const
{
    const MCStageParameters &table = parameters();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].name == name)
            return qint64(i);
    }
    return -1;
}

const MCStageParameter &MCConvertStage::parameterNamed(const QString &name) const
{
    const qint64 index = parameterIndex(name);
    // An unknown name is a programmer error; the message names the concrete class and the missing
    // parameter.
    if (index < 0)
        throw std::invalid_argument(QStringLiteral("*** %1: %2 has no parameter \"%3\"")
                                        .arg(QStringLiteral("parameterValue"), platform::className(typeid(*this)), name)
                                        .toStdString());
    return parameters()[size_t(index)];
}

QVariant MCConvertStage::coerce(const MCStageParameter &parameter, const QVariant &value)
{
    // Each case yields the in-memory type listed for the parameter type. A null String becomes an
    // empty string. A value that cannot become a colour becomes an invalid QColor, which
    // encodeParameter() later leaves out. Custom values pass through untouched.
    switch (parameter.type) {
    case MCStageParameterType::Double:
        return QVariant(readDouble(value));
    case MCStageParameterType::Integer:
        return QVariant(readInteger(value));
    case MCStageParameterType::Unsigned:
        return QVariant(readUnsigned(value));
    case MCStageParameterType::Bool:
        return QVariant(readBool(value));
    case MCStageParameterType::String:
        return value.isNull() ? QVariant(QString()) : QVariant(value.toString());
    case MCStageParameterType::Color:
        return value.canConvert<QColor>() ? QVariant(value.value<QColor>()) : QVariant(QColor());
    case MCStageParameterType::Date:
        return value.isNull() ? QVariant(QDateTime()) : QVariant(value.toDateTime());
    case MCStageParameterType::Data:
        return QVariant(value.toByteArray());
    case MCStageParameterType::Array:
        return QVariant(value.toList());
    case MCStageParameterType::Dictionary:
        return QVariant(value.toMap());
    case MCStageParameterType::Custom:
        return value;
    }
    return value;
}

// As doubles, NaN never equals NaN. Treating two NaNs as the same keeps setParameterValue() from
// registering an undo step for a NaN-to-NaN set, and keeps isEqual() true for such stages.
bool MCConvertStage::sameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a == b;
}

const std::vector<QVariant> &MCConvertStage::parameterValues() const
{
    ensureValues();
    return m_values;
}

QVariant MCConvertStage::parameterValue(const QString &name) const
{
    // For an unknown name, parameterNamed() is called only for its throw; past it, the index is
    // valid.
    const qint64 index = parameterIndex(name);
    if (index < 0)
        parameterNamed(name); // throws
    ensureValues();
    return m_values[size_t(index)];
}

void MCConvertStage::assignParameterValue(const QString &name, const QVariant &value)
{
    const MCStageParameter &parameter = parameterNamed(name);
    ensureValues();
    // No undo step and no key-value notice are made, but parameterDidChange() still runs so the
    // stage drops anything derived from the old value.
    m_values[size_t(parameterIndex(name))] = coerce(parameter, value);
    parameterDidChange(name);
}

void MCConvertStage::setParameterValue(const QString &name, const QVariant &value)
{
    const MCStageParameter &parameter = parameterNamed(name);
    ensureValues();
    QVariant &slot = m_values[size_t(parameterIndex(name))];
    // The comparison is done after coercion, in the parameter's own type. Setting 5 on a Double
    // parameter that holds 5.0 is no change and records nothing.
    const QVariant newValue = coerce(parameter, value);
    if (sameValue(slot, newValue))
        return;
    // Undo is recorded only for undoable parameters and only while the undo manager is still
    // alive. The closure keeps its own copies of the name and the old value.
    if (auto undo = parameter.undoable ? m_undoManager.lock() : nullptr) {
        undo->registerUndo(this, guarded([name, old = slot](MCConvertStage &stage) {
                               stage.setParameterValue(name, old);
                           }));
    }
    // parameterDidChange() runs before didChangeValueForKey(), so derived state is already cleared
    // when observers are notified.
    willChangeValueForKey(name);
    slot = newValue;
    parameterDidChange(name);
    didChangeValueForKey(name);
}

// The limit is 0 when the table gives none; unknown names throw.
double MCConvertStage::minimumForKey(const QString &name) const { return parameterNamed(name).minimum.value_or(0.0); }

double MCConvertStage::maximumForKey(const QString &name) const { return parameterNamed(name).maximum.value_or(0.0); }

void MCConvertStage::resetToDefaults()
{
    // A stage that is not resettable ignores reset. Otherwise every changed parameter registers
    // its own undo step through setParameterValue(), while unchanged ones record nothing.
    if (!isResettable())
        return;
    for (const MCStageParameter &parameter : parameters())
        setParameterValue(parameter.name, parameter.defaultValue);
}

// ---------------------------------------------------------------- stored form

QVariant MCConvertStage::bookmarkOfPath(const QVariant &path)
{
    // An empty path, or a path no bookmark can be made from, gives null, so the key is left out of
    // the stored dictionary.
    if (path.toString().isEmpty())
        return {};
    const QByteArray bookmark = MCURLExtensions::securityScopedBookmark(path.toString());
    return bookmark.isEmpty() ? QVariant() : QVariant(bookmark);
}

// Plain kinds are stored as held. A colour is archived, and a date becomes seconds: 1500 ms stores
// 1.5. An invalid colour or date, and any Custom value, gives null, so the key is omitted unless a
// subclass overrides this.
QVariant MCConvertStage::encodeParameter(const MCStageParameter &parameter, const QVariant &value) const
{
    switch (parameter.type) {
    case MCStageParameterType::Double:
    case MCStageParameterType::Integer:
    case MCStageParameterType::Unsigned:
    case MCStageParameterType::Bool:
    case MCStageParameterType::String:
    case MCStageParameterType::Data:
    case MCStageParameterType::Array:
    case MCStageParameterType::Dictionary:
        return value;
    case MCStageParameterType::Color: {
        const QColor color = value.value<QColor>();
        return color.isValid() ? QVariant(MCKeyedArchiver::archivedRootObject(color)) : QVariant();
    }
    case MCStageParameterType::Date: {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? QVariant(double(date.toMSecsSinceEpoch()) / 1000.0) : QVariant();
    }
    case MCStageParameterType::Custom:
        return QVariant();
    }
    return QVariant();
}

std::optional<QVariant> MCConvertStage::decodeParameter(const MCStageParameter &parameter, const QVariant &stored) const
{
    // Numbers are read even when the key is absent, so a missing numeric key sets the value to 0,
    // not to the default. Other types return none when absent, which keeps the current value.
    if (isNumericType(parameter.type))
        return coerce(parameter, stored); // missing or unreadable: 0
    if (!stored.isValid())
        return std::nullopt;
    switch (parameter.type) {
    case MCStageParameterType::String:
        if (stored.typeId() == QMetaType::QString)
            return stored;
        return std::nullopt;
    case MCStageParameterType::Color: {
        const QVariant color = MCKeyedUnarchiver::unarchivedRootObject(stored.toByteArray());
        if (color.typeId() == QMetaType::QColor)
            return color;
        return std::nullopt;
    }
    case MCStageParameterType::Date: {
        if (!platform::isPropertyListNumber(stored))
            return std::nullopt;
        const double seconds = readDouble(stored);
        // Rejecting infinities, NaN and magnitudes above 1e13 seconds keeps seconds × 1000 well
        // inside the range of llround and qint64.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e13)
            return std::nullopt;
        return QVariant(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0))));
    }
    case MCStageParameterType::Data:
        if (stored.typeId() == QMetaType::QByteArray)
            return stored;
        return std::nullopt;
    case MCStageParameterType::Array:
        // A string list is accepted as an array and is held as a QVariantList.
        if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList)
            return QVariant(stored.toList());
        return std::nullopt;
    case MCStageParameterType::Dictionary:
        if (stored.typeId() == QMetaType::QVariantMap)
            return stored;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QVariantMap MCConvertStage::dictionaryRepresentation() const
{
    // The base keys go in first. m_active is atomic, so it is loaded explicitly. Parameters whose
    // encoding is null are omitted.
    QVariantMap dictionary{{kMCConvertStageIDKey, stageID()},
                           {kMCConvertStageIsActiveKey, m_active.load()},
                           {kMCConvertStageIsExpandedKey, m_expanded}};
    ensureValues();
    const MCStageParameters &table = parameters();
    for (size_t i = 0; i < table.size(); ++i) {
        const QVariant stored = encodeParameter(table[i], m_values[i]);
        if (stored.isValid())
            dictionary.insert(table[i].name, stored);
    }
    return dictionary;
}

void MCConvertStage::initWithDictionary(const QVariantMap &dictionary)
{
    // Missing flags read false here, whereas a newly constructed stage starts active and expanded.
    m_active = readBool(dictionary.value(kMCConvertStageIsActiveKey));
    m_expanded = readBool(dictionary.value(kMCConvertStageIsExpandedKey));
    ensureValues();
    const MCStageParameters &table = parameters();
    for (size_t i = 0; i < table.size(); ++i) {
        if (std::optional<QVariant> value = decodeParameter(table[i], dictionary.value(table[i].name))) {
            // Custom values are taken as decoded; all others are coerced back to the in-memory
            // type, so a stored 3.0 for an Integer parameter is held as 3. Each assigned parameter
            // is announced through parameterDidChange(), without undo or key-value notices.
            m_values[i] = table[i].type == MCStageParameterType::Custom ? *value : coerce(table[i], *value);
            parameterDidChange(table[i].name);
        }
    }
}

std::optional<MCPropertyListMismatch> MCConvertStage::storedKindsMismatch(const QVariantMap &dictionary) const
{
    QList<std::pair<QString, MCPropertyListKind>> kinds{{kMCConvertStageIDKey, MCPropertyListKind::Number},
                                                        {kMCConvertStageIsActiveKey, MCPropertyListKind::Number},
                                                        {kMCConvertStageIsExpandedKey, MCPropertyListKind::Number}};
    for (const MCStageParameter &parameter : parameters()) {
        // An explicit storedKind takes precedence over the type mapping, for example a path stored
        // as bookmark data. A Custom parameter without one is not checked.
        std::optional<MCPropertyListKind> kind = parameter.storedKind;
        if (!kind) {
            switch (parameter.type) {
            case MCStageParameterType::Double:
            case MCStageParameterType::Integer:
            case MCStageParameterType::Unsigned:
            case MCStageParameterType::Bool:
            case MCStageParameterType::Date: // seconds since 1970
                kind = MCPropertyListKind::Number;
                break;
            case MCStageParameterType::String:
                kind = MCPropertyListKind::Text;
                break;
            case MCStageParameterType::Color: // archived
            case MCStageParameterType::Data:
                kind = MCPropertyListKind::Data;
                break;
            case MCStageParameterType::Array:
                kind = MCPropertyListKind::Array;
                break;
            case MCStageParameterType::Dictionary:
                kind = MCPropertyListKind::Dictionary;
                break;
            case MCStageParameterType::Custom:
                break;
            }
        }
        if (kind)
            kinds.append({parameter.name, *kind});
    }
    // Keys the stage stores outside its table are checked after the base flags and the table.
    kinds.append(storedKeysOutsideTable());
    return platform::propertyListMismatch(dictionary, kinds);
}

bool MCConvertStage::initWithCheckedDictionary(const QVariantMap &dictionary,
                                               std::optional<MCPropertyListMismatch> *mismatch)
{
    // The check runs before anything is read, so a mismatching dictionary leaves the stage exactly
    // as it was.
    if (std::optional<MCPropertyListMismatch> found = storedKindsMismatch(dictionary)) {
        if (mismatch)
            *mismatch = std::move(found);
        return false;
    }
    initWithDictionary(dictionary);
    return true;
}

std::shared_ptr<MCConvertStage> MCConvertStage::copy() const
{
    // The copy is made by the catalogue's creator. If there is no creator, or the creator makes a
    // different class (for example a subclass not registered under its own ID), a logic_error is
    // thrown instead of returning a stage of the wrong class.
    const MCConvertStageClass *entry = stageClass(stageID());
    std::shared_ptr<MCConvertStage> stage =
        entry && entry->create ? entry->create() : std::shared_ptr<MCConvertStage>();
    if (!stage || typeid(*stage) != typeid(*this))
        throw std::logic_error(QStringLiteral("*** copy: %1 is not registered in the stage catalogue")
                                   .arg(platform::className(typeid(*this)))
                                   .toStdString());
    // The copy keeps the UUID its constructor made and has no undo manager. Flags, target settings
    // and values are copied across.
    stage->m_active = m_active.load();
    stage->m_expanded = m_expanded;
    stage->m_targetFormat = m_targetFormat;
    stage->m_targetColorModel = m_targetColorModel;
    stage->m_targetColorDepth = m_targetColorDepth;
    stage->m_targetHasAlpha = m_targetHasAlpha;
    ensureValues();
    // The copy's defaults are filled first so its m_valuesReady is set. Otherwise its next
    // ensureValues() would overwrite the copied values with the defaults.
    stage->ensureValues();
    stage->m_values = m_values;
    for (const MCStageParameter &parameter : parameters())
        stage->parameterDidChange(parameter.name);
    return stage;
}

bool MCConvertStage::parameterEquals(const MCConvertStage &other, const QString &name) const
{
    // An unknown name throws, by way of parameterValue().
    return sameValue(parameterValue(name), other.parameterValue(name));
}

bool MCConvertStage::parametersEqual(const MCConvertStage &other) const
{
    for (const MCStageParameter &parameter : parameters()) {
        if (parameter.compared && !parameterEquals(other, parameter.name))
            return false;
    }
    return true;
}

bool MCConvertStage::isEqual(const MCConvertStage &other) const
{
    // The exact dynamic class must match. Neither the UUID nor the target format, colour model,
    // depth or alpha takes part in the comparison.
    if (this == &other)
        return true;
    if (typeid(*this) != typeid(other))
        return false;
    if (stageID() != other.stageID() || m_active.load() != other.m_active.load() || m_expanded != other.m_expanded)
        return false;
    return parametersEqual(other);
}

// For example, 1.2345 at scale 1000 gives 1234.5, which lround turns into 1235 (halves round away
// from zero). NaN gives 0 and values beyond ±9.2e18 saturate.
qint64 MCConvertStage::hashInteger(double value, double scale)
{
    const double scaled = value * scale;
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (scaled <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(std::lround(scaled));
}

quint64 MCConvertStage::hashMix() const
{
    // XOR makes the mix independent of table order. Parameters with factor 0 are skipped. Types
    // without a case below hash the byte array of their encoded form.
    quint64 mix = 0;
    for (const MCStageParameter &parameter : parameters()) {
        if (parameter.hashFactor == 0)
            continue;
        const QVariant value = parameterValue(parameter.name);
        quint64 integer = 0;
        switch (parameter.type) {
        case MCStageParameterType::Double:
            integer = quint64(hashInteger(value.toDouble(), parameter.hashScale));
            break;
        case MCStageParameterType::Integer:
            integer = quint64(value.toLongLong());
            break;
        case MCStageParameterType::Unsigned:
            integer = value.toULongLong();
            break;
        case MCStageParameterType::Bool:
            integer = value.toBool() ? 1 : 0;
            break;
        case MCStageParameterType::String:
            integer = qHash(value.toString());
            break;
        default:
            integer = qHash(encodeParameter(parameter, value).toByteArray());
            break;
        }
        mix ^= integer * quint64(parameter.hashFactor);
    }
    return mix;
}

quint64 MCConvertStage::hash() const
{
    // For example, stageID 9, active and expanded gives 36 | 2 | 1 = 39 before the shifted mix is
    // XORed in.
    const quint64 base = (quint64(stageID()) << 2) | (quint64(m_active.load()) << 1) | quint64(m_expanded);
    return base ^ (hashMix() << 16);
}

// ---------------------------------------------------------------- observation

QSet<QString> MCConvertStage::keyPathsForObserver() const
{
    // "active" is always observed. "expanded" appears only among the resize paths.
    QSet<QString> paths{kMCConvertStageActiveKey};
    for (const MCStageParameter &parameter : parameters()) {
        if (parameter.observed)
            paths.insert(parameter.name);
    }
    return paths;
}

QSet<QString> MCConvertStage::resizeKeyPathsForObserver() const
{
    QSet<QString> paths{kMCConvertStageExpandedKey};
    for (const MCStageParameter &parameter : parameters()) {
        if (parameter.resizes)
            paths.insert(parameter.name);
    }
    return paths;
}

std::vector<MCObservation> MCConvertStage::registerNotificationsForObserver(const MCObserverCallback &callback) const
{
    const QSet<QString> paths = keyPathsForObserver();
    // A QSet has no defined order, so the order of registration is unspecified.
    return observeKeys(QStringList(paths.begin(), paths.end()), callback, 0);
}

std::vector<MCObservation>
MCConvertStage::registerResizeNotificationsForObserver(const MCObserverCallback &callback) const
{
    const QSet<QString> paths = resizeKeyPathsForObserver();
    return observeKeys(QStringList(paths.begin(), paths.end()), callback, 0);
}

QVariant MCConvertStage::valueForKey(const QString &key) const
{
    // The base flags are checked first, then the parameters; any other key is left to the
    // platform.
    if (key == kMCConvertStageActiveKey)
        return m_active.load();
    if (key == kMCConvertStageExpandedKey)
        return m_expanded;
    if (hasParameter(key))
        return parameterValue(key);
    return MCObservable::valueForKey(key);
}

void MCConvertStage::setValueForKey(const QString &key, const QVariant &value)
{
    if (key == kMCConvertStageActiveKey || key == kMCConvertStageExpandedKey) {
        // A null sent to a flag goes to setNilValueForKey(), which finds no parameter of that name
        // and falls back to the platform.
        if (value.isNull())
            return setNilValueForKey(key);
        if (key == kMCConvertStageActiveKey)
            setActive(readBool(value));
        else
            setExpanded(readBool(value));
        return;
    }
    const qint64 index = parameterIndex(key);
    if (index < 0)
        return MCObservable::setValueForKey(key, value);
    // A null for a non-numeric parameter is stored through coerce(): an empty string, an invalid
    // colour or date, or an empty byte array, list or map.
    if (value.isNull() && isNumericType(parameters()[size_t(index)].type))
        return setNilValueForKey(key);
    setParameterValue(key, value);
}

void MCConvertStage::setNilValueForKey(const QString &key)
{
    const qint64 index = parameterIndex(key);
    if (index >= 0) {
        const MCStageParameter &parameter = parameters()[size_t(index)];
        // The replacement is nilValue if given, otherwise the minimum. A Bool parameter falls back
        // only to nilValue. For example, a parameter with minimum 1 and no nilValue is set to 1 on
        // the next main-queue turn.
        std::optional<double> replacement = parameter.nilValue;
        if (!replacement && parameter.type != MCStageParameterType::Bool)
            replacement = parameter.minimum;
        if (replacement && isNumericType(parameter.type)) {
            // An emptied field must not change the value under the binding that is still
            // handing it over: the replacement comes later, as its own undo step.
            platform::dispatchMain(guarded([key, value = *replacement](MCConvertStage &stage) {
                stage.setParameterValue(key, value);
            }));
            return;
        }
    }
    // Reached for keys without a parameter, for non-numeric parameters, and for parameters with no
    // replacement.
    MCObservable::setNilValueForKey(key);
}

// ---------------------------------------------------------------- hooks and work

QSizeF MCConvertStage::imageSizeForSize(const QSizeF &size, quint64 &) const { return size; }

// The base prediction hooks return their input unchanged, which is also what an inactive stage
// must return.
quint64 MCConvertStage::resolutionForResolution(quint64 resolution) const { return resolution; }

QString MCConvertStage::colorProfileNameForName(const QString &name) const { return name; }

std::optional<QDateTime> MCConvertStage::captureDateForDate(const std::optional<QDateTime> &date,
                                                            const std::optional<QDateTime> &) const
{
    return date;
}

bool MCConvertStage::convertBitmap(MCBitmap *, QVariantMap &, const MCFile *, MCError *) { return true; }

bool MCConvertStage::previewBitmap(MCBitmap *bitmap, QVariantMap &metadata, const MCFile *file, MCError *error)
{
    // previewBitmap is not virtual, so every preview runs the stage's convertBitmap override.
    return convertBitmap(bitmap, metadata, file, error);
}

MCError MCConvertStage::stageFailureError(const MCFile *file) const
{
    // A null file gives an empty title. Both the message and the recovery text name the stage and
    // the title, under code 2.
    const QString title = file ? file->browserItemTitle() : QString();
    const QString name = stageName();
    return MCError(MCErrorDomain, 2,
                   QCoreApplication::translate("MCConvertStage", "Action “%1” failed on image “%2”.").arg(name, title),
                   QString(),
                   QCoreApplication::translate("MCConvertStage", "Action “%1” failed on image “%2”. Please correct "
                                                                 "settings in the action, and then try again.")
                       .arg(name, title));
}
