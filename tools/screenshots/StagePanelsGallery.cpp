// The stage panels of the registries in their stage table cells: every slider panel and every
// interface-only panel, each collapsed and expanded, in both appearance kinds; and the cells'
// own states (last row, a stage that cannot be reset, an inactive stage, an edit-metadata row).
#include "tools/screenshots/ScreenshotImages.h"
#include "app/metadata/MCEditMetadataStage.h"
#include "app/panels/MCStagePanels.h"
#include "app/panels/MCStageTableCellView.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCControlSupport.h"
#include "platform/core/MCUserDefaults.h"
#include "tools/screenshots/ScreenshotRegistry.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Every cell is this many pixels wide; only the height comes from the panel.
constexpr int kCellWidth = 340;

using StageSetup = std::function<void(MCConvertStage &)>;

// A conversion row: a fresh stage of `stageID` (set up by `setup`), its panel from the registry,
// in a cell sized as the screen sizes it.
QWidget *convertRow(QWidget *page, qint64 stageID, bool expanded, bool lastRow = false, bool active = true,
                    const StageSetup &setup = {})
{
    // Each call makes its own stage, so a collapsed row and an expanded row of the same ID never
    // share parameters or state. An unknown ID gives no stage, and the caller then gets nullptr.
    MCConvertStageRef stage = MCConvertStage::convertStageWithID(stageID);
    if (!stage)
        return nullptr;
    // The setup runs before the panel is made, so the panel is built from the parameters it sets.
    if (setup)
        setup(*stage);
    stage->setExpanded(expanded);
    stage->setActive(active);
    auto *cell = new MCConvertStageTableCellView(page);
    // The panel may be null; the checks below and the height query are passed that same pointer.
    std::unique_ptr<MCConvertStageViewController> panel = MCConvertStageViewController::viewControllerForStage(stage);
    cell->setObjectValue(stage);
    cell->setStageViewController(panel.get());
    cell->setLastRow(lastRow);
    // The cell is fixed to the height its panel asks for; the int conversion drops any fraction.
    cell->setFixedSize(kCellWidth,
                       int(MCConvertStageTableCellView::preferredHeightForStageViewController(panel.get())));
    // The unique_ptr gives up ownership to the page as Qt parent, so the panel is deleted with the
    // page and not when this function returns.
    if (panel)
        panel.release()->setParent(page); // lives as long as the page
    return cell;
}

// Built like convertRow, but the stage is left as it comes: no expanded, active or setup step.
QWidget *editMetadataRow(QWidget *page, qint64 stageID, bool lastRow = false)
{
    MCEditMetadataStageRef stage = MCEditMetadataStage::editMetadataStageWithID(stageID);
    if (!stage)
        return nullptr;
    auto *cell = new MCEditMetadataStageTableCellView(page);
    std::unique_ptr<MCEditMetadataStageViewController> panel =
        MCEditMetadataStageViewController::viewControllerForStage(stage);
    cell->setObjectValue(stage);
    cell->setStageViewController(panel.get());
    cell->setLastRow(lastRow);
    cell->setFixedSize(kCellWidth,
                       int(MCEditMetadataStageTableCellView::preferredHeightForStageViewController(panel.get())));
    if (panel)
        panel.release()->setParent(page);
    return cell;
}

// A page of rows in `columns` columns on the window background; each entry makes one block
// (a caption and its rows).
QWidget *page(int columns, const std::vector<std::function<void(QWidget *, QVBoxLayout *)>> &blocks)
{
    // Called before any block runs, so registration comes ahead of every viewControllerForStage
    // lookup in this page.
    MCRegisterStagePanels();
    auto *page = new QWidget;
    // The window colour is filled in, so the gaps between cells show the dark background and not
    // the platform's default.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, MCColorQuillon::colorWithBrightness(0.15));
    page->setPalette(palette);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    int index = 0;
    for (const auto &block : blocks) {
        auto *column = new QVBoxLayout;
        // With no spacing, the rows of one block sit flush like rows of one table.
        column->setSpacing(0);
        // Widgets the block creates are parented to the page, which owns them from then on.
        block(page, column);
        // Blocks fill the grid row by row: with 4 columns, block 5 goes to row 1, column 1, and 16
        // blocks make 4 full rows.
        grid->addLayout(column, index / columns, index % columns, Qt::AlignTop);
        ++index;
    }
    return page;
}

