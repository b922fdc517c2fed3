/*
 * Checks the settings store MCUserDefaults against real property-list files, each test in a fresh
 * temporary folder. It covers registered defaults layered under user values, typed reads of stored
 * values, change notices, deferred writing and writing on destruction, recovery from damaged or
 * unwritable files, and concurrent writers. The file is read back with readPropertyListDictionary
 * to tell what reached disk apart from what is only in memory. WarningCapture replaces the Qt
 * message handler for its lifetime so a test can count the warnings the store logs.
 */
#include "platform/core/MCUserDefaults.h"

#include "platform/core/MCPropertyList.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointF>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every call makes a new temporary folder, so each store starts with no settings file on disk.
QString freshPath() { return testsupport::makeTemporaryFolder(QStringLiteral("defaults")) + QStringLiteral("/Preferences.plist"); }

// ASSERT_TRUE in a void helper returns from the helper only; the failure is still recorded against
// the running test.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty file read
// the same here.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Captures the warnings of the settings store while it lives.
class WarningCapture
{
public:
    // Clearing the static list makes each capture see only messages logged after it was made; the
    // old handler is kept so the destructor can put it back.
    WarningCapture()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&handler);
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    // Keeps warnings of the store's logging category only; every other message is dropped and is
    // not passed on to the previous handler.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("quillonx.platform.userdefaults"))
            s_messages.append(message);
    }
    // Static because a Qt message handler is a plain function pointer and cannot reach an
    // instance.
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Registered defaults form a lower layer: the newest registration of a key answers, a user value
// hides registrations made before or after it, and only user values are saved.
TEST(UserDefaults, RegisteredDefaultsAnswerUntilTheUserSetsAValueAndAreNeverWritten)
{
    const QString path = freshPath();
    MCUserDefaults defaults(path);
    defaults.registerDefaults({{QStringLiteral("AperanceKind"), qint64(1)}, {QStringLiteral("PathBarIsHidden"), false}});
    defaults.registerDefaults({{QStringLiteral("AperanceKind"), qint64(2)}}); // later registrations win
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("AperanceKind")), 2);

    defaults.setInteger(5, QStringLiteral("AperanceKind"));
    // Registered after setInteger, yet 5 still answers: a registration never overrides a user
    // value.
    defaults.registerDefaults({{QStringLiteral("AperanceKind"), qint64(3)}});
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("AperanceKind")), 5);
    // dictionaryRepresentation merges both layers, the user's 5 and the registered false.
    EXPECT_EQ(defaults.dictionaryRepresentation(),
              (QVariantMap{{QStringLiteral("AperanceKind"), qint64(5)}, {QStringLiteral("PathBarIsHidden"), false}}));

    ASSERT_TRUE(defaults.synchronize());
    // Only the user value is saved; PathBarIsHidden stays a default and is not written.
    EXPECT_EQ(*platform::readPropertyListDictionary(path), (QVariantMap{{QStringLiteral("AperanceKind"), qint64(5)}}));

    defaults.removeObjectForKey(QStringLiteral("AperanceKind"));
    // Removing the user value exposes the newest registration, 3, not the earlier 1 or 2.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("AperanceKind")), 3);
    defaults.setObject(QVariant(), QStringLiteral("PathBarIsHidden")); // null removes; nothing to remove here
    ASSERT_TRUE(defaults.synchronize());
    // The file is rewritten as an empty dictionary after the removal rather than keeping the old
    // value.
    EXPECT_EQ(*platform::readPropertyListDictionary(path), QVariantMap());
    // A key in neither layer reads as an invalid QVariant.
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("Missing")).isValid());
}

