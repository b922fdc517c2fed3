/*
 * Binds a stage panel's controls to the stage's keys, with number formats taken from the stage's
 * parameter declarations. Each add() appends a BoundControl to m_controls and its Live binding to
 * m_bindings; both vectors grow and are rebuilt together, so index i refers to the same control in
 * each, which rebind and showStageNumberLater depend on. makeBinding picks a transformer by kind:
 * formatted numbers for fields, slider positions, or item indexes for choices. A control with a
 * switch key is bound again whenever that key changes. Press callbacks from sliders, stepper
 * fields and knobs turn undo registration off for the duration of a press and register a single
 * inverse when the press ends.
 */
#include "app/panels/MCStagePanelBinder.h"

#include "app/uikit/MCSegmentedControl.h"
#include "platform/core/MCUndoManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// ---------------------------------------------------------------- number format

namespace {

bool isIntegerType(MCStageParameterType type)
{
    // Only Integer and Unsigned count as whole numbers; every other type gets fraction digits from
    // its step.
    return type == MCStageParameterType::Integer || type == MCStageParameterType::Unsigned;
}

// The fraction digits of a step: 0.01 has two, 0.25 two, 0.1 one, 1 and 100 none.
int fractionDigits(double step)
{
    // Six decimals with the trailing zeros stripped: 0.25 gives "0.250000", then "0.25", so two
    // digits; 100 gives "100." and so zero. A step finer than 0.000001 also gives zero.
    QString text = QString::number(std::abs(step), 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(text.size() - point - 1);
}

} // namespace

MCStageNumberFormat MCStageNumberFormat::forParameter(const MCStageParameter &parameter)
{
    // Defaults: integers step by 1; other types step by 0.01, which gives two digits. With no
    // limits at all, the stepper range is 0 to 1.
    MCStageNumberFormat format;
    format.isInteger = isIntegerType(parameter.type);
    format.step = parameter.step.value_or(format.isInteger ? 1.0 : 0.01);
    format.digits = format.isInteger ? 0 : fractionDigits(format.step);
    format.typedMinimum = parameter.minimum;
    format.typedMaximum = parameter.maximum;
    // The stepper limits may be narrower than the typed ones, and each falls back to the declared
    // minimum or maximum.
    format.minimum = parameter.stepperMinimum.value_or(parameter.minimum.value_or(0.0));
    format.maximum = parameter.stepperMaximum.value_or(parameter.maximum.value_or(format.minimum + 1.0));
    return format;
}

MCStageNumberFormat MCStageNumberFormat::forParameter(const MCStageParameter &parameter,
                                                      const MCNumberFieldOptions &options, bool switchedOn)
{
    MCStageNumberFormat format = forParameter(parameter);
    // The digitsWhenOn setting applies while the switch's other key is bound; a negative count is
    // raised to 0.
    if (const std::optional<int> digits = switchedOn ? options.digitsWhenOn : options.digits)
        format.digits = std::max(0, *digits);
    // A zero or non-finite scale is ignored, so the division in the reverse transform never
    // divides by zero.
    if (std::isfinite(options.scale) && options.scale != 0.0)
        format.scale = options.scale;
    return format;
}

double MCStageNumberFormat::rounded(double value) const
{
    if (!std::isfinite(value))
        return value;
    // Example with two digits: 3.14159 becomes 314.159, rounds to 314, and gives 3.14. Non-finite
    // values are returned unchanged before this step.
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}

// Scaled before rounding: a stage value of 0.5 with scale 100 and no digits shows as "50".
QString MCStageNumberFormat::text(double value) const { return QString::number(rounded(value * scale), 'f', digits); }

namespace {

// Stage value <-> the text of a stepper field, with the field's checks.
class MCNumberFieldTransformer : public MCValueTransformer
{
public:
    MCNumberFieldTransformer(MCStageNumberFormat format, std::weak_ptr<MCConvertStage> stage, QString key,
                             bool emptyKeepsValue = false)
        : m_format(format)
        , m_stage(std::move(stage))
        , m_key(std::move(key))
        , m_emptyKeepsValue(emptyKeepsValue)
    {
    }

