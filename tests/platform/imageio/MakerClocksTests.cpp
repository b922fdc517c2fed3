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

TEST(MakerClocks, ATrailCamerasClockInItsFixedFieldsIsSetMovedAndBlanked)
{
    // The camera's note of fixed fields: six little-endian words from the second, the month and
    // the day in the order of the model's form.
    const struct
    {
        const char *model;
        qsizetype at;
        bool dayFirst;
    } cameras[] = {{"HC500 HYPERFIRE", 0x16, false}, {"HF2 PRO COVERT", 0x3e, true}};
    const auto word = [](const QByteArray &note, qsizetype at) { return qFromLittleEndian<quint16>(note.constData() + at); };
    for (const auto &camera : cameras) {
        SCOPED_TRACE(camera.model);
        QByteArray note(0x60, '\0');
        const quint16 words[] = {52, 29, 23, quint16(camera.dayFirst ? 2 : 10), quint16(camera.dayFirst ? 10 : 2), 2004};
        for (int i = 0; i < 6; ++i)
            qToLittleEndian(words[i], note.data() + camera.at + 2 * i);
        const std::vector<const MakerClock *> clocks = wholeNoteClocks("RECONYX", camera.model);
        ASSERT_EQ(clocks.size(), 1u);
        const MakerClock &clock = *clocks.front();
        EXPECT_EQ(clockReading(clock, note, false), QDateTime(QDate(2004, 10, 2), QTime(23, 29, 52), Qt::UTC));

        const std::optional<QByteArray> moved = changedClockValue(clock, note, false, {ClockChange::Move, 3600});
        ASSERT_TRUE(moved);
        EXPECT_EQ(clockReading(clock, *moved, false), QDateTime(QDate(2004, 10, 3), QTime(0, 29, 52), Qt::UTC));
        const QDateTime setTo(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC);
        const std::optional<QByteArray> set = changedClockValue(clock, note, false, {ClockChange::Set, 0, setTo, 0});
        ASSERT_TRUE(set);
        EXPECT_EQ(clockReading(clock, *set, false), setTo);
        EXPECT_EQ(word(*set, camera.at + 6), camera.dayFirst ? 6 : 5);
        const std::optional<QByteArray> blanked = changedClockValue(clock, note, false, {ClockChange::Blank, 0});
        ASSERT_TRUE(blanked);
        EXPECT_FALSE(clockReading(clock, *blanked, false));
        // The bytes around the clock stay as they were.
        EXPECT_EQ(moved->size(), note.size());
        EXPECT_EQ(moved->left(camera.at), note.left(camera.at));
        EXPECT_EQ(moved->mid(camera.at + 12), note.mid(camera.at + 12));
    }
    EXPECT_TRUE(wholeNoteClocks("RECONYX", "ULTRAFIRE").empty());
}

} // namespace
