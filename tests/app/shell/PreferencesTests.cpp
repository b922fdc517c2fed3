/*
 * Checks the preferences window and its tabs: tab switching with resizing, the General tab's
 * message reset, the Filtering tab's size and file-type settings, and the Grouping tab's preset
 * list and editor. Tests outside the fixture use the process-wide standard user defaults, so the
 * filter tests remove the keys they wrote when they finish. GroupingFixture instead gives each
 * test a private plist store, a preset manager built on it, and a tab whose view is shown inside a
 * host widget. Preset changes are made through the manager and then passed to the tab's model with
 * reload before the view is checked.
 */
#include "app/shell/MCPreferencesWindowController.h"

#include "app/library/MCGroupRulePresetsManager.h"
#include "app/model/MCResourceManager.h"
#include "app/shell/MCAppDelegate.h"
#include "app/shell/MCPreferencesGroupingTab.h"
#include "app/shell/MCRegisteredDefaults.h"
#include "app/uikit/MCPopupCell.h"
#include "app/uikit/MCSlider.h"
#include "app/uikit/MCStepperTextField.h"
#include "app/uikit/MCTableView.h"
#include "halvard/imageio/MCUTType.h"
#include "halvard/ui/MCPromptLayer.h"
#include "platform/core/MCUserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Wraps the process-wide standard defaults, which persist between tests, unlike the fixture's
// private store.
MCUserDefaults &standardDefaults()
{
    return MCUserDefaults::standardUserDefaults();
}

// The file types left unchecked on the Filtering tab, as the stored list of type identifiers.
QStringList storedUndesirable()
{
    return standardDefaults().stringArrayForKey(kMCUndesirableFileTypesKey);
}

} // namespace

