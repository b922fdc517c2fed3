// What the result message of a batch operation says about the photos it did not do: one set of
// sentences for copy, move, rename, convert and edit metadata.
#include "app/library/MCFileOperation.h"
#include "app/shell/MCOperationPrompts.h"

#include <gtest/gtest.h>

TEST(OperationOutcomeText, StoppedSkippedAndFailedFollowTheCount)
{
    const struct
    {
        MCFileOperationOutcome outcome;
        const char *participle;
        QString text;
    } cases[] = {
        {{0, 0, 0, 0, false}, "moved", ""},
        {{1, 1, 0, 0, false}, "moved", ""},
        {{12, 12, 0, 0, false}, "converted", ""},
        {{12, 8, 0, 0, true}, "converted", "The operation was stopped: 8 of 12 photos were converted."},
        {{12, 1, 0, 0, true}, "converted", "The operation was stopped: 1 of 12 photos was converted."},
        {{12, 0, 0, 0, true}, "copied", "The operation was stopped: 0 of 12 photos were copied."},
        {{1, 0, 0, 0, true}, "renamed", "The operation was stopped: the photo was not renamed."},
        // Photos left as they were (already in the folder, nothing to edit) are not counted as done.
        {{3, 2, 0, 0, true, 1}, "copied", "The operation was stopped: 1 of 3 photos was copied."},
        {{5, 3, 0, 0, true, 3}, "edited", "The operation was stopped: 0 of 5 photos were edited."},
        {{300, 60, 240, 0, false}, "moved", "240 photos were skipped."},
        {{2, 1, 1, 0, false}, "copied", "1 photo was skipped."},
        {{6, 4, 0, 2, false}, "edited", "2 photos could not be edited."},
        {{6, 5, 0, 1, false}, "edited", "1 photo could not be edited."},
        {{3, 0, 0, 3, false}, "edited", "3 photos could not be edited."},
        {{12, 8, 1, 1, true}, "converted",
         "The operation was stopped: 8 of 12 photos were converted. 1 photo was skipped. 1 photo could not be "
         "converted."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(MCOperationPrompts::outcomeText(c.outcome, c.participle), c.text);
        EXPECT_EQ(c.outcome.isComplete(), c.text.isEmpty());
        // The outcome goes before the operation's own sentence, with one blank between.
        const QString after = MCOperationPrompts::textWithOutcome(c.outcome, c.participle, "Rest.");
        EXPECT_EQ(after, c.text.isEmpty() ? QString("Rest.") : c.text + " Rest.");
        EXPECT_EQ(MCOperationPrompts::textWithOutcome(c.outcome, c.participle, QString()), c.text);
    }
}