// Each row stores one value under the same key "k" and checks the four scalar readers, so every
// row is read alone with no default behind it.
TEST(UserDefaults, TypedReadsConvertLikeThePlatform)
{
    MCUserDefaults defaults(freshPath());
    struct Case {
        const char *name;
        QVariant stored;
        bool boolean;
        qint64 integer;
        double real;
        QString string;
    };
    // Worked rows: 2.75 reads as integer 2 and -2.75 as -2, truncating toward zero; 1e300 clamps
    // to the largest qint64; "  12abc" gives 12, skipping leading spaces and ignoring the tail;
    // "-3.5e1x" gives double -35 but integer -3, since the integer read stops at the point. Arrays
    // and data read as false, 0 and a null string.
    const Case cases[] = {
        {"absent", QVariant(), false, 0, 0.0, QString()},
        {"true", true, true, 1, 1.0, QStringLiteral("1")},
        {"false", false, false, 0, 0.0, QStringLiteral("0")},
        {"integer", qint64(-7), true, -7, -7.0, QStringLiteral("-7")},
        {"real truncates", 2.75, true, 2, 2.75, QStringLiteral("2.75")},
        {"negative real", -2.75, true, -2, -2.75, QStringLiteral("-2.75")},
        {"small real is true", 0.25, true, 0, 0.25, QStringLiteral("0.25")},
        {"huge real clamps", 1e300, true, std::numeric_limits<qint64>::max(), 1e300, QStringLiteral("1e+300")},
        {"YES", QStringLiteral("YES"), true, 0, 0.0, QStringLiteral("YES")},
        {"no", QStringLiteral("no"), false, 0, 0.0, QStringLiteral("no")},
        {"numeric text", QStringLiteral("  12abc"), true, 12, 12.0, QStringLiteral("  12abc")},
        {"real text", QStringLiteral("-3.5e1x"), true, -3, -35.0, QStringLiteral("-3.5e1x")},
        {"zeros", QStringLiteral("000"), false, 0, 0.0, QStringLiteral("000")},
        {"array", QVariantList{qint64(1)}, false, 0, 0.0, QString()},
        {"data", QByteArray("1"), false, 0, 0.0, QString()},
    };
    for (const Case &c : cases) {
        defaults.setObject(c.stored, QStringLiteral("k"));
        EXPECT_EQ(defaults.boolForKey(QStringLiteral("k")), c.boolean) << c.name;
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("k")), c.integer) << c.name;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("k")), c.real) << c.name;
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("k")), c.string) << c.name;
        // Checked apart from the line above because QString equality treats null and empty as
        // equal; absent values, arrays and data must read as null.
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("k")).isNull(), c.string.isNull()) << c.name;
    }

    const QVariantMap map{{QStringLiteral("x"), qint64(1)}};
    defaults.setObject(QVariantList{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("strings"));
    defaults.setObject(QVariantList{QStringLiteral("a"), qint64(1)}, QStringLiteral("mixed"));
    defaults.setObject(map, QStringLiteral("map"));
    defaults.setObject(QByteArray("\x00\x01", 2), QStringLiteral("data"));
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("strings")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A list with any member that is not a string reads as an empty string array, while
    // arrayForKey still returns both members.
    EXPECT_TRUE(defaults.stringArrayForKey(QStringLiteral("mixed")).isEmpty());
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("mixed")).size(), 2);
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("map")), map);
    EXPECT_EQ(defaults.dataForKey(QStringLiteral("data")), QByteArray("\x00\x01", 2));
    // The wrong kind of value reads as empty.
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("map")).isEmpty());
    EXPECT_TRUE(defaults.dictionaryForKey(QStringLiteral("strings")).isEmpty());
    EXPECT_TRUE(defaults.dataForKey(QStringLiteral("map")).isNull());
    // setObject throws std::invalid_argument for a type a property list cannot hold, and also for
    // a list that contains an invalid QVariant.
    EXPECT_THROW(defaults.setObject(QPointF(1, 2), QStringLiteral("point")), std::invalid_argument);
    EXPECT_THROW(defaults.setObject(QVariantList{QVariant()}, QStringLiteral("list")), std::invalid_argument);
}

