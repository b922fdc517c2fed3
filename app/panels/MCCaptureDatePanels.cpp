#include "app/panels/MCCaptureDatePanels.h"

#include "app/panels/MCStagePanelForm.h"
#include "app/uikit/MCButtonCell.h"
#include "app/uikit/MCColorQuillon.h"
#include "app/uikit/MCRatingMatrix.h"
#include "app/uikit/MCStepperTextField.h"
#include "halvard/system/MCDateExtensions.h"
#include "platform/core/MCValueTransformer.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QWidgetAction>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MCCaptureDatePanels", text); }

// The date as the button shows it: the day and time in the user's own short style.
class MCCaptureDateTitleTransformer : public MCValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override
    {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
    }
};

} // namespace

// ---------------------------------------------------------------- shift capture date

void MCShiftCaptureDateFields::build(MCStagePanelForm &form)
{
    // Two columns of three units across the panel: the date on the left, the time of day on
    // the right.
    auto *grid = new QWidget(form.view());
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(MCStagePanelForm::kRowSpacing);
    const struct
    {
        MCStepperTextField **field;
        QString title;
        const QString &key;
    } units[] = {
        {&years, tr("Years"), MCConvertShiftCaptureDate::kYearsKey},
        {&months, tr("Months"), MCConvertShiftCaptureDate::kMonthsKey},
        {&days, tr("Days"), MCConvertShiftCaptureDate::kDaysKey},
        {&hours, tr("Hours"), MCConvertShiftCaptureDate::kHoursKey},
        {&minutes, tr("Minutes"), MCConvertShiftCaptureDate::kMinutesKey},
        {&seconds, tr("Seconds"), MCConvertShiftCaptureDate::kSecondsKey},
    };
    QWidget *previous = nullptr;
    for (int i = 0; i < 6; ++i) {
        auto *field = new MCStepperTextField(grid);
        field->setObjectName(units[i].key + QStringLiteral("TextField"));
        field->setAccessibleName(units[i].title);
        field->setFont(MCControlFont(MCControlSize::Small));
        field->setFixedSize(MCStagePanelForm::kFieldWidth, MCStagePanelForm::kRowHeight);
        // Limits -1000..1000, step 1 and no fraction digits, all from the declaration.
        form.binder().bindNumberField(field, units[i].key);
        auto *label = new QLabel(units[i].title, grid);
        label->setFont(MCControlFont(MCControlSize::Small));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, MCColorQuillon::colorWithWhite(0.85));
        label->setPalette(palette);
        label->setBuddy(field);
        const int row = i % 3, column = i / 3 * 2;
        layout->addWidget(label, row, column);
        layout->addWidget(field, row, column + 1);
        if (previous)
            QWidget::setTabOrder(previous, field);
        previous = field;
        *units[i].field = field;
    }
    layout->setColumnMinimumWidth(0, MCStagePanelForm::kLabelWidth);
    layout->setColumnStretch(2, 1);
    layout->setColumnMinimumWidth(2, 60);
    layout->setColumnStretch(4, 1);
    form.addFullWidthRow(grid, years, seconds);
    form.addCheckBox(tr("Use creation date if missing"),
                     MCConvertShiftCaptureDate::kUsesCreatedDateIfMissingKey);
}

// ---------------------------------------------------------------- set capture date

MCCaptureDatePicker::MCCaptureDatePicker(MCStagePanelBinder &binder)
    : m_binder(binder)
{
}

MCCaptureDatePicker::~MCCaptureDatePicker() = default;

void MCCaptureDatePicker::build(MCStagePanelForm &form)
{
    m_button = new MCDarkButtonCell(QString(), form.view());
    m_button->setControlSize(MCControlSize::Small);
    m_button->setObjectName(QStringLiteral("pickerButton"));
    m_button->setAccessibleName(tr("Capture date"));
    m_button->setFont(MCControlFont(MCControlSize::Small));
    m_button->setFocusPolicy(Qt::StrongFocus);
    form.binder().bind(m_button, "text", MCConvertSetCaptureDate::kDateKey,
                       {.transformer = std::make_shared<MCCaptureDateTitleTransformer>(), .readOnly = true});
    QObject::connect(m_button, &QAbstractButton::clicked, this, [this] { showDatePickup(); });
    form.addRow(tr("Capture date"), m_button, false);

    // The menu: one item showing the calendar, days only, no time of day.
    auto *menu = new QMenu(m_button);
    menu->setObjectName(QStringLiteral("pickerMenu"));
    menu->setTitle(MCDateExtensions::exifString(stageDate()));
    auto *container = new QWidget(menu);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(4, 0, 4, 0);
    m_datePicker = new QCalendarWidget(container);
    m_datePicker->setObjectName(QStringLiteral("datePicker"));
    m_datePicker->setAccessibleName(tr("Capture date"));
    m_datePicker->setGridVisible(false);
    m_datePicker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The days a capture date can be: an EXIF date has a four-digit year from 1. The year
    // typed over the year shown keeps to them.
    m_datePicker->setDateRange(earliestDay(), latestDay());
    // The calendar's own typing of a whole date is off: it makes no date of some it is given
    // (a month typed from "0"), which it then picks as its earliest day. A typed key leaves the
    // date as it was.
    m_datePicker->setDateEditEnabled(false);
    m_datePicker->setSelectedDate(stageDate().date());
    layout->addWidget(m_datePicker);
    container->adjustSize();
    auto *item = new QWidgetAction(menu);
    item->setDefaultWidget(container);
    menu->addAction(item);
    // A click on a day, or Return on the day the arrow keys moved to, picks it; moving with
    // the arrow keys alone keeps the menu open.
    QObject::connect(m_datePicker, &QCalendarWidget::clicked, this, &MCCaptureDatePicker::datePickerChanged);
    QObject::connect(m_datePicker, &QCalendarWidget::activated, this, &MCCaptureDatePicker::datePickerChanged);
    QObject::connect(menu, &QMenu::aboutToShow, m_datePicker, [picker = m_datePicker] { picker->setFocus(); });
    // Return after typing a year would otherwise only close the menu.
    menu->installEventFilter(this);
}

