/*
 * Keeps a control and a parameter in step on the message thread. Each PolledParameterAttachment
 * listens to its parameter, but acts only on changes made on the message thread. Changes from any
 * other thread are found by one shared poller, which compares each parameter's normalised value
 * with the last one seen. A control's edits go back through changeTo, which notifies the host and
 * updates the last seen value. The slider, combo box and button attachments wrap one attachment
 * each. They use an ignoreCallbacks flag so that a value pushed into the control is not written
 * back to the parameter.
 */
#include "PolledParameterAttachment.h"

#include <algorithm>
#include <vector>

namespace orv
{
/** One timer for every attachment alive: made with the first, gone with the last. */
class ParameterPoller : private juce::Timer
{
public:
    ParameterPoller() { startTimerHz (PolledParameterAttachment::pollHz); }
    ~ParameterPoller() override { stopTimer(); }

    void add (PolledParameterAttachment* a) { attachments.push_back (a); }

    void remove (PolledParameterAttachment* a)
    {
        // Taken out in place while a poll runs (a callback may delete controls), so the walk
        // below never skips or revisits one.
        const auto it = std::find (attachments.begin(), attachments.end(), a);

        if (it == attachments.end())
            return;

        // During a poll the slot is only nulled, so the indices of the loop below stay valid; the
        // nulled slots are erased once the walk ends.
        if (polling)
            *it = nullptr;
        else
            attachments.erase (it);
    }

private:
    void timerCallback() override
    {
        polling = true;

        // Attachments added meanwhile wait for the next poll.
        for (size_t i = 0, n = attachments.size(); i < n; ++i)
            if (auto* a = attachments[i])
                a->poll();

        polling = false;
        // Drops the slots nulled during the walk, including those of attachments deleted by their
        // own callback.
        attachments.erase (std::remove (attachments.begin(), attachments.end(), nullptr), attachments.end());
    }

    std::vector<PolledParameterAttachment*> attachments;
    bool polling = false;
};

// lastSeen starts at the parameter's current normalised value, so a poll reports nothing until the
// value moves.
PolledParameterAttachment::PolledParameterAttachment (juce::RangedAudioParameter& p, std::function<void (float)> callback)
    : parameter (p), onChange (std::move (callback)), lastSeen (p.getValue())
{
    poller->add (this);
    parameter.addListener (this);
}

PolledParameterAttachment::~PolledParameterAttachment()
{
    parameter.removeListener (this);
    poller->remove (this);
}

void PolledParameterAttachment::parameterValueChanged (int, float newValue)
{
    // Any other thread's change waits for the poll: nothing is posted from there.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // Recording the value here means the next poll does not report the same change a second time.
    lastSeen = parameter.getValue();

    if (onChange)
        onChange (parameter.convertFrom0to1 (newValue));
}

void PolledParameterAttachment::sendInitialUpdate()
{
    lastSeen = parameter.getValue();

    if (onChange)
        onChange (parameter.convertFrom0to1 (lastSeen));
}

void PolledParameterAttachment::poll()
{
    const auto value = parameter.getValue();

    // The comparison is of exact normalised floats; any difference at all is reported.
    if (value == lastSeen)
        return;

    lastSeen = value;

    if (onChange)
        onChange (parameter.convertFrom0to1 (value));
}

void PolledParameterAttachment::changeTo (float newValue)
{
    const auto normalised = parameter.convertTo0to1 (newValue);

    // An unchanged value sends nothing to the host.
    if (parameter.getValue() == normalised)
        return;

    // setValueNotifyingHost also calls this attachment's listener on the message thread, so the
    // control is handed its own value back; the wrappers' ignoreCallbacks flag stops that value
    // from being written back to the parameter again.
    parameter.setValueNotifyingHost (normalised);

    // The control already shows it: the next poll has nothing to report back.
    lastSeen = parameter.getValue();
}

void PolledParameterAttachment::setValueAsCompleteGesture (float newValue)
{
    // Checked before the gesture starts, so an unchanged value opens no empty begin/end pair.
    if (parameter.getValue() == parameter.convertTo0to1 (newValue))
        return;

    beginGesture();
    changeTo (newValue);
    endGesture();
}

void PolledParameterAttachment::beginGesture() { parameter.beginChangeGesture(); }
void PolledParameterAttachment::setValueAsPartOfGesture (float newValue) { changeTo (newValue); }
void PolledParameterAttachment::endGesture() { parameter.endChangeGesture(); }

//==============================================================================
SliderAttachment::SliderAttachment (juce::RangedAudioParameter& param, juce::Slider& s)
    : slider (s), attachment (param, [this] (float f) { setValue (f); })
{
    // Text entry and display go through the parameter's own text conversion, in real units.
    slider.valueFromTextFunction = [&param] (const juce::String& text) { return (double) param.convertFrom0to1 (param.getValueForText (text)); };
    slider.textFromValueFunction = [&param] (double value) { return param.getText (param.convertTo0to1 ((float) value), 0); };
    // A double-click returns the slider to the parameter's default value, converted from
    // normalised to real units.
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    // The slider maps its travel exactly as the parameter does, whatever range it is given.
    auto range = param.getNormalisableRange();
    // Copies the parameter's range and swaps in the bounds the slider passes, keeping the
    // parameter's own mapping functions.
    auto withBounds = [range] (double start, double end) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return range;
    };

    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [withBounds] (double start, double end, double v) mutable { return (double) withBounds (start, end).convertFrom0to1 ((float) v); },
        [withBounds] (double start, double end, double v) mutable { return (double) withBounds (start, end).convertTo0to1 ((float) v); },
        [withBounds] (double start, double end, double v) mutable { return (double) withBounds (start, end).snapToLegalValue ((float) v); }
    };
    // Interval and skew are copied over as well, so steps and curve match the parameter's.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The initial update sets the slider while callbacks are ignored, and the listener is added
    // only afterwards. The slider's first value therefore never writes back to the parameter.
    attachment.sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment() { slider.removeListener (this); }

void SliderAttachment::setValue (float newValue)
{
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    slider.setValue (newValue, juce::sendNotificationSync);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    // Each slider move is sent as part of a gesture; this call neither opens nor closes one.
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
ComboBoxAttachment::ComboBoxAttachment (juce::RangedAudioParameter& param, juce::ComboBox& c)
    : comboBox (c), parameter (param), attachment (param, [this] (float f) { setValue (f); })
{
    attachment.sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxAttachment::~ComboBoxAttachment() { comboBox.removeListener (this); }

void ComboBoxAttachment::setValue (float newValue)
{
    // The item index is the normalised value spread over the items: with 4 items, normalised 0.7
    // gives round(2.1) = 2.
    const auto index = juce::roundToInt (parameter.convertTo0to1 (newValue) * (float) (comboBox.getNumItems() - 1));

    if (index == comboBox.getSelectedItemIndex())
        return;

    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;

    const auto numItems = comboBox.getNumItems();
    const auto selected = (float) comboBox.getSelectedItemIndex();
    // Reverses that mapping: index 2 of 5 items gives 2 / 4 = 0.5. With one item, or none, the
    // value sent is normalised 0.
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (numItems > 1 ? selected / (float) (numItems - 1) : 0.0f));
}

//==============================================================================
ButtonAttachment::ButtonAttachment (juce::RangedAudioParameter& param, juce::Button& b)
    : button (b), attachment (param, [this] (float f) { setValue (f); })
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment() { button.removeListener (this); }

void ButtonAttachment::setValue (float newValue)
{
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    // A real value of 0.5 or above shows the button as on.
    button.setToggleState (newValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace orv
