/*
 * Tests of the observable base: callbacks registered per key, the notices that setting values and
 * to-many changes post, keys derived from other keys, how long registrations last, key-value
 * coding errors and changes made on several threads. `Sheet` is the model under test: it answers
 * reads by key and announces its changes with `changeValueForKey` or paired will/did calls.
 * `Recorder` hands out callbacks that store every notice, so each test makes changes first and
 * then compares the stored kinds, values and indexes.
 */
#include "platform/core/MCObservable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A small observable model: two numbers, a derived area, a derived label derived from the area,
// and a to-many list.
class Sheet : public MCObservable
{
public:
    // Area depends on width and height, and label depends on area, so a width change reaches a
    // label observer through area (two levels).
    Sheet()
    {
        addDependentKey(QStringLiteral("area"), {QStringLiteral("width"), QStringLiteral("height")});
        addDependentKey(QStringLiteral("label"), {QStringLiteral("area")});
    }

    // Unknown keys fall through to the base, which throws `std::invalid_argument` (see the
    // key-value coding test). With the defaults 2 and 3, "area" reads 6 and "label" reads "6 px".
    QVariant valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("width"))
            return width;
        if (key == QLatin1String("height"))
            return height;
        if (key == QLatin1String("area"))
            return width * height;
        if (key == QLatin1String("label"))
            return QStringLiteral("%1 px").arg(width * height);
        if (key == QLatin1String("items"))
            return items;
        return MCObservable::valueForKey(key);
    }

    // Only "width" is writable by key; an invalid QVariant goes to `setNilValueForKey`, which
    // throws, and any other key goes to the base, which throws for an unknown key such as "depth".
    void setValueForKey(const QString &key, const QVariant &value) override
    {
        if (key == QLatin1String("width")) {
            if (!value.isValid())
                return setNilValueForKey(key);
            return setWidth(value.toLongLong());
        }
        MCObservable::setValueForKey(key, value);
    }

    // The field is passed by reference so the base can compare old and new and assign; setting an
    // equal value posts nothing.
    void setWidth(qint64 value) { changeValueForKey(QStringLiteral("width"), width, value); }
    void setHeight(qint64 value) { changeValueForKey(QStringLiteral("height"), height, value); }
    void setItems(const QVariantList &value) { changeValueForKey(QStringLiteral("items"), items, value); }

    // Indexes are computed before the list grows because they name the positions the new elements
    // will take: one item plus two appended gives indexes 1 and 2.
    void append(const QVariantList &values)
    {
        QList<qint64> indexes;
        for (qsizetype i = 0; i < values.size(); ++i)
            indexes.append(items.size() + i);
        willChange(MCKeyValueChangeKind::Insertion, indexes, QStringLiteral("items"));
        items += values;
        didChange(MCKeyValueChangeKind::Insertion, indexes, QStringLiteral("items"));
    }

    // Removes from the highest index down so earlier removals don't shift later ones, which
    // assumes ascending indexes: {0, 2} on [a, b, c] drops c, then a, leaving [b].
    void removeAt(const QList<qint64> &indexes)
    {
        willChange(MCKeyValueChangeKind::Removal, indexes, QStringLiteral("items"));
        for (auto it = indexes.crbegin(); it != indexes.crend(); ++it)
            items.removeAt(*it);
        didChange(MCKeyValueChangeKind::Removal, indexes, QStringLiteral("items"));
    }

    // The index must already be in range; the notice carries just that one position.
    void replaceAt(qint64 index, const QVariant &value)
    {
        willChange(MCKeyValueChangeKind::Replacement, {index}, QStringLiteral("items"));
        items[index] = value;
        didChange(MCKeyValueChangeKind::Replacement, {index}, QStringLiteral("items"));
    }

    // These defaults give area 6 and label "6 px", the old values the tests expect.
    qint64 width = 2;
    qint64 height = 3;
    QVariantList items;
};

struct Notice
{
    QString key;
    MCKeyValueChange change;
};

// Collects the notices a callback receives.
struct Recorder
{
    std::vector<Notice> notices;
    // The callback captures `this`, so the recorder must outlive every registration made with it;
    // each test declares its recorders before the tokens, which are destroyed first.
    MCObserverCallback callback()
    {
        return [this](MCObservable &, const QString &key, const MCKeyValueChange &change) {
            notices.push_back({key, change});
        };
    }
};

} // namespace

