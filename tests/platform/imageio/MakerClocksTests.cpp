// The makers' clocks inside a maker note's values, as the cameras and phones store them, given a
// removal or a move of the capture moment in the note's bytes.
#include "platform/imageio/MCMakerClocks.h"
#include "platform/imageio/MCMakerNote.h"
#include "tests/support/MakerNoteClock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <QtEndian>

#include <functional>

namespace {

using namespace platform;

struct Note
{
    StoredMakerNote stored;
    MakerNoteLayout layout;
};

std::optional<Note> noteOf(const QByteArray &jpeg)
{
    const std::optional<StoredMakerNote> stored = findMakerNote(exifTiffOf(jpeg));
    if (!stored)
        return std::nullopt;
    const std::optional<MakerNoteLayout> layout = makerNoteLayout(stored->bytes, stored->offset);
    return layout ? std::optional(Note{*stored, *layout}) : std::nullopt;
}

// What every clock of the table reads in the note's values, as "name=reading".
QStringList readings(const Note &note, const QByteArray &bytes, const QByteArray &make, const QByteArray &model)
{
    QStringList read;
    for (const MakerNoteEntry &entry : makerNoteEntries(bytes, note.stored.offset, note.layout))
        for (const MakerClock *clock : noteBlockClocks(entry.tag, make, model))
            if (const std::optional<QDateTime> reading = clockReading(*clock, entry.value, note.layout.littleEndian))
                read << QStringLiteral("%1=%2").arg(QLatin1String(clock->name), reading->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
    read.sort();
    return read;
}

TEST(MakerClocks, EachClockInANoteIsBlankedAndMovedInItsOwnForm)
{
    const QByteArray jpeg("\xff\xd8\xff\xd9", 4);
    const struct
    {
        const char *what;
        std::function<QByteArray(const QByteArray &)> shape;
        QByteArray make, model;
        QStringList before, moved; // moved: an hour later, past midnight
    } cases[] = {
        {"a Sony camera's shot information and its enciphered UTC reading", [](const QByteArray &j) { return testsupport::withSonyClock(j, false); },
         "SONY", "ILCE-6000", {"SonyDateTime2=2004:10:02 21:29:52", "SonyDateTime=2004:10:02 23:29:52"},
         {"SonyDateTime2=2004:10:02 22:29:52", "SonyDateTime=2004:10:03 00:29:52"}},
        {"a Sony phone's two blocks of shot information", [](const QByteArray &j) { return testsupport::withSonyClock(j, true); },
         "Sony", "G8341", {"SonyDateTime=2004:10:02 23:29:52", "Sony_0x2024=2004:10:02 23:29:52"},
         {"SonyDateTime=2004:10:03 00:29:52", "Sony_0x2024=2004:10:03 00:29:52"}},
        {"an EOS-1D Mark III's two time stamps", testsupport::withCanonMarkIIIClock, "Canon", "Canon EOS-1D Mark III",
         {"TimeStamp1=2004:10:02 23:29:52", "TimeStamp=2004:10:02 23:29:52"},
         {"TimeStamp1=2004:10:03 00:29:52", "TimeStamp=2004:10:03 00:29:52"}},
        {"an EOS 5D's time stamp", testsupport::withCanonClock, "Canon", "Canon EOS 5D", {"TimeStamp=2004:10:02 23:29:52"},
         {"TimeStamp=2004:10:03 00:29:52"}},
        // The day and the time of day read the moment together: an hour past midnight moves both.
        {"a Minolta's packed day and time in its camera settings", testsupport::withMinoltaClock, "Minolta Co., Ltd.", "DiMAGE 7",
         {"MinoltaDate=2004:10:02 23:29:52", "MinoltaTime=2004:10:02 23:29:52"},
         {"MinoltaDate=2004:10:03 00:29:52", "MinoltaTime=2004:10:03 00:29:52"}},
        {"a Nintendo's clock from 2000", testsupport::withNintendoClock, "Nintendo", "Nintendo 3DS",
         {"TimeStamp=2004:10:02 23:29:52"}, {"TimeStamp=2004:10:03 00:29:52"}},
        {"a Ricoh's clock in decimal digits in its image information", testsupport::withRicohClock, "RICOH", "Caplio Pro G3",
         {"RicohDate=2004:10:02 23:29:52"}, {"RicohDate=2004:10:03 00:29:52"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Note> note = noteOf(c.shape(jpeg));
        ASSERT_TRUE(note);
        ASSERT_EQ(readings(*note, note->stored.bytes, c.make, c.model), c.before);

        QByteArray moved = note->stored.bytes;
        ASSERT_TRUE(changeNoteClocks(moved, note->stored.offset, note->layout, c.make, c.model, {ClockChange::Move, 3600}));
        EXPECT_EQ(readings(*note, moved, c.make, c.model), c.moved);
        EXPECT_EQ(moved.size(), note->stored.bytes.size());

        // A clock with a reading of no date reads none; one without (a Nintendo's) stays as it
        // was, which the photo's own check then names.
        QByteArray blanked = note->stored.bytes;
        const bool blanks = changeNoteClocks(blanked, note->stored.offset, note->layout, c.make, c.model, {ClockChange::Blank, 0});
        if (c.make == "Nintendo") {
            EXPECT_FALSE(blanks);
            continue;
        }
        EXPECT_TRUE(blanks);
        EXPECT_EQ(readings(*note, blanked, c.make, c.model), QStringList());
        // No date stays no date under a later move.
        EXPECT_FALSE(changeNoteClocks(blanked, note->stored.offset, note->layout, c.make, c.model, {ClockChange::Move, 3600}));
    }
}

TEST(MakerClocks, AClockIsTheMakersAndTheModelsOnly)
{
    const std::optional<Note> canon = noteOf(testsupport::withCanonMarkIIIClock(QByteArray("\xff\xd8\xff\xd9", 4)));
    ASSERT_TRUE(canon);
    // The same tag number in another maker's note, or another model's camera information, holds
    // no clock there: nothing changes.
    for (const auto &[make, model] : {std::pair{"NIKON CORPORATION", "Canon EOS-1D Mark III"}, std::pair{"Canon", "Canon EOS 7D"}}) {
        QByteArray bytes = canon->stored.bytes;
        EXPECT_FALSE(changeNoteClocks(bytes, canon->stored.offset, canon->layout, make, model, {ClockChange::Blank, 0})) << make << model;
        EXPECT_EQ(bytes, canon->stored.bytes);
    }
    // A 1Ds Mark III keeps the second time stamp only.
    QByteArray bytes = canon->stored.bytes;
    ASSERT_TRUE(changeNoteClocks(bytes, canon->stored.offset, canon->layout, "Canon", "Canon EOS-1Ds Mark III", {ClockChange::Move, 60}));
    EXPECT_EQ(readings(*canon, bytes, "Canon", "Canon EOS-1D Mark III"),
              (QStringList{"TimeStamp1=2004:10:02 23:29:52", "TimeStamp=2004:10:02 23:30:52"}));
}

TEST(MakerClocks, AClockInANoteOfFixedFieldsIsSetMovedAndBlanked)
{
    // The notes as the cameras write them, each holding 2004:10:02 23:29:52: a trail camera's six
    // little-endian words from the second, the month and the day in the order of the model's
    // form; a Kodak's year, month, day, hour, minute, second and hundredths behind its header,
    // the year in the order the header says.
    const auto trail = [](qsizetype at, bool dayFirst) {
        QByteArray note(0x60, '\0');
        note.replace(0, 4, QByteArray("\x01\xf1\x03\x00", 4));
        const quint16 words[] = {52, 29, 23, quint16(dayFirst ? 2 : 10), quint16(dayFirst ? 10 : 2), 2004};
        for (int i = 0; i < 6; ++i)
            qToLittleEndian(words[i], note.data() + at + 2 * i);
        return note;
    };
    const auto noteOf = [](const QByteArray &jpeg) {
        const std::optional<StoredMakerNote> stored = findMakerNote(exifTiffOf(jpeg));
        return stored ? stored->bytes : QByteArray();
    };
    const QByteArray empty("\xff\xd8\xff\xd9", 4);
    const struct
    {
        const char *make, *model;
        QByteArray note;
        qsizetype at, width;
        QByteArray setYear; // the set year's bytes as the note stores them
    } cameras[] = {
        {"RECONYX", "HC500 HYPERFIRE", trail(0x16, false), 0x16, 12, QByteArray("\xe4\x07", 2)},
        {"RECONYX", "HF2 PRO COVERT", trail(0x3e, true), 0x3e, 12, QByteArray("\xe4\x07", 2)},
        {"EASTMAN KODAK COMPANY", "KODAK DX6490 ZOOM DIGITAL CAMERA", noteOf(testsupport::withKodakDxClock(empty, false)), 0x18, 8,
         QByteArray("\xe4\x07", 2)},
        {"EASTMAN KODAK COMPANY", "KODAK DX4900 ZOOM DIGITAL CAMERA", noteOf(testsupport::withKodakDxClock(empty, true)), 0x18, 8,
         QByteArray("\x07\xe4", 2)},
        {"EASTMAN KODAK COMPANY", "KODAK DC240 ZOOM DIGITAL CAMERA", noteOf(testsupport::withKodakClock(empty)), 0x0c, 8,
         QByteArray("\x07\xe4", 2)},
    };
    for (const auto &camera : cameras) {
        SCOPED_TRACE(camera.model);
        const QByteArray &note = camera.note;
        // One clock of the maker's reads the note: the one of its form.
        std::vector<const MakerClock *> clocks = wholeNoteClocks(camera.make, camera.model, note);
        std::erase_if(clocks, [&](const MakerClock *clock) { return !clockReading(*clock, note, false); });
        ASSERT_EQ(clocks.size(), 1u);
        const MakerClock &clock = *clocks.front();
        EXPECT_EQ(clock.at, camera.at);
        EXPECT_EQ(clockReading(clock, note, false), QDateTime(QDate(2004, 10, 2), QTime(23, 29, 52), Qt::UTC));

        const std::optional<QByteArray> moved = changedClockValue(clock, note, false, {ClockChange::Move, 3600});
        ASSERT_TRUE(moved);
        EXPECT_EQ(clockReading(clock, *moved, false), QDateTime(QDate(2004, 10, 3), QTime(0, 29, 52), Qt::UTC));
        // By the run's shifts in turn, the calendar's units on the reading (a month, then 29 days
        // into the next month, then 52 seconds back); by shifts of nothing, not at all.
        const std::optional<QByteArray> shifted =
            changedClockValue(clock, note, false, {ClockChange::Move, 0, {}, 0, {{0, 1, 29, 0, 0, 0}, {0, 0, 0, 0, 0, -52}}});
        ASSERT_TRUE(shifted);
        EXPECT_EQ(clockReading(clock, *shifted, false), QDateTime(QDate(2004, 12, 1), QTime(23, 29, 0), Qt::UTC));
        EXPECT_FALSE(changedClockValue(clock, note, false, {ClockChange::Move, 0, {}, 0, {{0, 0, 0, 0, 0, 0}}}));
        const QDateTime setTo(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC);
        const std::optional<QByteArray> set = changedClockValue(clock, note, false, {ClockChange::Set, 0, setTo, 0});
        ASSERT_TRUE(set);
        EXPECT_EQ(clockReading(clock, *set, false), setTo);
        const qsizetype yearAt = camera.at + (camera.width == 12 ? 10 : 0);
        EXPECT_EQ(set->mid(yearAt, 2), camera.setYear);
        const std::optional<QByteArray> blanked = changedClockValue(clock, note, false, {ClockChange::Blank, 0});
        ASSERT_TRUE(blanked);
        EXPECT_FALSE(clockReading(clock, *blanked, false));
        // An older Kodak's note stays one of its form.
        EXPECT_EQ(blanked->at(camera.at) == '\x07', camera.at == 0x0c);
        EXPECT_FALSE(changedClockValue(clock, *blanked, false, {ClockChange::Move, 3600}));
        // The bytes around the clock stay as they were (a Kodak's hundredths too, under a move).
        EXPECT_EQ(moved->size(), note.size());
        EXPECT_EQ(moved->left(camera.at), note.left(camera.at));
        EXPECT_EQ(moved->mid(camera.at + 12), note.mid(camera.at + 12));
    }
    EXPECT_TRUE(wholeNoteClocks("RECONYX", "ULTRAFIRE").empty());
    // A Kodak note of another form (a directory) holds no clock of either; a set year the older
    // note's form cannot keep is not written.
    const std::vector<const MakerClock *> kodaks = wholeNoteClocks("EASTMAN KODAK COMPANY", "KODAK Z1012 IS");
    ASSERT_EQ(kodaks.size(), 2u);
    for (const MakerClock *kodak : kodaks)
        EXPECT_FALSE(clockReading(*kodak, QByteArray("MM\0*\0\0\0\x08").leftJustified(0x40, '\x07'), false));
    const QDateTime beyond(QDate(2048, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_FALSE(changedClockValue(*kodaks.front(), cameras[4].note, false, {ClockChange::Set, 0, beyond, 0}));
}

TEST(MakerClocks, ANoteOfFixedFieldsNamesItsCameraWhereIfd0NamesNone)
{
    // Without a maker in IFD0, a trail camera's note names it by its first bytes as readers tell
    // it: a HyperFire's version with the firmware's major number 2 or 3, the HyperFire 2's
    // header. A version alone (another firmware), or another maker's note, names none; a
    // Kodak's header, which others' notes may begin with too, is not taken without the make.
    const struct
    {
        QByteArray head;
        qsizetype at; // the clock found; -1 for none
    } notes[] = {
        {QByteArray("\x01\xf1\x02\x00", 4), 0x16},
        {QByteArray("\x01\xf1\x03\x00", 4), 0x16},
        {QByteArray("RECONYXH2\0\x01\xce", 12), 0x3e},
        {QByteArray("\x01\xf1\x04\x00", 4), -1},
        {QByteArray("RECONYXUF\0", 10), -1},
        {QByteArray("KDK INFODX4900  ", 16), -1},
    };
    for (const auto &n : notes) {
        SCOPED_TRACE(n.head.toHex().toStdString());
        const QByteArray note = n.head.leftJustified(0x60, '\0');
        const std::vector<const MakerClock *> clocks = wholeNoteClocks("", "", note);
        ASSERT_EQ(clocks.size(), n.at < 0 ? 0u : 1u);
        if (n.at >= 0) {
            EXPECT_EQ(clocks.front()->at, n.at);
        }
        // A maker IFD0 names goes first: another maker's camera, none.
        EXPECT_TRUE(wholeNoteClocks("NIKON CORPORATION", "", note).empty());
    }
}

} // namespace
