#pragma once

// What the three watermark editors (text, picture, rectangle) share: the head group of the
// watermark's own controls and, below it, groups that fold away behind a disclosure button
// (position, outline, shadow, tile, stroke, rounded, opacity), whose folded state the stage
// keeps; one function lays out the stack and gives the panel's height; and the rows the groups
// are made of (a number with its unit switch, an angle with its knob, a colour).
#include "app/panels/MCStageViewController.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class MCDarkColorWell;
class MCPositionControl;
class MCDarkDisclosureButtonCell;
class MCRotationControl;
class MCStagePanelForm;
class MCStepperTextField;
class QComboBox;
class QLabel;

// ---- the stack of groups

// One folding group as the layout sees it.
struct MCDisclosureGroupState
{
    bool collapsed = false;
    double containerHeight = 0.0; // the controls' height when open
};

// Where the groups go, y down from the panel's top: the head group 6 below the top, then each
// folding group directly under the previous one. A folded group is 23 high; an open one is its
// controls' height plus its title row, 21 for the first folding group and 23 for the others.
struct MCDisclosureStackLayout
{
    double headTop = 6.0;
    QList<double> groupTops;
    QList<double> groupHeights;
    // The panel's height: (head + 4 + 21) + each group's part (2 folded, its controls' height
    // open) + 23 for each group after the first; a missing head counts 25 in all.
    double preferredHeight = 0.0;
};
MCDisclosureStackLayout MCDisclosureStackLayoutFor(std::optional<double> headHeight,
                                                   const QList<MCDisclosureGroupState> &groups);

// A folding group: a disclosure button with the group's title and, under it, the container of
// its controls (a form of rows). The button is on while the group is open.
class MCDisclosureGroupView : public QWidget
{
    Q_OBJECT
public:
    MCDisclosureGroupView(const QString &title, QWidget *parent = nullptr);

    MCDarkDisclosureButtonCell *disclosureButton() const { return m_button; }
    QWidget *containerView() const { return m_container; }
    QLabel *titleLabel() const { return m_title; }
    // The height the container's rows ask for.
    double containerHeight() const;
    // Open or folded, with the title row `titleHeight` high.
    void setCollapsed(bool collapsed, double titleHeight);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MCDarkDisclosureButtonCell *m_button;
    QLabel *m_title;
    QWidget *m_container;
    double m_titleHeight = 23.0;
};

// The head group and the folding groups of one watermark panel, with the stage keys that keep
// their folded state. The panel's view holds no layout of its own: place() puts the groups
// where MCDisclosureStackLayoutFor() says, and preferredHeight() answers the same layout's
// height, so the row and the stack never disagree.
class MCDisclosureStack
{
public:
    MCDisclosureStack(QWidget *view, MCStagePanelBinder &binder);

    // The head group: a form of rows at the top.
    MCStagePanelForm &head();
    // A folding group whose folded state is the stage's flag `collapsedKey`; its rows go into
    // the answered form.
    MCStagePanelForm &addGroup(const QString &title, const QString &collapsedKey, const QString &objectName);

    QWidget *headView() const { return m_head; }
    MCDisclosureGroupView *group(qsizetype index) const { return m_groups.value(index).view; }
    qsizetype groupCount() const { return m_groups.size(); }

    MCDisclosureStackLayout layout() const;
    double preferredHeight() const { return layout().preferredHeight; }
    // Places the groups (and shows or hides their controls) for the stage's folded states.
    void place();

private:
    struct Group
    {
        MCDisclosureGroupView *view = nullptr;
        QString collapsedKey;
        std::shared_ptr<MCStagePanelForm> form;
    };
    bool isCollapsed(const Group &group) const;

    QWidget *m_view;
    MCStagePanelBinder &m_binder;
    QWidget *m_head = nullptr;
    std::shared_ptr<MCStagePanelForm> m_headForm;
    QList<Group> m_groups;
};

// ---- rows

// A unit or sign beside a field ("%", "pt", "°") in the labels' colour and size.
QLabel *MCNewUnitLabel(const QString &text, QWidget *parent);

// A stepper field of a fixed width, named for the keyboard and the screen reader.
MCStepperTextField *MCNewNumberField(QWidget *parent, const QString &accessibleName);

// A number whose unit the stage switches (pixels or percent, a fixed size or a share of a
// side): the field, bound to `key` or, while `switchKey` is on, to `keyWhenOn` (shown with one
// fraction digit), and a pop-up choosing the unit from `units` (title, switch value). The
// pop-up is left out when `units` is empty (another control switches the unit).
struct MCUnitNumberRow
{
    MCStepperTextField *field = nullptr;
    QComboBox *unitPopup = nullptr;
};
MCUnitNumberRow MCAddUnitNumberRow(MCStagePanelForm &form, const QString &label, const QString &key,
                                   const QString &switchKey, const QString &keyWhenOn,
                                   const QList<std::pair<QString, QVariant>> &units, const QString &objectName);

// An angle: a knob and a stepper field whose value wraps round, both bound to `key`.
struct MCAngleRow
{
    MCRotationControl *knob = nullptr;
    MCStepperTextField *field = nullptr;
};
MCAngleRow MCAddAngleRow(MCStagePanelForm &form, const QString &label, const QString &key, const QString &objectName);

// A colour well bound to `key`.
MCDarkColorWell *MCAddColorRow(MCStagePanelForm &form, const QString &label, const QString &key,
                               const QString &objectName);

// The opacity: a slider and a field showing the stage's fraction as a percentage.
void MCAddOpacityRow(MCStagePanelForm &form, const QString &key);

// ---- the groups the editors share

// The keys of a watermark's placement.
struct MCWatermarkPositionKeys
{
    QString positionMask;
    QString offsetXInPixels, offsetXCalculatesInPercent, offsetXInPercent;
    QString offsetYInPixels, offsetYCalculatesInPercent, offsetYInPercent;
    QString rotation;
    QString objectPrefix;   // names the offset fields "<prefix>OffsetXTextField" …
    QString rotationName;   // names the knob "<name>Control" and its field "<name>TextField"
};
// The position group: the anchor, the two offsets with their units and the rotation.
struct MCWatermarkPositionGroup
{
    MCPositionControl *positionControl = nullptr;
    MCAngleRow rotation;
};
MCWatermarkPositionGroup MCAddPositionGroup(MCDisclosureStack &stack, const MCWatermarkPositionKeys &keys,
                                            const QString &collapsedKey);
// The shadow group of the text and picture watermarks (colour, distance, blur, angle; the
// angle's knob only while the shadow is on); answers its angle row.
MCAngleRow MCAddShadowGroup(MCDisclosureStack &stack);
// The tile group of the text and picture watermarks: the switch and the spaces between tiles.
void MCAddTileGroup(MCDisclosureStack &stack);
// The opacity group.
void MCAddOpacityGroup(MCDisclosureStack &stack, const QString &opacityKey, const QString &collapsedKey);

// A number field (and slider) with the stage's limits and step; `objectName` names the field.
MCStepperTextField *MCAddNumberFieldRow(MCStagePanelForm &form, const QString &label, const QString &key,
                                        const QString &objectName, bool withSlider);