// Default options deliver old and new values; Initial posts a notice at once with the current
// value; Prior adds a notice before the change that holds only the old value.
TEST(Observation, SettingAValueNotifiesWithTheValuesAskedFor)
{
    Sheet sheet;
    Recorder both, newOnly, prior;
    MCObservation a = sheet.observe(QStringLiteral("width"), both.callback());
    MCObservation b = sheet.observe(QStringLiteral("width"), newOnly.callback(),
                                    MCKeyValueObservingOptionNew | MCKeyValueObservingOptionInitial);
    MCObservation c = sheet.observe(QStringLiteral("width"), prior.callback(),
                                    MCKeyValueObservingOptionOld | MCKeyValueObservingOptionPrior);
    ASSERT_EQ(newOnly.notices.size(), 1u); // the initial notice
    EXPECT_EQ(newOnly.notices[0].change.newValue, QVariant(qint64(2)));
    EXPECT_FALSE(newOnly.notices[0].change.oldValue.isValid());

    // Goes through `setValueForKey` to `setWidth`, so a change by key posts the same notices as a
    // direct setter call.
    sheet.setValueForKey(QStringLiteral("width"), qint64(5));
    sheet.setWidth(5); // unchanged: no notice
    sheet.setHeight(7); // another key
    ASSERT_EQ(both.notices.size(), 1u);
    EXPECT_EQ(both.notices[0].key, QStringLiteral("width"));
    EXPECT_EQ(both.notices[0].change.kind, MCKeyValueChangeKind::Setting);
    EXPECT_EQ(both.notices[0].change.oldValue, QVariant(qint64(2)));
    EXPECT_EQ(both.notices[0].change.newValue, QVariant(qint64(5)));
    EXPECT_TRUE(both.notices[0].change.indexes.isEmpty());
    ASSERT_EQ(newOnly.notices.size(), 2u);
    EXPECT_FALSE(newOnly.notices[1].change.oldValue.isValid());
    EXPECT_EQ(newOnly.notices[1].change.newValue, QVariant(qint64(5)));
    // The prior notice comes first and carries the old value only.
    ASSERT_EQ(prior.notices.size(), 2u);
    EXPECT_TRUE(prior.notices[0].change.isPrior);
    EXPECT_EQ(prior.notices[0].change.oldValue, QVariant(qint64(2)));
    EXPECT_FALSE(prior.notices[1].change.isPrior);
    EXPECT_FALSE(prior.notices[1].change.newValue.isValid());
    EXPECT_EQ(sheet.valueForKey(QStringLiteral("width")), QVariant(qint64(5)));

    // Nested announcements of one key pair up innermost first.
    both.notices.clear();
    // Trace: the outer will records 5, width becomes 6, the inner will records 6, width becomes 7;
    // the inner did posts old 6 first, then the outer did posts old 5.
    sheet.willChangeValueForKey(QStringLiteral("width"));
    sheet.width = 6;
    sheet.willChangeValueForKey(QStringLiteral("width"));
    sheet.width = 7;
    sheet.didChangeValueForKey(QStringLiteral("width"));
    sheet.didChangeValueForKey(QStringLiteral("width"));
    ASSERT_EQ(both.notices.size(), 2u);
    EXPECT_EQ(both.notices[0].change.oldValue, QVariant(qint64(6)));
    EXPECT_EQ(both.notices[1].change.oldValue, QVariant(qint64(5)));
}

// Trace of items: [a] gains b and c at 1 and 2; removing 0 and 2 reports the old elements a and c
// and leaves [b]; replacing index 0 turns b into B; setting the whole list is a Setting with no
// indexes.
TEST(Observation, ToManyChangesCarryKindElementsAndIndexes)
{
    Sheet sheet;
    sheet.items = {QStringLiteral("a")};
    Recorder recorder;
    MCObservation token = sheet.observe(QStringLiteral("items"), recorder.callback());

    sheet.append({QStringLiteral("b"), QStringLiteral("c")});
    sheet.removeAt({0, 2});
    sheet.replaceAt(0, QStringLiteral("B"));
    sheet.setItems({QStringLiteral("x")});

    struct Expected {
        MCKeyValueChangeKind kind;
        QVariant oldValue;
        QVariant newValue;
        QList<qint64> indexes;
    };
    const Expected expected[] = {
        {MCKeyValueChangeKind::Insertion, {}, QVariantList{QStringLiteral("b"), QStringLiteral("c")}, {1, 2}},
        {MCKeyValueChangeKind::Removal, QVariantList{QStringLiteral("a"), QStringLiteral("c")}, {}, {0, 2}},
        {MCKeyValueChangeKind::Replacement, QVariantList{QStringLiteral("b")}, QVariantList{QStringLiteral("B")}, {0}},
        {MCKeyValueChangeKind::Setting, QVariantList{QStringLiteral("B")}, QVariantList{QStringLiteral("x")}, {}},
    };
    ASSERT_EQ(recorder.notices.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const MCKeyValueChange &change = recorder.notices[i].change;
        EXPECT_EQ(change.kind, expected[i].kind) << i;
        EXPECT_EQ(change.oldValue, expected[i].oldValue) << i;
        EXPECT_EQ(change.newValue, expected[i].newValue) << i;
        EXPECT_EQ(change.indexes, expected[i].indexes) << i;
    }
}

