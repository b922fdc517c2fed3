/*
 * Checks the photo tree panel in two ways. The first is the static filter that turns a proposed
 * outline selection into the kept one: any proposed group with an ancestor also proposed is
 * dropped. The second drives a live panel whose groups come from the "Capture Date" preset and
 * from photos that exist only as file objects carrying an EXIF capture date. The fixture reads the
 * panel back through its outline model: rows() gives a depth-first text dump, selectedTitles() the
 * selected groups and rowNamed() finds a row by title. Recorder counts the delegate's update and
 * selection notifications, so each test can snapshot them before a step and compare after it.
 */
#include "app/browser/MCTreePanelViewController.h"

#include "app/model/MCFileContainer.h"
#include "app/uikit/MCPopupCell.h"
#include "platform/core/MCUserDefaults.h"
#include "platform/imageio/MCImageProperties.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Photos taken on the given days (no file on disk is needed to group by capture date).
QList<MCGroupItemPtr> photosTakenOn(const QStringList &dates)
{
    // All files share one fresh temporary folder and are named p0.jpg, p1.jpg and so on by
    // position, so paths stay distinct even when two dates are equal.
    const QString folder = testsupport::makeTemporaryFolder();
    QList<MCGroupItemPtr> files;
    for (qsizetype i = 0; i < dates.size(); ++i) {
        auto file = MCFileContainer::newFileWithURL(folder + QStringLiteral("/p%1.jpg").arg(i));
        // The property map holds only the EXIF dictionary with DateTimeOriginal. It has to be
        // loaded before reloadCaptureDate(), which then takes the capture date from these
        // properties rather than from disk.
        file->fileInfo().reloadAllPropertiesFromImageInfo(
            {{kCGImagePropertyExifDictionary, QVariantMap{{kCGImagePropertyExifDateTimeOriginal, dates.at(i)}}}});
        file->reloadCaptureDate();
        files.append(file);
    }
    return files;
}

// Delegate that keeps the title of every group reported as updated, duplicates included, and
// counts selection-change notifications; tests clear or snapshot these between steps.
struct Recorder : MCTreePanelViewControllerDelegate
{
    void treeViewControllerDidUpdateContentInGroup(MCTreePanelViewController *, const MCGroupPtr &group) override
    {
        updated.append(group->title());
    }
    void treeViewControllerDidChangeSelection(MCTreePanelViewController *) override { ++selectionChanges; }
    QStringList updated;
    int selectionChanges = 0;
};

class TreePanel : public ::testing::Test
{
protected:
    // The delegate is set before view() so the notifications sent while the view is built and
    // filled reach the recorder.
    void SetUp() override
    {
        // The row counts in the tests assume three levels below the root (year, month, day), which
        // comes from this preset index.
        presets.setCurrentPresetIndex(1); // "Capture Date": year, month, day
        panel.setDelegate(&recorder);
        // Called only for its effect; tests read outlineView() and outlineModel() afterwards.
        panel.view();
    }

    // "title count" of every row the outline shows, children indented by two spaces.
    QStringList rows()
    {
        // Example: with photos on 2020-05-01 (two), 2020-06-02 and 2021-01-03 the first line is
        // "Photos 4", the years follow indented by two spaces and their months by four, nine lines
        // in all.
        QStringList lines;
        const MCGroupOutlineModel *model = panel.outlineModel();
        // A std::function is needed because the lambda calls itself; it captures lines and model
        // by reference, so it must not outlive this call.
        std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                lines.append(QString(depth * 2, ' ') + index.data().toString() + " " +
                             index.data(MCGroupOutlineModel::CountRole).toString());
                walk(index, depth + 1);
            }
        };
        // An invalid index stands for the model's top level, so the walk starts at the root row.
        walk({}, 0);
        return lines;
    }
    QStringList selectedTitles()
    {
        QStringList titles;
        for (const MCGroupPtr &group : panel.selectedGroups())
            titles.append(group->title());
        return titles;
    }
    QModelIndex rowNamed(const QString &title)
    {
        // Searches from the first top-level row, recursively and with an exact match, and stops at
        // the first hit. Where two groups share a title, the one met first in the search wins.
        const auto found = panel.outlineModel()->match(panel.outlineModel()->index(0, 0), Qt::DisplayRole, title, 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
        // An invalid index comes back when no row has the title; isExpanded() on it reads as
        // false.
        return found.isEmpty() ? QModelIndex() : found.first();
    }

    // Each fixture gets its own preferences file, so a preset chosen in one test is not seen by
    // the next.
    MCUserDefaults defaults{QDir(testsupport::makeTemporaryFolder("defaults")).filePath("Preferences.plist")};
    MCGroupRulePresetsManager presets{defaults};
    Recorder recorder;
    // Members are built in declaration order: defaults, presets that read them, the recorder, then
    // the panel that uses presets. They are destroyed in reverse, so the panel goes before the
    // recorder it points to.
    MCTreePanelViewController panel{nullptr, &presets};
};

} // namespace