    bool allowsReverseTransformation() const override { return true; }

    QVariant transformedValue(const QVariant &value) const override
    {
        // A null stage value shows as an empty field.
        return value.isNull() ? QVariant(QString()) : QVariant(m_format.text(value.toDouble()));
    }

    QVariant reverseTransformedValue(const QVariant &value) const override
    {
        // An emptied field hands over nil, which the stage's own rule replaces, unless the
        // field keeps the stage's value.
        if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()))
            return m_emptyKeepsValue ? stageValue() : QVariant();
        bool isNumber = false;
        double number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&isNumber)
                                                              : value.toDouble(&isNumber);
        if (isNumber && std::isfinite(number)) {
            // Rounded to the field's digits before the range check: with two digits and a maximum
            // of 10, 9.996 becomes 10 and is accepted.
            number = m_format.rounded(number);
            const bool inRange = (!m_format.typedMinimum || number >= *m_format.typedMinimum) &&
                                 (!m_format.typedMaximum || number <= *m_format.typedMaximum);
            if (inRange)
                return number / m_format.scale;
        }
        // Refused: the stage keeps its value (setting it again changes nothing), and the
        // binder shows it in the field again.
        QApplication::beep();
        return stageValue();
    }

private:
    QVariant stageValue() const
    {
        // The stage is held weakly; once it is gone this reads null.
        const std::shared_ptr<MCConvertStage> stage = m_stage.lock();
        return stage ? stage->valueForKey(m_key) : QVariant();
    }

    MCStageNumberFormat m_format;
    std::weak_ptr<MCConvertStage> m_stage;
    QString m_key;
    bool m_emptyKeepsValue;
};

// Stage value <-> a slider position, kept to the field's digits.
class MCSliderValueTransformer : public MCValueTransformer
{
public:
    explicit MCSliderValueTransformer(MCStageNumberFormat format)
        : m_format(format)
    {
    }
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant &value) const override
    {
        // A null value places the slider at its minimum.
        return value.isNull() ? m_format.minimum : value.toDouble() * m_format.scale;
    }
    QVariant reverseTransformedValue(const QVariant &value) const override
    {
        // Rounded in slider units and then unscaled, so the stage never gets more digits than the
        // field shows.
        return m_format.rounded(value.toDouble()) / m_format.scale;
    }

private:
    MCStageNumberFormat m_format;
};

// Stage value <-> the index of an item (or segment) standing for it.
class MCChoiceTransformer : public MCValueTransformer
{
public:
    explicit MCChoiceTransformer(QVariantList values)
        : m_values(std::move(values))
    {
    }
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant &value) const override
    {
        for (qsizetype i = 0; i < m_values.size(); ++i) {
            const QVariant &candidate = m_values[i];
            // Numeric candidates are compared as doubles, so a stage value of 2 matches an item of
            // 2.0; strings and other values use QVariant equality. If nothing matches, the index
            // is -1.
            const bool numeric = candidate.canConvert<double>() && candidate.typeId() != QMetaType::QString;
            if (numeric ? (!value.isNull() && candidate.toDouble() == value.toDouble()) : candidate == value)
                return int(i);
        }
        return -1;
    }
    QVariant reverseTransformedValue(const QVariant &value) const override
    {
        // An index of -1 or one past the list writes a null value to the stage.
        const qsizetype index = value.toLongLong();
        return index >= 0 && index < m_values.size() ? m_values[index] : QVariant();
    }

private:
    QVariantList m_values;
};

// Stands for the stage towards a binding whose edits the panel writes itself: reads the
// stage's value, hands edits to the panel and passes on the stage's changes of the key.
class MCStageWriteRelay : public MCObservable
{
public:
    MCStageWriteRelay(const std::shared_ptr<MCConvertStage> &stage, QString key,
                      std::function<void(const QString &, const QVariant &)> write)
        : m_stage(stage)
        , m_key(std::move(key))
        , m_write(std::move(write))
    {
        // Each change of the stage's key is announced again on the relay, so a binding that
        // watches the relay refreshes; the observation ends with the relay.
        m_observation = stage->observe(
            m_key,
            [this](MCObservable &, const QString &, const MCKeyValueChange &) {
                willChangeValueForKey(m_key);
                didChangeValueForKey(m_key);
            },
            MCKeyValueObservingOptionNew);
    }

