/*
 * Keeps user settings in a property-list file, with registered defaults layered underneath. A
 * shared Store holds the two maps behind one mutex. The typed getters read the merged value and
 * convert text, numbers and collections loosely. Every change goes through apply, which finds the
 * keys whose effective value changes, brackets the real change with will/did notifications and
 * schedules a delayed save. A save copies the values under the lock and writes the file outside
 * it, serialised by a second mutex. If an existing file could not be read at load, no later save
 * writes it.
 */
#include "platform/core/MCUserDefaults.h"

#include "platform/core/MCPropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcUserDefaults, "quillonx.platform.userdefaults")

namespace {

// Changes are written this long after the first unsaved one, so a burst (a slider drag)
// costs one write.
constexpr int kSaveDelayMs = 1000;

// Qt's == compares numbers of different types by value, so int 1 would equal double 1.0. Requiring
// the same type makes a change of type count as a change.
bool sameValue(const QVariant &a, const QVariant &b) { return a.metaType() == b.metaType() && a == b; }

bool isReal(const QVariant &value)
{
    return value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float;
}

// A double truncated toward zero and clamped to the range of qint64 (NaN reads as 0).
qint64 truncated(double value)
{
    // 9.2233720368547758e18 is 2^63. For example, 1e19 gives the qint64 maximum and -3.7 gives -3.
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// The numeric prefix of a text, as the platform's text-to-number conversions read it:
// leading white space is skipped, reading stops at the first character that does not fit.
const QRegularExpression &numberPrefix()
{
    // Accepts "12", "12.", "1.5" or ".5", each with an optional exponent. For example, "  3.5kg"
    // reads as 3.5 and ".5e2x" reads as 50.
    static const QRegularExpression expression(QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    return expression;
}

qint64 integerFromText(const QString &text)
{
    static const QRegularExpression expression(QStringLiteral("^\\s*([+-]?\\d+)"));
    const auto match = expression.match(text);
    // Text without leading digits, such as "abc", reads as 0.
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = match.captured(1).toLongLong(&ok);
    // The pattern guarantees digits, so toLongLong fails only on overflow. The value is then
    // clamped by its sign: "99999999999999999999" gives the maximum.
    if (ok)
        return value;
    return match.captured(1).startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                           : std::numeric_limits<qint64>::max();
}

double doubleFromText(const QString &text)
{
    const auto match = numberPrefix().match(text);
    // The C locale makes "." the decimal point whatever the user's locale.
    return match.hasMatch() ? QLocale::c().toDouble(match.captured(1)) : 0.0;
}

// YES for text starting (after white space, a sign and zeros) with Y, y, T, t or a digit 1-9.
bool boolFromText(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    // "  -007x" reaches '7' and gives true; " 000" reaches the end and gives false.
    if (i == text.size())
        return false;
    const QChar c = text.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t') ||
           (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

QVariant effectiveValue(const QVariantMap &values, const QVariantMap &registered, const QString &key)
{
    // A user value shadows a registered one; a key in neither map gives an invalid QVariant.
    const auto it = values.constFind(key);
    return it != values.cend() ? it.value() : registered.value(key);
}

} // namespace

struct MCUserDefaults::Store
{
    explicit Store(QString p) : path(std::move(p)) {}

    const QString path;

    std::mutex saveLock; // serialises writes of the file, so a newer state is never overwritten by an older one
    // Set by the first change after a save, so a burst of changes starts only one timer.
    std::atomic<bool> saveScheduled = false;

    mutable std::mutex lock; // guards every member below
    QVariantMap values;      // the user's values, as stored in the file
    QVariantMap registered;  // registered defaults, never written
    bool dirty = false;      // values holds changes the file lacks
    MCError loadFailure;     // set when the file exists but could not be read: it is never written then

    // A readable dictionary replaces values. A missing file leaves them empty. A damaged file is
    // renamed aside so defaults can start fresh. Any other failure is remembered in loadFailure.
    void load()
    {
        MCError error;
        const auto dictionary = platform::readPropertyListDictionary(path, &error);
        if (dictionary) {
            values = *dictionary;
            return;
        }
        if (error.is(MCCocoaErrorDomain, MCFileReadNoSuchFileError))
            return;
        if (error.is(MCCocoaErrorDomain, MCFileReadCorruptFileError)) {
            const QString base = path + QStringLiteral(".damaged-") +
                                 QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            QString aside = base;
            // When the timestamped name is taken, "-2", "-3" and so on are appended until a free
            // name is found.
            for (int n = 2; QFileInfo::exists(aside); ++n)
                aside = base + QStringLiteral("-%1").arg(n);
            // If the rename fails, control falls through to loadFailure, so the damaged file is
            // not overwritten.
            if (QFile::rename(path, aside)) {
                qCWarning(lcUserDefaults).noquote()
                    << "The settings file" << path << "is damaged and was moved to" << aside
                    << "; starting with default settings." << error.localizedFailureReason();
                return;
            }
        }
        loadFailure = error;
        qCWarning(lcUserDefaults).noquote() << "The settings file" << path
                                            << "could not be read; settings will not be saved this session:"
                                            << error.toString();
    }

    bool save(MCError *error)
    {
        // saveLock is held for the whole write, while lock is held only for the snapshot, so
        // readers and setters are not blocked by file I/O.
        std::lock_guard saving(saveLock);
        QVariantMap snapshot;
        {
            std::lock_guard guard(lock);
            if (!dirty)
                return true;
            if (!loadFailure.isNull()) {
                MCError failure(MCCocoaErrorDomain, MCFileWriteUnknownError,
                                QStringLiteral("The settings could not be saved because the file “%1” could not be "
                                               "read.")
                                    .arg(QFileInfo(path).fileName()));
                failure.setUnderlyingError(loadFailure);
                return MCSetError(error, failure);
            }
            snapshot = values;
            // dirty is cleared before writing, so a change made during the write marks the store
            // again and is saved later.
            dirty = false;
        }
        const MCError leftOut = leaveOutUnwritable(snapshot);
        // Creates the folder for the first save.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (platform::writePropertyList(snapshot, path, error))
            return leftOut.isNull() || MCSetError(error, leftOut);
        std::lock_guard guard(lock);
        // After a failed write, a later save retries with whatever values hold by then.
        dirty = true;
        return false;
    }

    // Removes from `snapshot` the settings a property list cannot hold (text with a character
    // XML cannot carry), so one such value never keeps the others from being saved; it stays
    // in memory for this session. Answers the error naming them, or a null error.
    static MCError leaveOutUnwritable(QVariantMap &snapshot)
    {
        MCError whole;
        // Entries are checked one by one only when the whole snapshot fails for exactly this
        // reason; other failures are left for writePropertyList to report.
        if (!platform::dataFromPropertyList(snapshot, &whole).isEmpty() ||
            !whole.is(MCCocoaErrorDomain, MCPropertyListWriteInvalidError))
            return {};
        QStringList keys;
        QStringList reasons;
        for (auto it = snapshot.begin(); it != snapshot.end();) {
            MCError one;
            // Each entry is tried alone as a one-key dictionary. For {a: "ok", b: text with a
            // control character}, only b is erased and named.
            if (!platform::dataFromPropertyList(QVariantMap{{it.key(), it.value()}}, &one).isEmpty()) {
                ++it;
                continue;
            }
            keys << it.key();
            reasons << one.localizedFailureReason();
            it = snapshot.erase(it);
        }
        MCError error(MCCocoaErrorDomain, MCPropertyListWriteInvalidError,
                      QStringLiteral("The settings %1 were left out of the settings file; the others were saved.")
                          .arg(QStringLiteral("“") + keys.join(QStringLiteral("”, “")) + QStringLiteral("”")),
                      reasons.join(QLatin1Char(' ')));
        return error;
    }

    // Writes the changes soon, on the main thread's event loop.
    static void scheduleSave(const std::shared_ptr<Store> &store)
    {
        QCoreApplication *app = QCoreApplication::instance();
        // exchange answers the previous flag, so a second caller returns at once. Without an
        // application there is no event loop, and saving waits for synchronize or destruction.
        if (!app || store->saveScheduled.exchange(true))
            return;
        // The captured shared_ptr keeps the store alive until the timer has fired.
        auto start = [store] {
            QTimer::singleShot(kSaveDelayMs, [store] {
                // Cleared before saving, so a change made during the save schedules another.
                store->saveScheduled = false;
                MCError error;
                if (!store->save(&error))
                    qCWarning(lcUserDefaults).noquote() << "Could not save the settings:" << error.toString();
            });
        };
        // The timer has to start on the thread that runs the application's event loop, so other
        // threads hand the start over through a queued call.
        if (QThread::currentThread() == app->thread())
            start();
        else
            QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);
    }
};

MCUserDefaults &MCUserDefaults::standardUserDefaults()
{
    // A function-local static, created on first use and initialised once even when first called
    // from several threads.
    static MCUserDefaults instance(standardPath());
    return instance;
}

QString MCUserDefaults::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quillonx/Preferences.plist");
}

MCUserDefaults::MCUserDefaults(const QString &path) : m_store(std::make_shared<Store>(path))
{
    m_store->load();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The connection holds a weak pointer so it does not keep the store alive; when the object
        // is gone, the destructor has already saved.
        std::weak_ptr<Store> weak = m_store;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak] {
            MCError error;
            if (auto store = weak.lock(); store && !store->save(&error))
                qCWarning(lcUserDefaults).noquote() << "Could not save the settings:" << error.toString();
        });
    }
}