// One notice comes for each change of the answer read through the key, whichever layer caused it;
// calls that leave the answer alone send nothing.
TEST(UserDefaults, EachChangeOfAnAnsweredValueNotifiesItsKey)
{
    MCUserDefaults defaults(freshPath());
    std::vector<MCKeyValueChange> changes;
    // The observation stays in token for the whole test; the callback appends each notice to
    // changes.
    MCObservation token = defaults.observe(QStringLiteral("ShouldAutorotate"),
                                           [&](MCObservable &, const QString &, const MCKeyValueChange &change) {
                                               changes.push_back(change);
                                           });
    defaults.registerDefaults({{QStringLiteral("ShouldAutorotate"), true}});  // a default seen through the key
    defaults.setBool(true, QStringLiteral("ShouldAutorotate"));               // same answer: no notice
    defaults.setValueForKey(QStringLiteral("ShouldAutorotate"), false);       // by key
    defaults.registerDefaults({{QStringLiteral("ShouldAutorotate"), false}}); // hidden by the user's value
    defaults.setInteger(1, QStringLiteral("ShouldAutorotate"));               // another type counts as a change
    defaults.removeObjectForKey(QStringLiteral("ShouldAutorotate"));          // back to the default
    defaults.setBool(true, QStringLiteral("Other"));

    // Six calls on the key give four notices: setBool(true) over a default of true and the
    // registration hidden by the user's false send none. Removing the user's 1 returns to the
    // registered false.
    const std::vector<std::pair<QVariant, QVariant>> expected = {
        {QVariant(), true}, {true, false}, {false, qint64(1)}, {qint64(1), false}};
    ASSERT_EQ(changes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(changes[i].kind, MCKeyValueChangeKind::Setting) << i;
        EXPECT_EQ(changes[i].oldValue, expected[i].first) << i;
        EXPECT_EQ(changes[i].newValue, expected[i].second) << i;
        // The type is compared too, so an answer with the wrong type but an equal number does not
        // pass.
        EXPECT_EQ(changes[i].newValue.metaType(), expected[i].second.metaType()) << i;
    }
    EXPECT_EQ(defaults.valueForKey(QStringLiteral("ShouldAutorotate")), QVariant(false));
}

