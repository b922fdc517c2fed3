#pragma once

// MCStagePanelBinder: the one piece of code between a stage editor panel's controls and its
// stage. Every panel binds its controls through it (never by hand), so that all panels behave
// alike:
//
// - Each control is bound (MCBinding) to a key of the stage: a change in the control goes
//   through the stage's own setter, which registers its inverse with the undo manager, and a
//   change of the stage (undo, redo, reset, a preset) shows in the control at once. Sliders
//   and stepper arrows write continuously; text is written when editing ends.
// - A number's limits, step and fraction digits come from the stage's parameter declaration
//   (MCStageParameter: minimum, maximum, step, stepperMinimum/stepperMaximum); see
//   numberFormat(). A typed number outside the declared limits, or text that is no number, is
//   refused (the field shows the stage's value again); an emptied field hands the stage a nil
//   value, which the stage replaces by its own rule on the next turn of the event loop, and
//   the field then shows what the stage holds.
// - A whole slider drag or stepper press is one undo step: registration is switched off on
//   the stage's undo manager while it lasts (observers still see every value), and at its end
//   one inverse restores the value from before, when the value changed. The switch is always
//   balanced: on release, when the control loses the mouse (hidden, window deactivated, grab
//   lost), when a new press starts without an end, and when the binder goes away.
// - setStage() ends editing (a field being edited commits to the old stage) and any press,
//   then binds every control again to the new stage.
// - A number field may follow a unit switch of the stage (an offset in pixels or in percent):
//   while the switch is on it edits another key, and each change of the switch ends editing
//   and binds it again, with that key's limits and step. A field may also show a fraction as
//   a percentage, keep other fraction digits than its step's, or hand its edits to the panel
//   (a size whose partner follows it) instead of the stage's setter; see MCNumberFieldOptions.
//   Typing in progress is dropped when the field is bound again, not written into either key.
// - rebindToKey() moves one control to another key for good (a field showing one property
//   per mode), the same way.
//
//     MCStagePanelBinder binder(stage);
//     binder.bindSlider(new MCSlider(view), MCConvertHSL::kHueKey);
//     binder.bindNumberField(new MCStepperTextField(view), MCConvertHSL::kHueKey);
//     binder.bindCheckBox(new MCDarkCheckboxCell(tr("Only if missing"), view), u"setsOnlyIfMissing"_s);
//
// Most panels do not call it directly but build their rows with MCStagePanelForm, which does.
// Main thread only.
#include "app/engine/pipeline/MCConvertStage.h"
#include "app/panels/MCRotationControl.h"
#include "app/uikit/MCSlider.h"
#include "app/uikit/MCStepperTextField.h"
#include "platform/core/MCBinding.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MCUndoManager;
class MCSegmentedControl;
class QAbstractButton;
class QComboBox;
class QLineEdit;

// How a number field (or slider) shows and writes its value, beyond the declaration.
struct MCNumberFieldOptions
{
    // While the stage's value of `switchKey` is on (a flag set, a number other than 0) the
    // control edits `keyWhenOn` instead of its own key.
    QString switchKey;
    QString keyWhenOn;
    // Fraction digits shown (and kept) instead of those of the step, for `key` and for
    // `keyWhenOn` (a percentage beside a pixel count).
    std::optional<int> digits;
    std::optional<int> digitsWhenOn;
    // The control shows the value × scale (a fraction shown as a percentage: 100); the declared
    // limits and step are in the units shown.
    double scale = 1.0;
    // Takes an edit (the key edited, the value or nil for an emptied field) in place of the
    // stage's setter; the stage's changes still show in the control.
    std::function<void(const QString &key, const QVariant &value)> write;
};

// What a number typed into a plain text field may do besides what its declaration says.
struct MCNumberTextOptions
{
    // An emptied field keeps the stage's value instead of handing the stage a nil.
    bool emptyKeepsValue = false;
};