// The helper keeps the window's x, y and width and changes the height by the view's height minus
// the container's. For example, 500 + 150 - 420 = 230 and 230 + 420 - 150 = 500; equal heights
// leave the frame unchanged.
TEST(MCPreferencesWindow, TabFrameKeepsTheTopEdge)
{
    struct Case {
        QRect window;
        int container, view;
        QRect expected;
    };
    const Case cases[] = {
        {{100, 50, 560, 500}, 420, 150, {100, 50, 560, 230}}, // tall to short shrinks from the bottom
        {{100, 50, 560, 230}, 150, 420, {100, 50, 560, 500}},
        {{0, 0, 400, 300}, 240, 240, {0, 0, 400, 300}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MCPreferencesWindowFrameForTab(c.window, c.container, c.view), c.expected);
}

// Identifiers and toolbar labels differ only for Filter, which is shown as Filtering. Switching
// tabs sets the window title and keeps the top edge fixed while the height changes. An unknown
// identifier leaves the current tab selected.
TEST(MCPreferencesWindow, FourTabsFilterLabelledFilteringAndSwapping)
{
    MCPreferencesWindowController controller;
    EXPECT_EQ(MCPreferencesWindowController::toolbarItemIdentifiers(),
              (QStringList{"General", "Filter", "Grouping", "Advanced"}));
    QStringList labels;
    for (QAction *action : controller.toolbar()->actions())
        labels << action->text();
    EXPECT_EQ(labels, (QStringList{"General", "Filtering", "Grouping", "Advanced"}));
    EXPECT_EQ(controller.selectedTabIdentifier(), "General");
    EXPECT_EQ(controller.window()->windowTitle(), "General");

    controller.showWindow();
    // Taken after showWindow, so later comparisons use the placed window's top edge.
    const int top = controller.window()->geometry().top();
    controller.showFiltering();
    EXPECT_EQ(controller.window()->windowTitle(), "Filtering");
    const int filterHeight = controller.window()->height();
    controller.showAdvanced();
    EXPECT_EQ(controller.window()->geometry().top(), top);
    EXPECT_LT(controller.window()->height(), filterHeight);
    controller.selectTabWithIdentifier("Nothing");
    EXPECT_EQ(controller.selectedTabIdentifier(), "Advanced");
    controller.showGroupingPresets();
    EXPECT_EQ(controller.window()->windowTitle(), "Grouping");
    EXPECT_EQ(controller.window()->geometry().top(), top);
    // Only the chosen tab's view is in the window.
    EXPECT_EQ(controller.containerView()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

// Every message key is first set to false, so the test passes only if the reset sets each one back
// to true; the keys stay true in the shared store afterwards.
TEST(MCPreferencesWindow, ResetShowsEveryMessageAgain)
{
    const QStringList keys{"ShowMessageBeforeRemovingPhotosFromList", "ShowMessageAfterConverting",
                           "ShowMessageAfterMetadataEditing", "ShowMessageAfterCopyOrMove", "ShowMessageAfterRename"};
    for (const QString &key : keys)
        standardDefaults().setBool(false, key);
    MCPreferencesGeneralTab tab;
    tab.resetDontAskMeWarnings();
    for (const QString &key : keys)
        EXPECT_TRUE(standardDefaults().boolForKey(key)) << key.toStdString();
}

// The size filters the photo list applies on import are set on the Filtering tab: the slider's
// value is stored as it is and its label shows the threshold; the file size takes numbers of
// 0 and more in a unit; a tab opened later shows what is stored.
TEST(MCPreferencesWindow, FilterSetsTheMinimumPhotoAndFileSize)
{
    const QStringList keys{kMCMinImageSizeKey, kMCMinFileSizeKey, kMCMinFileSizeUnitKey};
    // Removes the three keys from the shared store, so registered values apply at the start and
    // nothing carries over to later tests.
    const auto clear = [&] {
        for (const QString &key : keys)
            standardDefaults().removeObjectForKey(key);
    };
    clear();
    // Registering after the removal makes the tab show the registered values: Any Size for the
    // slider and KB for the unit.
    MCRegisteredDefaults::registerDefaults();
    {
        MCPreferencesFilterTab tab;
        // Builds the tab's view before its controls are used.
        tab.view();
        // Each control needs an accessible name and must take focus by both tab and click.
        for (QWidget *control : std::initializer_list<QWidget *>{tab.minImageSizeSlider(), tab.minFileSizeField(),
                                                                 tab.minFileSizeUnitPopup()}) {
            EXPECT_FALSE(control->accessibleName().isEmpty());
            EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus) << control->accessibleName().toStdString();
        }
        EXPECT_EQ(tab.minImageSizeLabel()->text(), "Any Size");
        EXPECT_EQ(tab.minFileSizeUnitPopup()->currentText(), "KB");

        struct SizeCase { double value; const char *label; };
        // The slider value is stored exactly as set, while the label shows a pixel threshold
        // derived from it: 0.3 shows 912+ pixels, 1.0 shows 10000+ pixels, and 0 shows Any Size.
        for (const SizeCase &c : {SizeCase{0.3, "912+ pixels"}, SizeCase{1.0, "10000+ pixels"}, SizeCase{0.0, "Any Size"}}) {
            tab.minImageSizeSlider()->setDoubleValue(c.value);
            EXPECT_DOUBLE_EQ(standardDefaults().doubleForKey(kMCMinImageSizeKey), c.value);
            EXPECT_EQ(tab.minImageSizeLabel()->text(), c.label);
        }

        struct FileCase { QVariant typed; double stored; };
        // Text that is not a number and negative numbers are stored as 0, while 1.5 and 250 are
        // kept as typed. The field then shows the stored value.
        for (const FileCase &c : {FileCase{1.5, 1.5}, FileCase{QStringLiteral("large"), 0.0}, FileCase{-3.0, 0.0},
                                  FileCase{250.0, 250.0}}) {
            tab.minFileSizeField()->setObjectValue(c.typed);
            EXPECT_DOUBLE_EQ(standardDefaults().doubleForKey(kMCMinFileSizeKey), c.stored) << c.typed.toString().toStdString();
            EXPECT_DOUBLE_EQ(tab.minFileSizeField()->doubleValue(), c.stored);
        }
        // The unit popup stores its index, not its title.
        tab.minFileSizeUnitPopup()->setCurrentIndex(2);
        EXPECT_EQ(standardDefaults().integerForKey(kMCMinFileSizeUnitKey), 2);
    }
    // Values written straight to defaults, with the file size left at 250 by the first tab, must
    // appear in a tab made afterwards: 0.5 shows 2512+ pixels, and unit index 3 shows GB.
    standardDefaults().setDouble(0.5, kMCMinImageSizeKey);
    standardDefaults().setInteger(3, kMCMinFileSizeUnitKey);
    {
        MCPreferencesFilterTab tab;
        tab.view();
        EXPECT_DOUBLE_EQ(tab.minImageSizeSlider()->doubleValue(), 0.5);
        EXPECT_EQ(tab.minImageSizeLabel()->text(), "2512+ pixels");
        EXPECT_DOUBLE_EQ(tab.minFileSizeField()->doubleValue(), 250.0);
        EXPECT_EQ(tab.minFileSizeUnitPopup()->currentText(), "GB");
    }
    clear();
}

// The stored list follows the order of availableFileTypes rather than the order of clicks, and
// each type's isAvailable follows its check box.
TEST(MCPreferencesWindow, FilterStoresTheUncheckedTypesInRegistryOrder)
{
    const auto types = MCResourceManager::availableFileTypes();
    ASSERT_GE(types.size(), 3);
    MCPreferencesFilterTab tab;
    tab.view();
    tab.checkAllTypes();
    EXPECT_TRUE(storedUndesirable().isEmpty());

    MCFileTypeTableModel *model = tab.model();
    // Row 1's check state is in the icon column, while its name column shows the type's
    // description.
    const QModelIndex second = model->index(1, MCFileTypeTableModel::IconColumn);
    EXPECT_EQ(model->data(second, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->data(model->index(1, MCFileTypeTableModel::NameColumn), Qt::DisplayRole).toString(),
              types[1]->description());
    // Unchecking writes the identifier to the stored list and makes the type unavailable at once.
    ASSERT_TRUE(model->setData(second, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(storedUndesirable(), QStringList{types[1]->typeIdentifier()});
    EXPECT_FALSE(types[1]->isAvailable());
    ASSERT_TRUE(model->setData(second, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(storedUndesirable().isEmpty());
    // Checking it again leaves an empty list stored rather than removing the key.
    EXPECT_TRUE(standardDefaults().objectForKey(kMCUndesirableFileTypesKey).isValid());

    // Unchecking RAW leaves every other type as it was.
    ASSERT_TRUE(model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    // Row 0 was unchecked first, so the expected list holds it and every RAW type, in type order.
    tab.uncheckRAWImageTypes();
    QStringList expected;
    for (const auto &type : types) {
        const bool raw = MCResourceManager::isRAWImageType(type->typeIdentifier());
        if (type == types[0] || raw)
            expected << type->typeIdentifier();
        EXPECT_EQ(type->isAvailable(), !(type == types[0] || raw)) << type->typeIdentifier().toStdString();
    }
    EXPECT_EQ(storedUndesirable(), expected);
    tab.uncheckAllTypes();
    // Unchecking all stores one identifier per type.
    EXPECT_EQ(storedUndesirable().size(), types.size());
    tab.checkAllTypes();
    EXPECT_TRUE(storedUndesirable().isEmpty());
    // Removes the key so the shared store does not carry it into later tests.
    standardDefaults().removeObjectForKey(kMCUndesirableFileTypesKey);
}

// ---------------------------------------------------------------- grouping

namespace {

// Builds a private defaults store, a preset manager on it, and a grouping tab over that manager.
// Member order puts folder before defaults, and TearDown destroys the tab while host, which holds
// its view, still exists.
struct GroupingFixture : ::testing::Test {
    QString folder = testsupport::makeTemporaryFolder(QStringLiteral("grouping"));
    MCUserDefaults defaults{folder + QStringLiteral("/Preferences.plist")};
    std::unique_ptr<MCGroupRulePresetsManager> manager;
    std::unique_ptr<MCPreferencesGroupingTab> tab;
    QWidget host;

    void SetUp() override
    {
        defaults.registerDefaults(MCRegisteredDefaults::registeredDefaults());
        manager = std::make_unique<MCGroupRulePresetsManager>(defaults);
        tab = std::make_unique<MCPreferencesGroupingTab>(*manager);
        // Showing the view inside a sized host gives the table and buttons real geometry for
        // selection and clicks.
        tab->view()->setParent(&host);
        host.resize(560, 400);
        host.show();
    }
    void TearDown() override
    {
        tab.reset();
    }
    // Preset names in the manager's order, used to check the results of moves, adds and removals.
    QStringList names() const
    {
        QStringList list;
        for (const auto &preset : manager->allPresets())
            list << preset->name();
        return list;
    }
    // Replaces all presets with one per name, each with a single ruleGroupBy(1) rule, appended at
    // the end. reload then makes the tab's model pick up the new list.
    void setPresets(const QStringList &list)
    {
        while (manager->allPresets().size() > 0)
            manager->removePresetAtIndex(0);
        for (const QString &name : list)
            manager->insertPreset(std::make_shared<MCGroupRulePreset>(
                                      name, QList<std::shared_ptr<MCGroupRule>>{MCGroupRule::ruleGroupBy(1)}),
                                  quint64(manager->allPresets().size()));
        tab->model()->reload();
    }
};

} // namespace

// A name ending in a space and a number above 0 gets the next free number even when the name
// itself is free: Dates 2 becomes Dates 3, and My Trip 2019 becomes My Trip 2020. Otherwise a free
// name is kept, and a taken one gets " 2", " 3" and so on appended until it is free, as for Dates
// 0 and 2020.
TEST(MCPreferencesGroupingTab, UniqueNames)
{
    struct Case {
        const char *name;
        QSet<QString> existing;
        const char *expected;
    };
    const Case cases[] = {
        {"Dates", {}, "Dates"},
        {"Dates", {"Dates"}, "Dates 2"},
        {"Dates", {"Dates", "Dates 2"}, "Dates 3"},
        {"Dates 2", {}, "Dates 3"},
        {"Dates 2", {"Dates 2"}, "Dates 3"},
        {"Dates 2", {"Dates 2", "Dates 3"}, "Dates 4"},
        {"Dates 0", {"Dates 0"}, "Dates 0 2"},
        {"My Trip 2019", {}, "My Trip 2020"},
        {"2020", {}, "2020"},
        {"2020", {"2020"}, "2020 2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MCPreferencesGroupingTab::uniquePresetNameForName(c.name, c.existing), c.expected) << c.name;
}

// Dropping rows 0 and 1 at row 4 moves them, in their order, in front of E: A B C D E becomes C D
// A B E, and they stay selected at rows 2 and 3.
TEST_F(GroupingFixture, DraggingTwoPresetsBelowTheFourthKeepsThemTogetherAndSelected)
{
    setPresets({"A", "B", "C", "D", "E"});
    MCGroupingPresetsModel *model = tab->model();
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(0, 0), model->index(1, 0)}));
    // Drags carry row indexes in the private MCIndexesPboard format, which dropMimeData requires.
    ASSERT_TRUE(data->hasFormat("MCIndexesPboard"));
    EXPECT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, 4, 0, {}));
    EXPECT_EQ(names(), (QStringList{"C", "D", "A", "B", "E"}));
    const QModelIndexList selected = tab->presetsTableView()->selectionModel()->selectedRows();
    QList<int> rows;
    for (const QModelIndex &index : selected)
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QList<int>{2, 3}));

    // A drop onto a row lands above it; a drop without the private type is refused.
    std::unique_ptr<QMimeData> last(model->mimeData({model->index(4, 0)}));
    // A row of -1 with a parent index means a drop onto that row, so E is placed above row 0.
    EXPECT_TRUE(model->dropMimeData(last.get(), Qt::MoveAction, -1, -1, model->index(0, 0)));
    EXPECT_EQ(names(), (QStringList{"E", "C", "D", "A", "B"}));
    QMimeData foreign;
    foreign.setText("A");
    // Text-only data lacks the private format, so the drop is refused.
    EXPECT_FALSE(model->dropMimeData(&foreign, Qt::MoveAction, 0, 0, {}));
}

// removePreset asks only when a row is selected and removes only on the first button. With one
// preset left, Remove is disabled; adding a preset enables it again.
TEST_F(GroupingFixture, RemoveAsksAndIsDisabledWithOnePreset)
{
    setPresets({"A", "B"});
    QList<MCAlertRequest> asked;
    int answer = MCAlertSecondButtonReturn;
    MCScopedAlertResponder responder([&](const MCAlertRequest &request) {
        asked << request;
        return MCAlertAnswer{answer, false};
    });
    tab->removePreset(); // nothing selected: nothing asked
    EXPECT_TRUE(asked.isEmpty());
    tab->selectRow(0);
    tab->removePreset();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].messageText, "Are you sure you want to remove the preset?");
    EXPECT_EQ(asked[0].informativeText, "The preset will be removed from the list.");
    EXPECT_EQ(asked[0].buttonTitles, (QStringList{"Remove", "Cancel"}));
    EXPECT_EQ(names().size(), 2);
    answer = MCAlertFirstButtonReturn;
    tab->removePreset();
    EXPECT_EQ(names(), QStringList{"B"});
    EXPECT_FALSE(tab->removePresetButton()->isEnabled());

    // Adding one enables Remove again.
    tab->selectRow(0);
    // addPreset opens the editor with a default name. Accepting it with the default button adds
    // the preset after B.
    tab->addPreset();
    MCEditGroupingPresetDialog *editor = tab->openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameField()->text(), "My Grouping Preset");
    editor->defaultButtonClick();
    EXPECT_EQ(names(), (QStringList{"B", "My Grouping Preset"}));
    EXPECT_TRUE(tab->removePresetButton()->isEnabled());
}