// Values of every property-list kind survive closing and reopening the store; a change reaches
// disk on the event loop without synchronize, and a pending change is written when the store is
// destroyed.
TEST(UserDefaults, ValuesSurviveAReopenAndChangesAreWrittenSoon)
{
    const QString path = freshPath();
    const QVariantMap stored{
        {QStringLiteral("int"), qint64(42)},
        {QStringLiteral("bool"), true},
        {QStringLiteral("real"), 0.8},
        {QStringLiteral("text"), QStringLiteral("ü & <x>")},
        {QStringLiteral("date"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc())},
        {QStringLiteral("data"), QByteArray("\xff\x00", 2)},
        {QStringLiteral("GroupRulePresets"),
         QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Date")}, {QStringLiteral("rules"), QVariantList{qint64(3)}}}}},
    };
    {
        MCUserDefaults defaults(path);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            defaults.setObject(it.value(), it.key());
        // Written on the event loop shortly after the change, without synchronize().
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return QFile::exists(path); }));
        defaults.setInteger(43, QStringLiteral("int")); // written when the store goes away
    }
    MCUserDefaults reopened(path);
    QVariantMap expected = stored;
    expected.insert(QStringLiteral("int"), qint64(43));
    // The reopened contents include the 43 set just before the first store was destroyed.
    EXPECT_EQ(reopened.dictionaryRepresentation(), expected);
    // Integers come back as qint64 after a reopen, not as int.
    EXPECT_EQ(reopened.objectForKey(QStringLiteral("int")).metaType().id(), QMetaType::LongLong);
    // Hidden files are listed too: only the settings file remains, so saving leaves no temporary
    // or backup file in the folder.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Preferences.plist")});

    // The shared store lives in the (test's private) config folder.
    EXPECT_EQ(&MCUserDefaults::standardUserDefaults(), &MCUserDefaults::standardUserDefaults());
    EXPECT_EQ(MCUserDefaults::standardUserDefaults().path(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillonx/Preferences.plist"));
}

// Three unreadable contents, truncated XML, a root that is not a dictionary and an empty file:
// each store starts empty, the old file is moved aside unchanged, and exactly one warning is
// logged.
TEST(UserDefaults, ADamagedFileIsMovedAsideAndReported)
{
    struct Case {
        const char *name;
        QByteArray content;
    };
    const Case cases[] = {
        {"truncated", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>a</key>\n\t<integ"},
        {"not a dictionary", "<plist version=\"1.0\"><array><true/></array></plist>"},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        const QString path = freshPath();
        writeFile(path, c.content);
        // Made before the store so the warning logged while loading is counted.
        WarningCapture warnings;
        {
            MCUserDefaults defaults(path);
            EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty()) << c.name;
            defaults.setBool(true, QStringLiteral("fresh"));
            EXPECT_TRUE(defaults.synchronize()) << c.name;
        }
        const QDir folder = QFileInfo(path).absoluteDir();
        // The moved file keeps the settings file's name followed by ".damaged-" and a suffix;
        // exactly one such file is expected.
        const QStringList aside = folder.entryList({QStringLiteral("Preferences.plist.damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << c.name;
        EXPECT_EQ(readFile(folder.filePath(aside.first())), c.content) << c.name;
        EXPECT_EQ(*platform::readPropertyListDictionary(path), (QVariantMap{{QStringLiteral("fresh"), true}})) << c.name;
        ASSERT_EQ(warnings.messages().size(), 1) << c.name;
        // The warning names the moved file, so the user can find the old contents.
        EXPECT_TRUE(warnings.messages().first().contains(aside.first())) << c.name;
    }
}

// Failed saves keep every value in memory and retry later; a file that cannot be read is never
// replaced, and values a property list cannot encode are left out while the rest is still saved.
TEST(UserDefaults, FailedWritesKeepTheValuesAndNeverReplaceAnUnreadableFile)
{
    // A folder where the file cannot be created: the values stay and are written later.
    const QString folder = testsupport::makeTemporaryFolder(QStringLiteral("blocked"));
    // A plain file stands where the settings folder would be created, so creating the folder
    // fails.
    const QString blocker = folder + QStringLiteral("/quillonx");
    writeFile(blocker, "a file where the folder should be");
    {
        WarningCapture warnings;
        MCUserDefaults defaults(blocker + QStringLiteral("/Preferences.plist"));
        defaults.setInteger(7, QStringLiteral("n"));
        MCError error;
        EXPECT_FALSE(defaults.synchronize(&error));
        EXPECT_FALSE(error.isNull());
        // The failed save keeps the value in memory.
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("n")), 7);
        ASSERT_TRUE(QFile::remove(blocker));
        // Once the blocking file is gone, the same store saves, so the failed save left the change
        // pending.
        EXPECT_TRUE(defaults.synchronize(&error)) << error.toString().toStdString();
    }
    // A separate store reading the file shows the retried save reached disk.
    EXPECT_EQ(MCUserDefaults(blocker + QStringLiteral("/Preferences.plist")).integerForKey(QStringLiteral("n")), 7);

    // A read-only folder (when permissions apply to this user).
    const QString readOnly = freshPath();
    {
        MCUserDefaults defaults(readOnly);
        defaults.setInteger(1, QStringLiteral("n"));
        ASSERT_TRUE(defaults.synchronize());
        const QString dir = QFileInfo(readOnly).absolutePath();
        // The folder is made read-only; some users or file systems ignore this, so the probe below
        // decides whether the checks run.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile probe(dir + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly)) {
            defaults.setInteger(2, QStringLiteral("n"));
            MCError error;
            EXPECT_FALSE(defaults.synchronize(&error));
            // The failure carries the Cocoa error domain with the no-permission write code.
            EXPECT_TRUE(error.is(MCCocoaErrorDomain, MCFileWriteNoPermissionError)) << error.toString().toStdString();
            EXPECT_EQ(defaults.integerForKey(QStringLiteral("n")), 2);
            // The file still holds the previously saved 1.
            EXPECT_EQ(*platform::readPropertyListDictionary(readOnly), (QVariantMap{{QStringLiteral("n"), qint64(1)}}));
        }
        // Write permission is restored so the temporary folder can be removed afterwards.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Values whose text a property list cannot carry, at the top and deep inside a list: the
    // save names them and leaves them out, and every other setting, changed before or after,
    // is written; in memory they stay for the session. The file never holds a broken value
    // and is never replaced by nothing.
    const QString unwritable = freshPath();
    {
        MCUserDefaults defaults(unwritable);
        defaults.setInteger(1, QStringLiteral("n"));
        ASSERT_TRUE(defaults.synchronize());
        // A lone high surrogate, which has no UTF-8 encoding.
        defaults.setObject(QString(QChar(0xD800)), QStringLiteral("half a pair"));
        // The control character sits in a dictionary inside a list, yet the whole top-level key
        // "recent" is left out of the save.
        defaults.setObject(QVariantList{QStringLiteral("ok"), QVariantMap{{QStringLiteral("bell"), QStringLiteral("\a")}}},
                           QStringLiteral("recent"));
        defaults.setInteger(2, QStringLiteral("n"));
        MCError error;
        EXPECT_FALSE(defaults.synchronize(&error));
        EXPECT_EQ(error.code(), MCPropertyListWriteInvalidError);
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("“half a pair”")));
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("“recent”")));
        // The save failed, yet the changed n=2 made after the bad values is on disk.
        EXPECT_EQ(*platform::readPropertyListDictionary(unwritable), (QVariantMap{{QStringLiteral("n"), qint64(2)}}));
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("half a pair")), QString(QChar(0xD800)));

        // Later changes are saved too, with the value still left out.
        defaults.setBool(true, QStringLiteral("later"));
        // Still reported as failed because the unencodable values remain in memory, though "later"
        // is written.
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_EQ(*platform::readPropertyListDictionary(unwritable),
                  (QVariantMap{{QStringLiteral("n"), qint64(2)}, {QStringLiteral("later"), true}}));

        // Once it is replaced by text that can be written, saving succeeds again.
        defaults.setObject(QStringLiteral("whole"), QStringLiteral("half a pair"));
        defaults.removeObjectForKey(QStringLiteral("recent"));
        // With both offending keys replaced or removed, the save succeeds again.
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(platform::readPropertyListDictionary(unwritable)->value(QStringLiteral("half a pair")),
                  QStringLiteral("whole"));
    }

    // A settings path that cannot be read (here a folder) is left alone.
    const QString unreadable = freshPath();
    // A folder with content at the settings path: reading fails without counting as damage, so the
    // store warns once and neither moves nor replaces it.
    ASSERT_TRUE(QDir().mkpath(unreadable + QStringLiteral("/keep")));
    {
        WarningCapture warnings;
        MCUserDefaults defaults(unreadable);
        EXPECT_EQ(warnings.messages().size(), 1);
        defaults.setBool(true, QStringLiteral("x"));
        EXPECT_TRUE(defaults.boolForKey(QStringLiteral("x")));
        MCError error;
        EXPECT_FALSE(defaults.synchronize(&error));
        // The failure keeps its cause as the underlying error.
        ASSERT_NE(error.underlyingError(), nullptr);
    }
    // The folder and its content are untouched after the store is destroyed.
    EXPECT_TRUE(QFileInfo(unreadable + QStringLiteral("/keep")).isDir());
}