TEST(Observation, DerivedKeysAnnounceTheChangesOfTheirSources)
{
    Sheet sheet;
    // A cycle in the declarations must not loop.
    sheet.addDependentKey(QStringLiteral("width"), {QStringLiteral("label")});
    Recorder area, label, both;
    MCObservation a = sheet.observe(QStringLiteral("area"), area.callback());
    MCObservation b = sheet.observe(QStringLiteral("label"), label.callback());
    const auto tokens = sheet.observeKeys({QStringLiteral("width"), QStringLiteral("label")}, both.callback());
    // Height counts as observed only because area and label, which are observed, depend on it;
    // nothing depends on items.
    EXPECT_TRUE(sheet.hasObservers(QStringLiteral("height")));
    EXPECT_FALSE(sheet.hasObservers(QStringLiteral("items")));

    // Width 4 makes area go from 6 to 12; then height 10 makes it 40. Each change also updates the
    // label.
    sheet.setWidth(4);
    sheet.setHeight(10);
    ASSERT_EQ(area.notices.size(), 2u);
    EXPECT_EQ(area.notices[0].change.oldValue, QVariant(qint64(6)));
    EXPECT_EQ(area.notices[0].change.newValue, QVariant(qint64(12)));
    EXPECT_EQ(area.notices[1].change.newValue, QVariant(qint64(40)));
    ASSERT_EQ(label.notices.size(), 2u);
    EXPECT_EQ(label.notices[1].change.oldValue, QVariant(QStringLiteral("12 px")));
    EXPECT_EQ(label.notices[1].change.newValue, QVariant(QStringLiteral("40 px")));
    std::vector<QString> keys;
    for (const Notice &notice : both.notices)
        keys.push_back(notice.key);
    // The height change reaches "width" too, through the declared cycle label -> width.
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("width"), QStringLiteral("label"), QStringLiteral("label"),
                                          QStringLiteral("width")}));
}

TEST(Observation, RegistrationsEndWithTheirTokenEvenDuringANotice)
{
    Sheet sheet;
    int first = 0, second = 0, late = 0;
    MCObservation secondToken;
    MCObservation lateToken;
    MCObservation firstToken = sheet.observe(QStringLiteral("width"), [&](MCObservable &object, const QString &,
                                                                          const MCKeyValueChange &) {
        ++first;
        // The second observer was registered after this one, so it would be called next in this
        // notice; ending it here means it is never called.
        secondToken.invalidate(); // removes an observer that would be called next
        firstToken.invalidate();  // and itself, while its callback runs
        // A registration added while a notice is being delivered gets no call for that notice,
        // only for later changes.
        lateToken = object.observe(QStringLiteral("width"), [&](MCObservable &, const QString &,
                                                                const MCKeyValueChange &) { ++late; });
    });
    secondToken = sheet.observe(QStringLiteral("width"), [&](MCObservable &, const QString &,
                                                            const MCKeyValueChange &) { ++second; });
    sheet.setWidth(10);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(late, 0); // added during the notice: sees only later changes
    EXPECT_FALSE(firstToken.isActive());
    sheet.setWidth(11);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(late, 1);

    // Moving a token keeps the registration; assigning over one ends the old registration.
    MCObservation moved = std::move(lateToken);
    EXPECT_FALSE(lateToken.isActive());
    EXPECT_TRUE(moved.isActive());
    EXPECT_EQ(moved.key(), QStringLiteral("width"));
    EXPECT_EQ(moved.object(), &sheet);
    // Assigning an empty token ends the registration that `moved` held, so width now has no
    // observers at all.
    moved = MCObservation();
    sheet.setWidth(12);
    EXPECT_EQ(late, 1);
    EXPECT_FALSE(sheet.hasObservers(QStringLiteral("width")));
}

// A token must stay usable after its object is destroyed: it reports inactive, has a null object
// and can be invalidated again harmlessly.
TEST(Observation, TokensOutliveTheObjectAndCopiesStartUnobserved)
{
    int calls = 0;
    MCObservation token;
    {
        auto sheet = std::make_unique<Sheet>();
        token = sheet->observe(QStringLiteral("width"),
                               [&](MCObservable &, const QString &, const MCKeyValueChange &) { ++calls; });
        // The copy starts with no observers, so its change calls nothing.
        Sheet copy(*sheet);
        copy.setWidth(9);
        EXPECT_EQ(calls, 0);
        *sheet = copy; // assignment keeps the target's observers
        // The earlier `*sheet = copy` kept the original registration, so this change is still
        // delivered.
        sheet->setWidth(8);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(token.isActive());
    }
    EXPECT_FALSE(token.isActive());
    EXPECT_EQ(token.object(), nullptr);
    token.invalidate();
    token.invalidate();
}