// What a panel offers for a number, read from its declaration.
struct MCStageNumberFormat
{
    double minimum = 0.0; // the slider's and the stepper arrows' limits
    double maximum = 1.0;
    double step = 0.01; // one click on a stepper arrow
    int digits = 2;     // fraction digits shown (and kept) by the field: those of the step
    // The limits a typed value must keep (the stage's own); unset when the stage sets none.
    std::optional<double> typedMinimum;
    std::optional<double> typedMaximum;
    bool isInteger = false;

    double scale = 1.0; // shown = stored × scale
    static MCStageNumberFormat forParameter(const MCStageParameter &parameter);
    // The declaration's format with a control's options applied.
    static MCStageNumberFormat forParameter(const MCStageParameter &parameter, const MCNumberFieldOptions &options,
                                            bool switchedOn = false);
    // The value rounded to the digits.
    double rounded(double value) const;
    // The stored value as the field shows it ("1.40", "6500"; × scale).
    QString text(double value) const;
};

// Carries committed text of a line edit to a binding: the binding sees a change only when
// editing ends (Return or the focus leaving), not at every key press.
class MCCommittedTextRelay : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textCommitted)
public:
    explicit MCCommittedTextRelay(QLineEdit *field);
    QString text() const;
    void setText(const QString &text);

signals:
    void textCommitted();

private:
    QPointer<QLineEdit> m_field;
};

class MCStagePanelBinder : public MCSliderDelegate, public MCStepperTextFieldDelegate, public MCRotationControlDelegate
{
public:
    explicit MCStagePanelBinder(std::shared_ptr<MCConvertStage> stage = nullptr);
    ~MCStagePanelBinder() override;
    MCStagePanelBinder(const MCStagePanelBinder &) = delete;
    MCStagePanelBinder &operator=(const MCStagePanelBinder &) = delete;

    const std::shared_ptr<MCConvertStage> &stage() const { return m_stage; }
    // Ends editing and any press, then binds every control to `stage` (nullptr: unbound).
    void setStage(std::shared_ptr<MCConvertStage> stage);

    // The declaration of `key` in the stage's table; std::invalid_argument when the stage
    // (or, without a stage, nothing) declares it.
    const MCStageParameter &parameter(const QString &key) const;
    MCStageNumberFormat numberFormat(const QString &key) const
    {
        return MCStageNumberFormat::forParameter(parameter(key));
    }

    // ---- binding (each answers the control it was given)
    // The slider's limits from the declaration; its drags are one undo step each.
    MCSlider *bindSlider(MCSlider *slider, const QString &key);
    // Limits, step and digits from the declaration; typed values are checked (see above); a
    // press (arrows or text) is one undo step.
    MCStepperTextField *bindNumberField(MCStepperTextField *field, const QString &key);
    MCStepperTextField *bindNumberField(MCStepperTextField *field, const QString &key, MCNumberFieldOptions options);
    MCSlider *bindSlider(MCSlider *slider, const QString &key, MCNumberFieldOptions options);
    // The key a bound control edits now (its switch read from the stage); empty for a control
    // the binder does not know.
    QString boundKey(QObject *control) const;
    // An angle knob ("angle"); a turn of the knob, from press to release, is one undo step.
    MCRotationControl *bindRotationControl(MCRotationControl *knob, const QString &key);
    // A number in a plain text field (one with a menu of values, say): checked like a stepper
    // field's text, written when editing ends.
    QLineEdit *bindNumberText(QLineEdit *field, const QString &key, MCNumberTextOptions options = {});
    // A flag: "checked".
    QAbstractButton *bindCheckBox(QAbstractButton *button, const QString &key);
    // Text, written when editing ends.
    QLineEdit *bindTextField(QLineEdit *field, const QString &key);
    // A choice among values: item i of the pop-up (or segment i) stands for values[i]. A stage
    // value that is none of them shows no item (no segment).
    QComboBox *bindPopup(QComboBox *popup, const QString &key, const QVariantList &values);
    MCSegmentedControl *bindSegments(MCSegmentedControl *control, const QString &key, const QVariantList &values);
    // Any property of any control, for what the helpers above do not cover (a key of the
    // stage base such as "active" included).
    void bind(QObject *control, const char *property, const QString &key, MCBindingOptions options = {});
    // Binds a control bound earlier (the field itself for text) to another key of the stage:
    // a press on it ends first, text typed into it and not yet committed is dropped, and a
    // number control takes the new key's limits, step and digits and shows its value at once.
    void rebindToKey(QObject *control, const QString &key);