// Four threads set 50 keys each while some of them save; every value reaches disk and the observer
// of one key sees exactly one notice.
TEST(UserDefaults, ConcurrentChangesAllArriveAndAreWritten)
{
    const QString path = freshPath();
    constexpr int kThreads = 4;
    constexpr int kKeys = 50;
    {
        MCUserDefaults defaults(path);
        std::mutex seenLock;
        int seen = 0;
        MCObservation token = defaults.observe(QStringLiteral("t0-k0"), [&](MCObservable &, const QString &,
                                                                           const MCKeyValueChange &) {
            std::lock_guard guard(seenLock);
            ++seen;
        });
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&defaults, t] {
                for (int k = 0; k < kKeys; ++k) {
                    defaults.setInteger(k, QStringLiteral("t%1-k%2").arg(t).arg(k));
                    // Saves at k = 0, 10, 20, 30 and 40, five per thread, running while other
                    // threads keep setting values.
                    if (k % 10 == 0)
                        defaults.synchronize();
                }
            });
        }
        for (auto &thread : threads)
            thread.join();
        // Only thread 0 sets t0-k0, and only once, so exactly one notice arrives.
        EXPECT_EQ(seen, 1);
        ASSERT_TRUE(defaults.synchronize());
    }
    const auto stored = platform::readPropertyListDictionary(path);
    ASSERT_TRUE(stored.has_value());
    // 4 × 50 = 200 keys; t3-k49 is the last key written by the last thread.
    EXPECT_EQ(stored->size(), kThreads * kKeys);
    EXPECT_EQ(stored->value(QStringLiteral("t3-k49")), QVariant(qint64(49)));
}