// Each case lists a proposal and the groups kept from it: a group is dropped when any of its
// ancestors is also proposed. For example {June, 2020, 2021} keeps {2020, 2021}, because 2020 is
// June's parent. An empty proposal yields an empty selection.
TEST(TreePanelSelection, AGroupAndItsSubgroupsAreNeverSelectedTogether)
{
    // Photos > 2020 > {May, June}, Photos > 2021
    QStandardItemModel model;
    // The model takes ownership of each item once it is appended, so these plain allocations are
    // freed with the model.
    auto *root = new QStandardItem("Photos");
    auto *y2020 = new QStandardItem("2020");
    auto *y2021 = new QStandardItem("2021");
    auto *may = new QStandardItem("May");
    auto *june = new QStandardItem("June");
    model.appendRow(root);
    root->appendRow(y2020);
    root->appendRow(y2021);
    y2020->appendRow(may);
    y2020->appendRow(june);
    const auto titles = [](const QModelIndexList &indexes) {
        QStringList list;
        for (const QModelIndex &index : indexes)
            list.append(index.data().toString());
        return list;
    };
    const struct
    {
        QList<QStandardItem *> proposed;
        QStringList kept;
    } cases[] = {
        {{root, may}, {"Photos"}},
        {{may, june}, {"May", "June"}},
        {{june, y2020, y2021}, {"2020", "2021"}},
        {{may, y2021}, {"May", "2021"}},
        {{root, y2020, may, y2021}, {"Photos"}},
        {{}, {}},
    };
    // item->index() is valid only because the tree was built in the model first. On failure the
    // streamed text names the proposal.
    for (const auto &c : cases) {
        QModelIndexList proposed;
        for (QStandardItem *item : c.proposed)
            proposed.append(item->index());
        EXPECT_EQ(titles(MCTreePanelViewController::selectionIndexesForProposedSelection(proposed)), c.kept)
            << titles(proposed).join(",").toStdString();
    }
}

// With no photos the model has no child rows yet still reports that the root has children, so the
// outline can offer to open it. The root is selected from the start.
TEST_F(TreePanel, BeforeAnyPhotoTheRootShowsNoneAndCanOpen)
{
    EXPECT_EQ(rows(), QStringList{"Photos 0"});
    EXPECT_TRUE(panel.outlineModel()->hasChildren(panel.outlineModel()->index(0, 0)));
    EXPECT_EQ(selectedTitles(), QStringList{"Photos"});
}