// duplicatePreset names the copy through uniquePresetNameForName, so Dates 2 yields Dates 3. An
// empty name is refused with a critical alert and the editor stays open. The accepted copy is
// placed right after its original.
TEST_F(GroupingFixture, EditorNeedsANameAndEditsACopy)
{
    setPresets({"Dates 2", "Other"});
    tab->selectRow(0);
    tab->duplicatePreset();
    MCEditGroupingPresetDialog *editor = tab->openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameField()->text(), "Dates 3");

    QList<MCAlertRequest> asked;
    MCScopedAlertResponder responder([&](const MCAlertRequest &request) {
        asked << request;
        return MCAlertAnswer{MCAlertFirstButtonReturn, false};
    });
    editor->nameField()->clear();
    editor->defaultButtonClick();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].messageText, "A preset must have a name.");
    EXPECT_EQ(asked[0].informativeText, "Please enter a name.");
    EXPECT_EQ(asked[0].alertStyle, MCAlertStyleCritical);
    EXPECT_TRUE(editor->isShown());
    editor->nameField()->setText("Copy");
    editor->defaultButtonClick();
    EXPECT_EQ(names(), (QStringList{"Dates 2", "Copy", "Other"}));

    // Cancel leaves the stored preset untouched.
    tab->selectRow(0);
    // Editing works on a copy: the alternate button discards the changed name.
    tab->editPreset();
    editor = tab->openEditor();
    ASSERT_NE(editor, nullptr);
    editor->nameField()->setText("Changed");
    editor->alternateButtonClick();
    EXPECT_EQ(names().first(), "Dates 2");

    // Double-click makes a preset the current one.
    tab->selectRow(2);
    // Double-clicking makes the selected row, here 2, the manager's current preset.
    tab->doubleClickInPresetTableView();
    EXPECT_EQ(manager->currentPresetIndex(), 2u);
}