// A panel collapsed, then expanded (the last row of its little table).
std::function<void(QWidget *, QVBoxLayout *)> convertBlock(qint64 stageID)
{
    // The ID is captured by value because the closure runs later, when the page is built.
    return [stageID](QWidget *page, QVBoxLayout *column) {
        const MCConvertStageClass *stageClass = MCConvertStage::stageClass(stageID);
        // The caption is the class's English name followed by the ID in parentheses.
        column->addWidget(galleryCaption(QStringLiteral("%1 (%2)").arg(QLatin1String(stageClass->englishName)).arg(stageID), page));
        // Collapsed first, then expanded as the last row, the way two neighbouring rows look in a
        // table.
        column->addWidget(convertRow(page, stageID, false));
        column->addWidget(convertRow(page, stageID, true, true));
    };
}

// One expanded panel in a state of its own; with `focused`, the control of that name has the
// keyboard focus.
std::function<void(QWidget *, QVBoxLayout *)> convertStateBlock(qint64 stageID, const QString &state,
                                                                const StageSetup &setup, const QString &focused = {})
{
    // Everything is captured by value: the closure outlives the references it was given.
    return [stageID, state, setup, focused](QWidget *page, QVBoxLayout *column) {
        const MCConvertStageClass *stageClass = MCConvertStage::stageClass(stageID);
        column->addWidget(galleryCaption(
            QStringLiteral("%1 (%2), %3").arg(QLatin1String(stageClass->englishName)).arg(stageID).arg(state), page));
        // Expanded, last row and active, with the caller's setup applied to its fresh stage.
        QWidget *row = convertRow(page, stageID, true, true, true, setup);
        column->addWidget(row);
        if (focused.isEmpty())
            return;
        // Once the page is on screen.
        QTimer::singleShot(0, row, [row, focused] {
            // The window is activated first so the focus lands in an active window. A control name
            // that matches no child leaves the focus unchanged.
            row->window()->activateWindow();
            if (auto *control = row->findChild<QWidget *>(focused))
                control->setFocus(Qt::TabFocusReason);
        });
    };
}

// One row only, marked as the last row, captioned with the metadata stage's name and ID.
std::function<void(QWidget *, QVBoxLayout *)> editBlock(qint64 stageID)
{
    return [stageID](QWidget *page, QVBoxLayout *column) {
        column->addWidget(
            galleryCaption(QStringLiteral("%1 (edit %2)").arg(MCEditMetadataStage::stageNameForID(stageID)).arg(stageID), page));
        column->addWidget(editMetadataRow(page, stageID, true));
    };
}

// Adds two states per screen, named kind0 and kind1. Both settings are applied inside the builder,
// at build time, so each state's widgets are created under its own appearance kind.
void registerPage(const QString &screen, const std::function<QWidget *()> &build)
{
    for (int kind : {0, 1}) {
        screenshotStates().push_back({screen, QStringLiteral("kind%1").arg(kind), [kind, build]() -> QWidget * {
                                          MCMouseOverTracking::setAssumesActiveWindow(true);
                                          MCUserDefaults::standardUserDefaults().setInteger(kind, kMCAperanceKindKey);
                                          return build();
                                      }});
    }
}