    // ---- one undo step per press, for controls other than sliders and stepper fields (a
    // knob, a curve): call begin when the press starts and end when it ends. Given the
    // control, a press that loses the mouse without a release ends by itself.
    void beginTracking(const QString &key, QObject *control = nullptr);
    void endTracking();
    bool isTracking() const { return m_tracking.has_value(); }

    // MCSliderDelegate and MCStepperTextFieldDelegate.
    void sliderWillStartTracking(MCSlider *slider) override;
    void sliderDidFinishTracking(MCSlider *slider) override;
    void stepperTextFieldWillStartTracking(MCStepperTextField *field) override;
    void stepperTextFieldDidFinishTracking(MCStepperTextField *field) override;
    // MCRotationControlDelegate.
    void rotationControlWillStartTracking(MCRotationControl *knob) override;
    void rotationControlDidFinishTracking(MCRotationControl *knob) override;

private:
    enum class Kind { Plain, Slider, NumberField, NumberText, Text, Choice, Knob };
    struct BoundControl
    {
        QPointer<QObject> control;
        QByteArray property;
        QString key;
        Kind kind = Kind::Plain;
        MCBindingOptions options; // Plain only
        QVariantList values;      // Choice only
        std::shared_ptr<const MCNumberFieldOptions> numberOptions; // Slider and NumberField
        bool emptyKeepsValue = false; // NumberText only
    };
    // What makes one bound control live: its binding and, for a field that writes through
    // the panel, the relay between the two.
    struct Live
    {
        std::unique_ptr<MCObservable> relay; // made before the binding, which refers to it
        std::optional<MCBinding> binding;

        Live() = default;
        Live(Live &&) noexcept = default;
        // The binding ends before the relay it refers to.
        Live &operator=(Live &&other) noexcept
        {
            binding.reset();
            relay = std::move(other.relay);
            binding = std::move(other.binding);
            return *this;
        }
    };
    struct Tracking
    {
        QString key;
        QVariant before;
        std::weak_ptr<MCConvertStage> stage;
        std::weak_ptr<MCUndoManager> undoManager; // the one whose registration was switched off
        QPointer<QObject> control;
    };

    void add(BoundControl bound);
    Live makeBinding(const BoundControl &bound);
    QString currentKey(const BoundControl &bound) const;
    MCStageNumberFormat formatFor(const BoundControl &bound, const QString &key) const;
    void rebind(QObject *control);
    void observeSwitch(const BoundControl &bound);
    // The widget a bound control stands for: the field of a text relay, else the control.
    static QObject *shownControl(const BoundControl &bound);
    // After a number control handed an edit over: unless it shows the stage's value (a refused
    // or emptied entry, a nil the stage replaces later or not at all), it is bound again on the
    // next turn of the event loop, after the stage's own replacement, and shows it.
    void showStageNumberLater(QObject *control, const QVariant &shown);
    void startTracking(QObject *control, const QString &key);
    void finishTracking(QObject *control);
    QString trackedKey(QObject *control) const;

    std::shared_ptr<MCConvertStage> m_stage;
    std::vector<BoundControl> m_controls;
    std::vector<Live> m_bindings; // one per bound control, same order; none without a stage
    std::vector<MCObservation> m_switchObservations; // of the unit switches of bound fields
    std::optional<Tracking> m_tracking;
    // Watches the tracked control for a lost mouse grab; the context of queued refreshes.
    std::unique_ptr<QObject> m_watcher;
};