MCUserDefaults::~MCUserDefaults()
{
    MCError error;
    if (!m_store->save(&error))
        qCWarning(lcUserDefaults).noquote() << "Could not save the settings:" << error.toString();
}

QString MCUserDefaults::path() const { return m_store->path; }

void MCUserDefaults::apply(const QStringList &keys, const Mutation &mutation)
{
    QStringList changed;
    {
        std::lock_guard guard(m_store->lock);
        // A dry run on copies finds which keys' effective values change, so will-change can be
        // sent before anything moves.
        QVariantMap values = m_store->values;
        QVariantMap registered = m_store->registered;
        // The mutation runs twice, here and below, and must reach the same result both times.
        mutation(values, registered);
        for (const QString &key : keys) {
            if (!sameValue(effectiveValue(m_store->values, m_store->registered, key),
                           effectiveValue(values, registered, key)))
                changed.append(key);
        }
    }
    for (const QString &key : changed)
        willChangeValueForKey(key);
    bool needsSaving = false;
    {
        std::lock_guard guard(m_store->lock);
        // The real run's answer alone decides whether the file needs writing; registering defaults
        // answers false.
        needsSaving = mutation(m_store->values, m_store->registered);
        m_store->dirty = m_store->dirty || needsSaving;
    }
    // While loadFailure is set, no save is scheduled, so the unreadable file is left alone.
    if (needsSaving && m_store->loadFailure.isNull())
        Store::scheduleSave(m_store);
    // did-change goes in reverse order so each pair nests inside the ones opened before it.
    for (auto it = changed.crbegin(); it != changed.crend(); ++it)
        didChangeValueForKey(*it);
}