    QVariant valueForKey(const QString &key) const override
    {
        const std::shared_ptr<MCConvertStage> stage = m_stage.lock();
        // Only the relayed key answers; any other key reads as null.
        return key == m_key && stage ? stage->valueForKey(key) : QVariant();
    }
    void setValueForKey(const QString &key, const QVariant &value) override
    {
        // Edits go to the panel's write function and never straight to the stage.
        if (key == m_key && m_write)
            m_write(key, value);
    }

private:
    std::weak_ptr<MCConvertStage> m_stage;
    QString m_key;
    std::function<void(const QString &, const QVariant &)> m_write;
    MCObservation m_observation;
};

} // namespace

// ---------------------------------------------------------------- committed text

MCCommittedTextRelay::MCCommittedTextRelay(QLineEdit *field)
    : QObject(field)
    , m_field(field)
{
    // editingFinished fires on Return and on loss of focus; testing isModified makes a field that
    // the user left unchanged commit nothing.
    connect(field, &QLineEdit::editingFinished, this, [this] {
        if (!m_field || !m_field->isModified())
            return;
        m_field->setModified(false);
        emit textCommitted();
    });
}

QString MCCommittedTextRelay::text() const { return m_field ? m_field->text() : QString(); }

void MCCommittedTextRelay::setText(const QString &text)
{
    // An equal, unedited text is left alone; otherwise the text is set and marked unmodified, so a
    // value set by the program is not committed later as if the user had typed it.
    if (!m_field || (m_field->text() == text && !m_field->isModified()))
        return;
    m_field->setText(text);
    m_field->setModified(false);
}

// ---------------------------------------------------------------- binder