bool MCCaptureDatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == pickerMenu() && m_datePicker) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The year editor has finished by now; the selected day moves to the page shown.
            QDate day = m_datePicker->selectedDate();
            const QDate page(m_datePicker->yearShown(), m_datePicker->monthShown(), 1);
            if (day.isValid() && page.isValid() && (day.year() != page.year() || day.month() != page.month()))
                day = QDate(page.year(), page.month(), qMin(day.day(), page.daysInMonth()));
            datePickerChanged(day);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QMenu *MCCaptureDatePicker::pickerMenu() const
{
    return m_button ? m_button->findChild<QMenu *>(QStringLiteral("pickerMenu"), Qt::FindDirectChildrenOnly)
                    : nullptr;
}

QPoint MCCaptureDatePicker::menuPosition(const QWidget *button)
{
    return button ? button->mapToGlobal(QPoint(0, button->height() + 4)) : QPoint();
}

QDate MCCaptureDatePicker::earliestDay() { return QDate(1, 1, 1); }

QDate MCCaptureDatePicker::latestDay() { return QDate(9999, 12, 31); }

QDateTime MCCaptureDatePicker::dateOnDay(const QDateTime &date, const QDate &day)
{
    if (!date.isValid())
        return QDateTime(day, QTime(0, 0));
    QDateTime moved = date;
    moved.setDate(day);
    return moved;
}

QDateTime MCCaptureDatePicker::stageDate() const
{
    return m_binder.stage() ? m_binder.stage()->valueForKey(MCConvertSetCaptureDate::kDateKey).toDateTime()
                            : QDateTime();
}

void MCCaptureDatePicker::showDatePickup()
{
    QMenu *menu = pickerMenu();
    if (!menu || !m_datePicker)
        return;
    const QDate day = stageDate().date();
    m_datePicker->setSelectedDate(day);
    m_datePicker->setCurrentPage(day.year(), day.month());
    menu->popup(menuPosition(m_button));
}

void MCCaptureDatePicker::datePickerChanged(const QDate &day)
{
    if (QMenu *menu = pickerMenu())
        menu->hide();
    const std::shared_ptr<MCConvertStage> &stage = m_binder.stage();
    if (!stage || !day.isValid() || day < earliestDay() || day > latestDay())
        return; // no day a capture date can be: the date stays as it was
    const QDateTime current = stageDate();
    if (current.isValid() && current.date() == day)
        return; // the same day: no change and no undo step
    stage->setValueForKey(MCConvertSetCaptureDate::kDateKey, dateOnDay(current, day));
}

MCConvertStageSetCaptureDateViewController::MCConvertStageSetCaptureDateViewController(
    std::shared_ptr<MCConvertSetCaptureDate> stage)
    : MCConvertStagePanel(std::move(stage)),
      m_picker(binder())
{
}

MCEditMetadataStageSetCaptureDateViewController::MCEditMetadataStageSetCaptureDateViewController(
    std::shared_ptr<MCEditMetadataSetCaptureDate> stage)
    : MCEditMetadataStagePanel(std::move(stage)),
      m_picker(binder())
{
}

// ---------------------------------------------------------------- rating

MCRatingMatrix *MCBuildRatingRow(MCStagePanelForm &form)
{
    auto *matrix = new MCRatingMatrix(form.view());
    matrix->setObjectName(QStringLiteral("ratingMatrix"));
    matrix->setNumberOfColumns(5); // the stage's maximum
    matrix->setCellSize({18, 18});
    matrix->setIntercellSpacing(2);
    // The stars follow the stage; the stage hears the stars only when a press or a key is
    // over, so a drag across them is one change and one undo step.
    MCStagePanelBinder &binder = form.binder();
    binder.bind(matrix, "rating", MCConvertSetRating::kRatingKey, {.readOnly = true});
    QObject::connect(matrix, &MCRatingMatrix::activated, matrix, [&binder, matrix] {
        if (binder.stage())
            binder.stage()->setValueForKey(MCConvertSetRating::kRatingKey, matrix->rating());
    });
    form.addRow(tr("Rating"), matrix, false);
    return matrix;
}