void MCUserDefaults::registerDefaults(const QVariantMap &defaults)
{
    // Only keys without a user value change their effective value. If "x" is stored as 1,
    // registering x = 2 sends no notification for "x".
    apply(defaults.keys(), [&defaults](QVariantMap &, QVariantMap &registered) {
        registered.insert(defaults);
        return false;
    });
}

void MCUserDefaults::setObject(const QVariant &value, const QString &key)
{
    // An invalid value removes the key.
    if (!value.isValid())
        return removeObjectForKey(key);
    // The check happens before apply, so a rejected value changes nothing.
    if (!platform::isPropertyList(value))
        throw std::invalid_argument(QStringLiteral("Attempt to insert non-property list object %1 for key %2")
                                        .arg(QLatin1String(value.metaType().name()), key)
                                        .toStdString());
    apply({key}, [&](QVariantMap &values, QVariantMap &) {
        const auto it = values.constFind(key);
        // An identical value of the same type neither notifies nor marks the store dirty.
        if (it != values.cend() && sameValue(it.value(), value))
            return false;
        values.insert(key, value);
        return true;
    });
}

void MCUserDefaults::setBool(bool value, const QString &key) { setObject(value, key); }

void MCUserDefaults::setInteger(qint64 value, const QString &key) { setObject(value, key); }