// Each message must contain both the expected text and the object's class name inside "[<" ...
// ">".
TEST(Observation, KeyValueCodingFailuresThrowThePlatformMessages)
{
    Sheet sheet;
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *message;
    };
    const Case cases[] = {
        {"unknown key read", [&] { (void)sheet.valueForKey(QStringLiteral("depth")); },
         "valueForUndefinedKey:]: this class is not key value coding-compliant for the key depth."},
        {"unknown key write", [&] { sheet.setValueForKey(QStringLiteral("depth"), 1); },
         "setValue:forUndefinedKey:]: this class is not key value coding-compliant for the key depth."},
        {"nil for a number", [&] { sheet.setValueForKey(QStringLiteral("width"), QVariant()); },
         "setNilValueForKey]: could not set nil as the value for the key width."},
    };
    for (const Case &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("[<"), std::string::npos) << c.name;
            EXPECT_NE(std::string(e.what()).find("Sheet>"), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // A null callback is refused with an exception.
    EXPECT_THROW(sheet.observe(QStringLiteral("width"), nullptr), std::invalid_argument);
}

// Each worker changes only its own slot's key, so every notice for that slot must run on that
// worker's thread with the new value one more than the old. A churn thread keeps adding and
// dropping observers of key "0" while the workers run.
TEST(Observation, NotifiesOnTheChangingThreadWhileOthersRegister)
{
    constexpr int kThreads = 4;
    constexpr int kChanges = 2000;
    struct Counter : MCObservable
    {
        // Atomic so that `valueForKey`, called by the base during notices, reads a slot's value
        // without a data race.
        std::atomic<qint64> values[kThreads] = {};
        // The key is the slot number as text, turned back into an index.
        QVariant valueForKey(const QString &key) const override { return values[key.toInt()].load(); }
        void bump(int slot)
        {
            const QString key = QString::number(slot);
            // Only this thread changes the slot, so the value read at will and the value read at
            // did differ by exactly one.
            willChangeValueForKey(key);
            ++values[slot];
            didChangeValueForKey(key);
        }
    } counter;

    std::vector<int> seen(kThreads, 0);
    // One byte a slot: the bits of a std::vector<bool> share words that the slots' threads
    // would write at once.
    std::vector<char> rightThread(kThreads, true);
    std::vector<char> rightValues(kThreads, true);
    // Each worker writes its own entry before its first change, and the callbacks that read it run
    // later on that same thread.
    std::vector<std::thread::id> threadIds(kThreads);
    std::vector<MCObservation> tokens;
    for (int slot = 0; slot < kThreads; ++slot) {
        tokens.push_back(counter.observe(QString::number(slot), [&, slot](MCObservable &, const QString &,
                                                                          const MCKeyValueChange &change) {
            ++seen[slot];
            rightThread[slot] = rightThread[slot] && std::this_thread::get_id() == threadIds[slot];
            rightValues[slot] = rightValues[slot] && change.newValue.toLongLong() == change.oldValue.toLongLong() + 1;
        }));
    }
    std::atomic<bool> stop = false;
    std::thread churn([&] { // registers and drops observers of the same keys meanwhile
        std::atomic<int> noise = 0;
        // Each pass registers an observer, and the token's destructor ends that registration when
        // the pass ends.
        while (!stop) {
            MCObservation token = counter.observe(QStringLiteral("0"), [&](MCObservable &, const QString &,
                                                                          const MCKeyValueChange &) { ++noise; });
        }
    });
    std::vector<std::thread> workers;
    for (int slot = 0; slot < kThreads; ++slot) {
        workers.emplace_back([&, slot] {
            threadIds[slot] = std::this_thread::get_id();
            for (int i = 0; i < kChanges; ++i)
                counter.bump(slot);
        });
    }
    for (auto &worker : workers)
        worker.join();
    // Set only after every worker has joined, so the churn overlaps all of the changes.
    stop = true;
    churn.join();
    for (int slot = 0; slot < kThreads; ++slot) {
        EXPECT_EQ(seen[slot], kChanges) << slot;
        EXPECT_TRUE(rightThread[slot]) << slot;
        EXPECT_TRUE(rightValues[slot]) << slot;
    }
}
