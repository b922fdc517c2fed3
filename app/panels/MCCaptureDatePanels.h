#pragma once

// The capture-date and rating panels, each twice: once in the conversion registry and once in
// the edit-metadata registry, alike but for their base, stage class and stage ID.
//
// - Shift capture date (28 and 3): six stepper fields, years to seconds, each bound to its unit
//   through the binder (limits -1000..1000 and step 1 from the stage's declaration; a held
//   arrow is one undo step; a typed value out of the limits is refused; an emptied field
//   becomes 0 by the stage's own rule), and the stage's "use the creation date" switch.
// - Set capture date (26 and 2): a button showing the stage's date; it drops down a menu whose
//   only item is a calendar set to the stage's current date, 4 points below the button's lower
//   left corner. Picking a day closes the menu and gives the stage that day at the stage's own
//   time of day; picking the day it already has records nothing. The calendar offers the days
//   an EXIF date can hold, and a date typed into it is no pick: the date stays as it was.
// - Rating (32 and 6): a row of five stars showing the stage's rating. A press-and-drag over
//   the stars sets the stage once, at the release (one undo step); any change of the stage
//   (undo, a preset) redraws the stars.
#include "app/metadata/MCEditMetadataStages.h"
#include "app/panels/MCStageViewController.h"
#include "app/stages/MCConvertCaptureDate.h"
#include "app/stages/MCConvertOwnerInfo.h"
#include "app/uikit/MCButtonCell.h"
#include "app/uikit/MCRatingMatrix.h"

#include <QPointer>

class MCStepperTextField;
class QCalendarWidget;
class QMenu;


// ---------------------------------------------------------------- shift capture date

// The six unit fields of a shift panel, in order years .. seconds.
struct MCShiftCaptureDateFields
{
    MCStepperTextField *years = nullptr;
    MCStepperTextField *months = nullptr;
    MCStepperTextField *days = nullptr;
    MCStepperTextField *hours = nullptr;
    MCStepperTextField *minutes = nullptr;
    MCStepperTextField *seconds = nullptr;

    // Builds the fields and the switch into the form; the fields are named "yearsTextField" ..
    // "secondsTextField".
    void build(MCStagePanelForm &form);
};

class MCConvertStageShiftCaptureDateViewController : public MCConvertStagePanel<MCConvertShiftCaptureDate>
{
    Q_OBJECT
public:
    using MCConvertStagePanel::MCConvertStagePanel;
    MCStepperTextField *yearsTextField() { return (view(), m_fields.years); }
    MCStepperTextField *daysTextField() { return (view(), m_fields.days); }

protected:
    void buildView(MCStagePanelForm &form) override { m_fields.build(form); }

private:
    MCShiftCaptureDateFields m_fields;
};

class MCEditMetadataStageShiftCaptureDateViewController : public MCEditMetadataStagePanel<MCEditMetadataShiftCaptureDate>
{
    Q_OBJECT
public:
    using MCEditMetadataStagePanel::MCEditMetadataStagePanel;
    MCStepperTextField *yearsTextField() { return (view(), m_fields.years); }
    MCStepperTextField *daysTextField() { return (view(), m_fields.days); }

protected:
    void buildView(MCStagePanelForm &form) override { m_fields.build(form); }

private:
    MCShiftCaptureDateFields m_fields;
};

// ---------------------------------------------------------------- set capture date

// The button, its menu and the calendar of a set-capture-date panel, working on the "date" of
// the binder's stage.
class MCCaptureDatePicker : public QObject
{
    Q_OBJECT
public:
    explicit MCCaptureDatePicker(MCStagePanelBinder &binder);
    ~MCCaptureDatePicker() override;

    // Adds the button to the form and builds the menu (the button owns it).
    void build(MCStagePanelForm &form);

    MCDarkButtonCell *pickerButton() const { return m_button; }
    QMenu *pickerMenu() const;
    QCalendarWidget *datePicker() const { return m_datePicker; }

    // Where the menu opens, in global coordinates: 4 points below the button's lower left
    // corner, wherever the button was clicked.
    static QPoint menuPosition(const QWidget *button);
    // The first and last day the calendar offers and the stage takes from it: the days an EXIF
    // date can hold.
    static QDate earliestDay();
    static QDate latestDay();
    // The stage's date moved to `day`, keeping its time of day.
    static QDateTime dateOnDay(const QDateTime &date, const QDate &day);

    // The button's action: the calendar takes the stage's current date (it may have changed by
    // undo since the last opening) and the menu opens.
    void showDatePickup();
    // A day was picked: the menu closes; the stage takes the day unless it already has it, or
    // it is none the calendar offers.
    void datePickerChanged(const QDate &day);

protected:
    // Return that reaches the menu (no day took it: the year was typed, a month chosen) picks
    // the selected day on the page the calendar shows.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDateTime stageDate() const;

    MCStagePanelBinder &m_binder;
    QPointer<MCDarkButtonCell> m_button;
    QPointer<QCalendarWidget> m_datePicker; // owned by the menu
};

class MCConvertStageSetCaptureDateViewController : public MCConvertStagePanel<MCConvertSetCaptureDate>
{
    Q_OBJECT
public:
    explicit MCConvertStageSetCaptureDateViewController(std::shared_ptr<MCConvertSetCaptureDate> stage);
    MCCaptureDatePicker &picker() { return (view(), m_picker); }

protected:
    void buildView(MCStagePanelForm &form) override { m_picker.build(form); }

private:
    MCCaptureDatePicker m_picker;
};

class MCEditMetadataStageSetCaptureDateViewController : public MCEditMetadataStagePanel<MCEditMetadataSetCaptureDate>
{
    Q_OBJECT
public:
    explicit MCEditMetadataStageSetCaptureDateViewController(std::shared_ptr<MCEditMetadataSetCaptureDate> stage);
    MCCaptureDatePicker &picker() { return (view(), m_picker); }

protected:
    void buildView(MCStagePanelForm &form) override { m_picker.build(form); }

private:
    MCCaptureDatePicker m_picker;
};

// ---------------------------------------------------------------- rating

// Adds the five stars to the form: they show the stage's "rating" and, at the end of each
// press or key, hand it their own.
MCRatingMatrix *MCBuildRatingRow(MCStagePanelForm &form);

class MCConvertStageSetRatingViewController : public MCConvertStagePanel<MCConvertSetRating>
{
    Q_OBJECT
public:
    using MCConvertStagePanel::MCConvertStagePanel;
    MCRatingMatrix *ratingMatrix() { return (view(), m_ratingMatrix.data()); }

protected:
    void buildView(MCStagePanelForm &form) override { m_ratingMatrix = MCBuildRatingRow(form); }

private:
    QPointer<MCRatingMatrix> m_ratingMatrix;
};

class MCEditMetadataStageSetRatingViewController : public MCEditMetadataStagePanel<MCEditMetadataSetRating>
{
    Q_OBJECT
public:
    using MCEditMetadataStagePanel::MCEditMetadataStagePanel;
    MCRatingMatrix *ratingMatrix() { return (view(), m_ratingMatrix.data()); }

protected:
    void buildView(MCStagePanelForm &form) override { m_ratingMatrix = MCBuildRatingRow(form); }

private:
    QPointer<MCRatingMatrix> m_ratingMatrix;
};