// Four photos give 2 years (2020, 2021), 3 months (May, June, January) and 3 days (May 1, June 2,
// January 3). Together with the root that makes 9 rows.
TEST_F(TreePanel, AddingAndRemovingPhotosUpdatesGroupsCountsAndTheScreen)
{
    const auto photos = photosTakenOn({"2020:05:01 10:00:00", "2020:05:01 11:00:00", "2020:06:02 09:00:00",
                                       "2021:01:03 08:00:00"});
    panel.noteItemsWereAdded(photos);
    EXPECT_EQ(rows().first(), "Photos 4");
    EXPECT_EQ(rows().size(), 1 + 2 + 3 + 3); // root, two years, three months, three days
    EXPECT_TRUE(recorder.updated.contains("Photos"));
    // Only the root opens on its own.
    EXPECT_TRUE(panel.outlineView()->isExpanded(panel.outlineModel()->index(0, 0)));
    // rows().at(1) is the first year line, such as "  2020 3"; trimming it and taking the text
    // before the first space leaves its title.
    EXPECT_FALSE(panel.outlineView()->isExpanded(rowNamed(rows().at(1).trimmed().section(' ', 0, 0))));

    // An opened group and the selection survive later changes.
    const QModelIndex year2020 = panel.outlineModel()->index(0, 0, panel.outlineModel()->index(0, 0));
    const QString year2020Title = year2020.data().toString();
    panel.outlineView()->expand(year2020);
    panel.outlineView()->selectionModel()->select(year2020,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(selectedTitles(), QStringList{year2020Title});

    // The June photo was the only one of its month: that group goes, the counts above fall.
    recorder.updated.clear();
    // Snapshot, so that later checks count only notifications sent after this point.
    const int selectionChanges = recorder.selectionChanges;
    panel.noteItemsWereRemoved({photos.at(2)});
    EXPECT_EQ(rows().first(), "Photos 3");
    // Losing the only June photo removes both its month and its day: 1 + 2 + 2 + 2 = 7 rows, and
    // the root falls from 4 to 3.
    EXPECT_EQ(rows().size(), 1 + 2 + 2 + 2);
    EXPECT_TRUE(recorder.updated.contains(year2020Title));
    EXPECT_TRUE(panel.outlineView()->isExpanded(rowNamed(year2020Title)));
    EXPECT_EQ(selectedTitles(), QStringList{year2020Title});
    // A removal under the selected group that leaves the group in place must not be reported as a
    // selection change.
    EXPECT_EQ(recorder.selectionChanges, selectionChanges); // the selection did not change

    // Removing every photo of the selected year leaves the root selected, and the screen hears of it.
    panel.noteItemsWereRemoved({photos.at(0), photos.at(1)});
    EXPECT_EQ(rows().first(), "Photos 1");
    // With both May photos gone the first year disappears entirely, leaving the root, 2021,
    // January and its day: 4 rows.
    EXPECT_EQ(rows().size(), 4);
    EXPECT_EQ(selectedTitles(), QStringList{"Photos"});
    // Compared with the snapshot from before both removals: losing the selected group must produce
    // at least one notification.
    EXPECT_GT(recorder.selectionChanges, selectionChanges);
}

TEST_F(TreePanel, SelectingAParentWithItsSubgroupKeepsTheParent)
{
    panel.noteItemsWereAdded(photosTakenOn({"2020:05:01 10:00:00", "2021:01:03 08:00:00"}));
    const QModelIndex root = panel.outlineModel()->index(0, 0);
    QItemSelection both;
    both.select(root, root);
    // The root's second child, one of the two years, is selected together with the root; the
    // filter keeps only the root.
    both.select(panel.outlineModel()->index(1, 0, root), panel.outlineModel()->index(1, 0, root));
    panel.outlineView()->selectionModel()->select(both, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(selectedTitles(), QStringList{"Photos"});
}

TEST_F(TreePanel, PresetPopupRegroupsManagesAndFollowsRenames)
{
    panel.noteItemsWereAdded(photosTakenOn({"2020:05:01 10:00:00", "2021:01:03 08:00:00"}));
    MCDarkPopupCell *popup = panel.rulePresetsPopup();
    // The presets by name, a separator, then "Manage Presets…"; the current one is shown.
    ASSERT_EQ(popup->count(), int(presets.allPresets().size()) + 2);
    EXPECT_EQ(popup->itemText(popup->count() - 1), "Manage Presets…");
    // -1 is the data of the manage entry; groupPresetDidChange(-1) below is the call the popup
    // makes for it.
    EXPECT_EQ(popup->itemData(popup->count() - 1).toLongLong(), -1);
    EXPECT_EQ(popup->currentText(), presets.allPresets().at(1)->name());

    // Another preset: the same photos, grouped by its rules.
    panel.groupPresetDidChange(0);
    EXPECT_EQ(presets.currentPresetIndex(), 0u);
    EXPECT_EQ(popup->currentText(), presets.allPresets().at(0)->name());
    EXPECT_EQ(rows().first(), "Photos 2");
    EXPECT_EQ(panel.rootGroup()->nodes().size(), 1); // one file type

    // "Manage Presets…" asks for the preferences and is never left shown as the choice.
    QSignalSpy manage(&panel, &MCTreePanelViewController::showPreferencesWithGroupingPresets);
    // The manage entry only emits showPreferencesWithGroupingPresets. The preset index stays at 0
    // and the popup goes back to showing that preset's name.
    panel.groupPresetDidChange(-1);
    EXPECT_EQ(manage.count(), 1);
    EXPECT_EQ(popup->currentText(), presets.allPresets().at(0)->name());
    EXPECT_EQ(presets.currentPresetIndex(), 0u);

    // Another preset renamed in the preferences shows its new name without regrouping.
    const MCGroupTreeController *before = panel.treeController();
    // Popup item 2 is preset 2 because the presets fill the first entries in order, so at least
    // three presets are assumed.
    presets.allPresets().at(2)->setName("Kinds and sizes");
    presets.savePresetsToPrefsAndNotify();
    EXPECT_EQ(popup->itemText(2), "Kinds and sizes");
    EXPECT_EQ(popup->currentText(), presets.allPresets().at(0)->name());
    // The same tree controller pointer shows that a rename refreshed only the popup and did not
    // rebuild the grouping.
    EXPECT_EQ(panel.treeController(), before);
}