namespace {

// Ends a press whose control lost the mouse without a release.
class MCTrackingWatcher : public QObject
{
public:
    explicit MCTrackingWatcher(std::function<void(QObject *)> lost)
        : m_lost(std::move(lost))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Hiding, losing the mouse grab or the window being deactivated all end the press; the
        // filter never consumes the event.
        switch (event->type()) {
        case QEvent::Hide:
        case QEvent::UngrabMouse:
        case QEvent::WindowDeactivate:
            m_lost(watched);
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void(QObject *)> m_lost;
};

} // namespace

MCStagePanelBinder::MCStagePanelBinder(std::shared_ptr<MCConvertStage> stage)
    : m_stage(std::move(stage))
    , m_watcher(std::make_unique<MCTrackingWatcher>([this](QObject *control) { finishTracking(control); }))
{
}

MCStagePanelBinder::~MCStagePanelBinder()
{
    // A press still under way leaves registration switched on again.
    if (m_tracking)
        finishTracking(m_tracking->control);
    // Observations and bindings end before the delegates are detached.
    m_switchObservations.clear();
    m_bindings.clear();
    for (const BoundControl &bound : m_controls) {
        // A delegate is cleared only while it is still this binder, so a control that another
        // object delegates for keeps its delegate.
        if (auto *slider = qobject_cast<MCSlider *>(bound.control.data()); slider && slider->delegate() == this)
            slider->setDelegate(nullptr);
        if (auto *field = qobject_cast<MCStepperTextField *>(bound.control.data()); field && field->delegate() == this)
            field->setDelegate(nullptr);
        if (auto *knob = qobject_cast<MCRotationControl *>(bound.control.data()); knob && knob->delegate() == this)
            knob->setDelegate(nullptr);
    }
}

void MCStagePanelBinder::setStage(std::shared_ptr<MCConvertStage> stage)
{
    // Editing ends first: a field being edited commits to the stage it was editing.
    for (const BoundControl &bound : m_controls) {
        QObject *control = shownControl(bound);
        // Emitting editingFinished on a modified field makes its relay commit the typing while the
        // old bindings are still live.
        if (auto *field = qobject_cast<QLineEdit *>(control); field && field->isModified())
            emit field->editingFinished();
        if (auto *widget = qobject_cast<QWidget *>(control); widget && widget->hasFocus())
            widget->clearFocus();
    }
    if (m_tracking)
        finishTracking(m_tracking->control);
    // The bindings are rebuilt in the order of m_controls, one per control, which keeps the two
    // vectors index-aligned.
    m_bindings.clear();
    m_switchObservations.clear();
    m_stage = std::move(stage);
    for (const BoundControl &bound : m_controls) {
        m_bindings.push_back(makeBinding(bound));
        observeSwitch(bound);
    }
}

const MCStageParameter &MCStagePanelBinder::parameter(const QString &key) const
{
    if (m_stage) {
        // A linear search by name; an undeclared key reaches the throw below.
        for (const MCStageParameter &parameter : m_stage->parameters())
            if (parameter.name == key)
                return parameter;
    }
    throw std::invalid_argument(QStringLiteral("*** MCStagePanelBinder: the stage declares no parameter %1")
                                    .arg(key)
                                    .toStdString());
}

QString MCStagePanelBinder::currentKey(const BoundControl &bound) const
{
    const MCNumberFieldOptions *options = bound.numberOptions.get();
    if (!options || options->switchKey.isEmpty() || !m_stage)
        return bound.key;
    // Example: while the switch key reads true, the control is bound to keyWhenOn; when it reads
    // false, or the stage is missing, the control uses its own key.
    return m_stage->valueForKey(options->switchKey).toBool() ? options->keyWhenOn : bound.key;
}

MCStageNumberFormat MCStagePanelBinder::formatFor(const BoundControl &bound, const QString &key) const
{
    if (!bound.numberOptions)
        return numberFormat(key);
    // The switch's digits apply only when the key being formatted is the switched-on one.
    const bool switchedOn = !bound.numberOptions->switchKey.isEmpty() && key == bound.numberOptions->keyWhenOn;
    return MCStageNumberFormat::forParameter(parameter(key), *bound.numberOptions, switchedOn);
}

QString MCStagePanelBinder::boundKey(QObject *control) const
{
    for (const BoundControl &bound : m_controls)
        if (control && (bound.control == control || shownControl(bound) == control))
            return currentKey(bound);
    return {};
}

MCStagePanelBinder::Live MCStagePanelBinder::makeBinding(const BoundControl &bound)
{
    Live live;
    // With no stage, or a destroyed control, the Live is empty and nothing is bound.
    if (!m_stage || !bound.control)
        return live;
    const QString key = currentKey(bound);
    // A copy, so the transformer chosen below never replaces the options stored in the
    // BoundControl.
    MCBindingOptions options = bound.options;
    switch (bound.kind) {
    case Kind::Plain:
    case Kind::Text:
    case Kind::Knob:
        break;
    case Kind::Slider: {
        const MCStageNumberFormat format = formatFor(bound, key);
        auto *slider = static_cast<MCSlider *>(bound.control.data());
        // Limits are set again on each bind, so a switch of key also changes the range, step and
        // digits.
        slider->setMinValue(format.minimum);
        slider->setMaxValue(format.maximum);
        options.transformer = std::make_shared<MCSliderValueTransformer>(format);
        break;
    }
    case Kind::NumberField: {
        const MCStageNumberFormat format = formatFor(bound, key);
        auto *field = static_cast<MCStepperTextField *>(bound.control.data());
        field->setMinValue(format.minimum);
        field->setMaxValue(format.maximum);
        field->setIncrement(format.step);
        options.transformer = std::make_shared<MCNumberFieldTransformer>(format, m_stage, key);
        break;
    }
    case Kind::NumberText:
        // Plain number text uses numberFormat(key) without options, and alone passes
        // emptyKeepsValue.
        options.transformer =
            std::make_shared<MCNumberFieldTransformer>(numberFormat(key), m_stage, key, bound.emptyKeepsValue);
        break;
    case Kind::Choice:
        options.transformer = std::make_shared<MCChoiceTransformer>(bound.values);
        break;
    }
    MCObservable *object = m_stage.get();
    // With a write function the binding talks to a relay: it reads the stage but hands edits to
    // the panel.
    if (bound.numberOptions && bound.numberOptions->write) {
        live.relay = std::make_unique<MCStageWriteRelay>(m_stage, key, bound.numberOptions->write);
        object = live.relay.get();
    }
    live.binding.emplace(bound.control, bound.property.constData(), *object, key, std::move(options));
    return live;
}

void MCStagePanelBinder::observeSwitch(const BoundControl &bound)
{
    // Only controls that have a switch key watch it.
    if (!m_stage || !bound.numberOptions || bound.numberOptions->switchKey.isEmpty())
        return;
    // A change of the unit ends editing and binds the control to the key of the new unit.
    m_switchObservations.push_back(m_stage->observe(
        bound.numberOptions->switchKey,
        [this, control = bound.control](MCObservable &, const QString &, const MCKeyValueChange &) {
            // The control is held as a QPointer; once it is destroyed, later changes of the switch
            // are ignored.
            if (control)
                rebind(control);
        },
        MCKeyValueObservingOptionNew));
}

void MCStagePanelBinder::rebind(QObject *control)
{
    // A press on this control ends first, so undo registration is turned back on and its step
    // recorded.
    if (m_tracking && m_tracking->control == control)
        finishTracking(control);
    for (size_t i = 0; i < m_controls.size(); ++i) {
        if (m_controls[i].control != control && shownControl(m_controls[i]) != control)
            continue;
        // Typing in progress is dropped: it was meant for the key bound before, and clearing
        // the focus must not commit it there.
        QObject *shown = shownControl(m_controls[i]);
        // Marking the field unmodified keeps the focus change below from committing the old
        // typing.
        if (auto *field = qobject_cast<QLineEdit *>(shown))
            field->setModified(false);
        if (auto *widget = qobject_cast<QWidget *>(shown); widget && widget->hasFocus())
            widget->clearFocus();
        // The old binding ends first: it would write the new key's value to the old key.
        m_bindings[i] = Live();
        m_bindings[i] = makeBinding(m_controls[i]);
    }
}

void MCStagePanelBinder::add(BoundControl bound)
{
    // A null control throws instead of taking a slot in the vectors.
    if (!bound.control)
        throw std::invalid_argument("*** MCStagePanelBinder: control must not be nil");
    // The binding is made before the control is stored, but both are appended within this call, so
    // their indexes match.
    m_bindings.push_back(makeBinding(bound));
    observeSwitch(bound);
    m_controls.push_back(std::move(bound));
}

MCSlider *MCStagePanelBinder::bindSlider(MCSlider *slider, const QString &key)
{
    return bindSlider(slider, key, {});
}

MCSlider *MCStagePanelBinder::bindSlider(MCSlider *slider, const QString &key, MCNumberFieldOptions options)
{
    parameter(key); // a key the stage does not declare is a programmer error
    // With a switch, the on key must be declared too, or the rebind that a switch triggers would
    // throw later.
    if (!options.switchKey.isEmpty())
        parameter(options.keyWhenOn);
    add({.control = slider, .property = "doubleValue", .key = key, .kind = Kind::Slider,
         .numberOptions = std::make_shared<const MCNumberFieldOptions>(std::move(options))});
    // The delegate routes the slider's press callbacks to startTracking and finishTracking.
    slider->setDelegate(this);
    return slider;
}

MCStepperTextField *MCStagePanelBinder::bindNumberField(MCStepperTextField *field, const QString &key)
{
    return bindNumberField(field, key, {});
}

MCStepperTextField *MCStagePanelBinder::bindNumberField(MCStepperTextField *field, const QString &key,
                                                        MCNumberFieldOptions options)
{
    parameter(key);
    if (!options.switchKey.isEmpty())
        parameter(options.keyWhenOn);
    add({.control = field, .property = "objectValue", .key = key, .kind = Kind::NumberField,
         .numberOptions = std::make_shared<const MCNumberFieldOptions>(std::move(options))});
    field->setDelegate(this);
    // After the binding has handed an edit over (it is connected first).
    QObject::connect(field, &MCStepperTextFieldCell::objectValueChanged, m_watcher.get(),
                     [this, field = QPointer<MCStepperTextField>(field)] {
                         if (field)
                             showStageNumberLater(field, field->objectValue());
                     });
    return field;
}

QLineEdit *MCStagePanelBinder::bindNumberText(QLineEdit *field, const QString &key, MCNumberTextOptions options)
{
    parameter(key);
    // The relay is a child of the field and is deleted with it; shownControl maps it back to the
    // field.
    add({.control = new MCCommittedTextRelay(field), .property = "text", .key = key, .kind = Kind::NumberText,
         .emptyKeepsValue = options.emptyKeepsValue});
    // After a commit, the stage's value is shown again if the field shows anything else, for
    // example text that was refused.
    QObject::connect(field, &QLineEdit::editingFinished, m_watcher.get(), [this, field = QPointer<QLineEdit>(field)] {
        if (field)
            showStageNumberLater(field, field->text());
    });
    return field;
}

MCRotationControl *MCStagePanelBinder::bindRotationControl(MCRotationControl *knob, const QString &key)
{
    parameter(key);
    add({.control = knob, .property = "angle", .key = key, .kind = Kind::Knob});
    knob->setDelegate(this);
    return knob;
}

QAbstractButton *MCStagePanelBinder::bindCheckBox(QAbstractButton *button, const QString &key)
{
    // Made checkable so that its "checked" property can hold the stage's value.
    button->setCheckable(true);
    add({.control = button, .property = "checked", .key = key});
    return button;
}

QLineEdit *MCStagePanelBinder::bindTextField(QLineEdit *field, const QString &key)
{
    add({.control = new MCCommittedTextRelay(field), .property = "text", .key = key, .kind = Kind::Text});
    return field;
}

QComboBox *MCStagePanelBinder::bindPopup(QComboBox *popup, const QString &key, const QVariantList &values)
{
    add({.control = popup, .property = "currentIndex", .key = key, .kind = Kind::Choice, .values = values});
    return popup;
}

MCSegmentedControl *MCStagePanelBinder::bindSegments(MCSegmentedControl *control, const QString &key,
                                                     const QVariantList &values)
{
    add({.control = control, .property = "selectedSegment", .key = key, .kind = Kind::Choice, .values = values});
    return control;
}

void MCStagePanelBinder::bind(QObject *control, const char *property, const QString &key, MCBindingOptions options)
{
    // Generic binding: Plain kind, no transformer except one passed in through the options.
    add({.control = control, .property = property, .key = key, .options = std::move(options)});
}

QObject *MCStagePanelBinder::shownControl(const BoundControl &bound)
{
    // Text kinds are bound through a relay whose parent is the shown QLineEdit.
    if ((bound.kind == Kind::Text || bound.kind == Kind::NumberText) && bound.control)
        return bound.control->parent();
    return bound.control.data();
}

void MCStagePanelBinder::showStageNumberLater(QObject *control, const QVariant &shown)
{
    if (!m_stage)
        return;
    for (const BoundControl &bound : m_controls) {
        if (bound.control != control && shownControl(bound) != control)
            continue;
        const QString key = currentKey(bound);
        const MCStageNumberFormat format = bound.kind == Kind::NumberText ? numberFormat(key) : formatFor(bound, key);
        // Only text is compared: if the field already shows the stage's value formatted, nothing
        // is queued. Example: "abc" is refused and the stage keeps 5; setting 5 again changes
        // nothing, "abc" differs from "5", so the later rebind shows "5".
        if (shown.typeId() == QMetaType::QString && shown.toString() == format.text(m_stage->valueForKey(key).toDouble()))
            return;
        break;
    }
    // Queued on the watcher, so it runs after the current edit has been handled and is dropped if
    // the binder is gone.
    QMetaObject::invokeMethod(
        m_watcher.get(),
        [this, control = QPointer<QObject>(control)] {
            if (!control)
                return;
            for (size_t i = 0; i < m_controls.size(); ++i) {
                if (m_controls[i].control == control || shownControl(m_controls[i]) == control) {
                    // A new binding shows the stage's value at once.
                    m_bindings[i] = Live();
                    m_bindings[i] = makeBinding(m_controls[i]);
                }
            }
        },
        Qt::QueuedConnection);
}

void MCStagePanelBinder::rebindToKey(QObject *control, const QString &key)
{
    parameter(key); // a key the stage does not declare is a programmer error
    for (BoundControl &bound : m_controls)
        if (control && (bound.control == control || shownControl(bound) == control))
            bound.key = key;
    rebind(control);
}

// ---------------------------------------------------------------- one undo step per press

QString MCStagePanelBinder::trackedKey(QObject *control) const
{
    for (const BoundControl &bound : m_controls)
        if (bound.control == control &&
            (bound.kind == Kind::Slider || bound.kind == Kind::NumberField || bound.kind == Kind::Knob))
            return currentKey(bound);
    return {};
}

void MCStagePanelBinder::startTracking(QObject *control, const QString &key)
{
    // A press whose end never came is ended first, so every switch-off is balanced.
    if (m_tracking)
        finishTracking(m_tracking->control);
    Tracking tracking;
    tracking.key = key;
    tracking.control = control;
    if (m_stage) {
        tracking.stage = m_stage;
        // The value before the press is read only when there is a key to compare it against.
        if (!key.isEmpty())
            tracking.before = m_stage->parameterValue(key);
        if (const std::shared_ptr<MCUndoManager> undoManager = m_stage->undoManager()) {
            tracking.undoManager = undoManager;
            // Intermediate values written during the press are not recorded one by one.
            undoManager->disableUndoRegistration();
        }
    }
    if (control)
        control->installEventFilter(m_watcher.get());
    m_tracking = std::move(tracking);
}

void MCStagePanelBinder::finishTracking(QObject *control)
{
    // The end of a press already ended (its control lost the mouse) is not a second end.
    if (!m_tracking || m_tracking->control != control)
        return;
    Tracking tracking = std::move(*m_tracking);
    // Taken out and reset before anything else, so a nested call sees no press under way.
    m_tracking.reset();
    if (tracking.control)
        tracking.control->removeEventFilter(m_watcher.get());
    const std::shared_ptr<MCUndoManager> undoManager = tracking.undoManager.lock();
    if (!undoManager)
        return;
    // Registration is turned back on before the early returns for a missing stage or key, so it is
    // restored even then.
    undoManager->enableUndoRegistration();
    const std::shared_ptr<MCConvertStage> stage = tracking.stage.lock();
    if (!stage || tracking.key.isEmpty())
        return;
    // One inverse for the whole press, when it changed the value (exact comparison).
    if (stage->parameterValue(tracking.key) == tracking.before)
        return;
    // Example: a slider dragged from 10 to 35 records nothing while moving and registers one
    // inverse that sets 10 again. The stage is captured weakly, so an undo after the stage is gone
    // does nothing.
    undoManager->registerUndo(stage.get(), [weak = tracking.stage, key = tracking.key, before = tracking.before] {
        if (const std::shared_ptr<MCConvertStage> alive = weak.lock())
            alive->setParameterValue(key, before);
    });
}

// For presses that a panel reports itself; endTracking ends whichever press is under way, whatever
// its control.
void MCStagePanelBinder::beginTracking(const QString &key, QObject *control) { startTracking(control, key); }

void MCStagePanelBinder::endTracking()
{
    if (m_tracking)
        finishTracking(m_tracking->control);
}

// The delegate callbacks below map a press's start and end onto startTracking and finishTracking
// for each pressable kind.
void MCStagePanelBinder::sliderWillStartTracking(MCSlider *slider) { startTracking(slider, trackedKey(slider)); }

void MCStagePanelBinder::sliderDidFinishTracking(MCSlider *slider) { finishTracking(slider); }

void MCStagePanelBinder::stepperTextFieldWillStartTracking(MCStepperTextField *field)
{
    startTracking(field, trackedKey(field));
}

void MCStagePanelBinder::stepperTextFieldDidFinishTracking(MCStepperTextField *field) { finishTracking(field); }

void MCStagePanelBinder::rotationControlWillStartTracking(MCRotationControl *knob) { startTracking(knob, trackedKey(knob)); }

void MCStagePanelBinder::rotationControlDidFinishTracking(MCRotationControl *knob) { finishTracking(knob); }