// Each extra rule row adds 29 to the rule table's height and grows the editor downward by the same
// amount, keeping its top edge. The minus button is off while only one row remains, so a preset
// keeps at least one rule.
TEST_F(GroupingFixture, RulesGrowTheEditorAndKeepOne)
{
    EXPECT_EQ(MCGroupRuleTableHeight(1), 31);
    EXPECT_EQ(MCGroupRuleTableHeight(2) - MCGroupRuleTableHeight(1), 29);
    setPresets({"A"});
    tab->selectRow(0);
    tab->editPreset();
    MCEditGroupingPresetDialog *editor = tab->openEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->rows().size(), 1);
    EXPECT_FALSE(editor->rows()[0]->minusButton()->isEnabled());
    const QRect before = editor->window()->geometry();
    editor->rows()[0]->plusButton()->click();
    ASSERT_EQ(editor->rows().size(), 2);
    const QRect after = editor->window()->geometry();
    EXPECT_EQ(after.height() - before.height(), 29);
    EXPECT_EQ(after.top(), before.top());
    EXPECT_TRUE(editor->rows()[0]->minusButton()->isEnabled());

    // Capture date shows the time range and starts at its first value; another type hides it.
    MCGroupRuleTableCellView *row = editor->rows()[1];
    // A nonzero time range is set first, so the reset to 0 on a type change can be seen.
    row->groupRule()->setTimeRange(2);
    row->typePopup()->setCurrentIndex(row->typePopup()->findData(3));
    row->changeRuleType();
    EXPECT_EQ(row->groupRule()->groupBy(), 3u);
    EXPECT_EQ(row->groupRule()->timeRange(), 0u);
    EXPECT_FALSE(row->timeRangePopup()->isHidden());
    row->typePopup()->setCurrentIndex(row->typePopup()->findData(201));
    row->changeRuleType();
    EXPECT_EQ(row->groupRule()->groupBy(), 201u);
    EXPECT_TRUE(row->timeRangePopup()->isHidden());

    // Removing the second row shrinks the editor back to its first height, and the saved preset
    // then has one rule.
    editor->rows()[1]->minusButton()->click();
    EXPECT_EQ(editor->rows().size(), 1);
    EXPECT_EQ(editor->window()->geometry().height(), before.height());
    editor->defaultButtonClick();
    EXPECT_EQ(manager->allPresets().first()->rules().size(), 1);
}

// For each listed code, typeTagForRule returns the rule's groupBy code as the tag; for 7 it
// returns -1. updateRule ignores the unknown tag 999, and on a known tag it sets groupBy and
// resets the time range to 0.
TEST(MCGroupRuleTableCellView, TagsAndRules)
{
    for (quint64 code : {1u, 2u, 3u, 100u, 101u, 102u, 200u, 201u, 202u})
        EXPECT_EQ(MCGroupRuleTableCellView::typeTagForRule(MCGroupRule(code, 0)), qint64(code));
    EXPECT_EQ(MCGroupRuleTableCellView::typeTagForRule(MCGroupRule(7, 0)), -1);
    MCGroupRule rule(1, 3);
    MCGroupRuleTableCellView::updateRule(rule, 999);
    EXPECT_EQ(rule.groupBy(), 1u);
    MCGroupRuleTableCellView::updateRule(rule, 3);
    EXPECT_EQ(rule.groupBy(), 3u);
    EXPECT_EQ(rule.timeRange(), 0u);
}