// The lambda runs while this file's statics are initialised, so these states are added with no
// explicit call.
const bool registered = [] {
    registerPage(QStringLiteral("stage-panels-sliders"), [] {
        std::vector<std::function<void(QWidget *, QVBoxLayout *)>> blocks;
        // Sixteen blocks in four columns make four full rows.
        for (qint64 id : {0, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 27, 38, 39, 201})
            blocks.push_back(convertBlock(id));
        return page(4, blocks);
    });
    registerPage(QStringLiteral("stage-panels-interface"), [] {
        std::vector<std::function<void(QWidget *, QVBoxLayout *)>> blocks;
        // Eight conversion blocks come first. The seven edit blocks follow from index 8, so they
        // start at row 2, column 0.
        for (qint64 id : {3, 22, 29, 30, 31, 33, 40, 402})
            blocks.push_back(convertBlock(id));
        for (qint64 id : {0, 1, 4, 5, 8, 9, 1000})
            blocks.push_back(editBlock(id));
        return page(4, blocks);
    });
    registerPage(QStringLiteral("stage-panels-geometry"), [] {
        std::vector<std::function<void(QWidget *, QVBoxLayout *)>> blocks;
        for (qint64 id : {6, 36, 5, 1, 101, 7})
            blocks.push_back(convertBlock(id));
        // The same stage ID appears both plain and in named states; each block builds its own
        // stage, so the setups never affect one another.
        blocks.push_back(convertStateBlock(6, QStringLiteral("percent"), [](MCConvertStage &stage) {
            stage.setParameterValue(QStringLiteral("trimsInPercent"), true);
            stage.setParameterValue(QStringLiteral("trimLeftInPercent"), 2.5);
        }));
        blocks.push_back(convertStateBlock(5, QStringLiteral("width and height"), [](MCConvertStage &stage) {
            stage.setParameterValue(QStringLiteral("scaleMode"), quint64(5));
        }));
        blocks.push_back(convertStateBlock(5, QStringLiteral("megapixels"), [](MCConvertStage &stage) {
            stage.setParameterValue(QStringLiteral("scaleMode"), quint64(3));
        }));
        // The position control gets the keyboard focus once the page is shown.
        blocks.push_back(convertStateBlock(101, QStringLiteral("cut the overflow, anchor bottom right, focused"),
                                           [](MCConvertStage &stage) {
                                               stage.setParameterValue(QStringLiteral("scaleToSizeBehavior"), quint64(1));
                                               stage.setParameterValue(QStringLiteral("anchor"), quint64(10));
                                           },
                                           QStringLiteral("positionControl")));
        return page(4, blocks);
    });
    registerPage(QStringLiteral("stage-panels-colour"), [] {
        std::vector<std::function<void(QWidget *, QVBoxLayout *)>> blocks;
        for (qint64 id : {8, 34, 35, 24, 25})
            blocks.push_back(convertBlock(id));
        blocks.push_back(convertStateBlock(8, QStringLiteral("CMYK output"), [](MCConvertStage &stage) {
            stage.setTargetColorModel(2);
        }));
        // Stage 2 is shown twice with different point lists; the second also switches the current
        // channel and puts the focus on the curves view.
        blocks.push_back(convertStateBlock(2, QStringLiteral("master curve"), [](MCConvertStage &stage) {
            stage.setParameterValue(QStringLiteral("pointsA"),
                                    QVariant::fromValue(QList<QPointF>{{0, 0}, {70, 50}, {180, 210}, {255, 255}}));
        }));
        blocks.push_back(convertStateBlock(2, QStringLiteral("red channel"), [](MCConvertStage &stage) {
            stage.setParameterValue(QStringLiteral("pointsR"),
                                    QVariant::fromValue(QList<QPointF>{{0, 20}, {128, 160}, {255, 240}}));
            stage.setParameterValue(QStringLiteral("currentChannel"), quint64(1));
        }, QStringLiteral("curvesView")));
        return page(4, blocks);
    });
    registerPage(QStringLiteral("stage-panels-dates"), [] {
        // Shift, set capture date and rating, in both tables.
        std::vector<std::function<void(QWidget *, QVBoxLayout *)>> blocks;
        // Six blocks in two columns: conversion blocks take indices 0 to 2, so the first edit
        // block shares row 1 with the last conversion block.
        for (qint64 id : {28, 26, 32})
            blocks.push_back(convertBlock(id));
        for (qint64 id : {3, 2, 6})
            blocks.push_back(editBlock(id));
        return page(2, blocks);
    });
    registerPage(QStringLiteral("stage-cells"), [] {
        // Two blocks in two columns sit side by side on one row.
        return page(2, {[](QWidget *page, QVBoxLayout *column) {
                            // A little conversion table: collapsed, inactive, not resettable, last.
                            column->addWidget(galleryCaption(QStringLiteral("Convert table"), page));
                            column->addWidget(convertRow(page, 12, false));
                            // The only row built inactive: the fifth argument is false.
                            column->addWidget(convertRow(page, 18, false, false, false));
                            column->addWidget(convertRow(page, 30, true));
                            column->addWidget(convertRow(page, 9, true, true));
                        },
                        [](QWidget *page, QVBoxLayout *column) {
                            column->addWidget(galleryCaption(QStringLiteral("Edit Metadata table"), page));
                            column->addWidget(editMetadataRow(page, 5));
                            // The last row of its table, so it gets the last-row appearance.
                            column->addWidget(editMetadataRow(page, 1000, true));
                        }});
    });
    // The value only gives the initialiser something to return.
    return true;
}();

} // namespace