void MCUserDefaults::setDouble(double value, const QString &key) { setObject(value, key); }

void MCUserDefaults::removeObjectForKey(const QString &key)
{
    // Only a key that was present marks the store dirty; the effective value may fall back to a
    // registered default.
    apply({key}, [&key](QVariantMap &values, QVariantMap &) { return values.remove(key) > 0; });
}

QVariant MCUserDefaults::objectForKey(const QString &key) const
{
    std::lock_guard guard(m_store->lock);
    return effectiveValue(m_store->values, m_store->registered, key);
}

bool MCUserDefaults::boolForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // "YES" and "1" give true, and so does any non-zero real. Data, dates and collections give
    // false.
    if (value.metaType().id() == QMetaType::QString)
        return boolFromText(value.toString());
    if (isReal(value))
        return value.toDouble() != 0.0;
    return platform::isPropertyListNumber(value) && value.toLongLong() != 0;
}

qint64 MCUserDefaults::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString)
        return integerFromText(value.toString());
    if (isReal(value))
        return truncated(value.toDouble());
    // Unsigned values above the qint64 range are clamped: 2^64 - 1 gives the qint64 maximum.
    if (value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong)
        return qint64(qMin(value.toULongLong(), quint64(std::numeric_limits<qint64>::max())));
    return platform::isPropertyListNumber(value) ? value.toLongLong() : 0;
}

double MCUserDefaults::doubleForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString)
        return doubleFromText(value.toString());
    return platform::isPropertyListNumber(value) ? value.toDouble() : 0.0;
}

QString MCUserDefaults::stringForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString)
        return value.toString();
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Shortest round-trip form: 0.1 gives "0.1" rather than a long expansion.
    if (isReal(value))
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return platform::isPropertyListNumber(value) ? value.toString() : QString();
}

QVariantList MCUserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    const int type = value.metaType().id();
    // A QStringList is converted to a list of string variants.
    return type == QMetaType::QVariantList || type == QMetaType::QStringList ? value.toList() : QVariantList();
}

QStringList MCUserDefaults::stringArrayForKey(const QString &key) const
{
    QStringList strings;
    for (const QVariant &element : arrayForKey(key)) {
        // One non-string element gives an empty result, never a partial list.
        if (element.metaType().id() != QMetaType::QString)
            return {};
        strings.append(element.toString());
    }
    return strings;
}

QVariantMap MCUserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    const int type = value.metaType().id();
    // A QVariantHash is converted to a QVariantMap.
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash ? value.toMap() : QVariantMap();
}

QByteArray MCUserDefaults::dataForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.metaType().id() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantMap MCUserDefaults::dictionaryRepresentation() const
{
    std::lock_guard guard(m_store->lock);
    QVariantMap merged = m_store->registered;
    // A user value overrides the registered entry under the same key.
    merged.insert(m_store->values);
    return merged;
}

// Writes at once if anything is unsaved, independent of the delayed save.
bool MCUserDefaults::synchronize(MCError *error) { return m_store->save(error); }

QVariant MCUserDefaults::valueForKey(const QString &key) const { return objectForKey(key); }

// An invalid value removes the key, as setObject does.
void MCUserDefaults::setValueForKey(const QString &key, const QVariant &value) { setObject(value, key); }
