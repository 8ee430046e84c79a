/*
 * Keeps the names of up to 16 steps and maps mouse presses on equal-width cells to step indices.
 * setStep ignores out-of-range steps, and getStep reads them as an empty name. mouseDown either
 * clears a step (right button) or hands its index to onStepClicked. paint draws each shown cell
 * with the last path segment of its name.
 */
#include "StepStrip.h"

#include "SequenceEditorColours.h"

StepStrip::StepStrip() = default;

void StepStrip::setStep (int step, const juce::String& name)
{
    if (step < 0 || step >= maxSteps)
        return;

    steps[(size_t) step] = name;
    repaint();
}

const juce::String& StepStrip::getStep (int step) const
{
    // A shared empty string lets an out-of-range step return a reference without storing anything.
    static const juce::String none;
    return step >= 0 && step < maxSteps ? steps[(size_t) step] : none;
}

void StepStrip::setStepCount (int count)
{
    // Lowering the count hides later steps without erasing their names, so raising it again brings
    // them back.
    stepCount = juce::jlimit (1, maxSteps, count);
    repaint();
}

juce::StringArray StepStrip::getUsedSteps() const
{
    juce::StringArray used;

    // Only the first stepCount names are returned, empty ones included, so the array's size equals
    // the count.
    for (int i = 0; i < stepCount; ++i)
        used.add (steps[(size_t) i]);

    return used;
}

int StepStrip::stepAt (float x) const noexcept
{
    const float cell = (float) getWidth() / (float) stepCount;

    // Catches a zero width (and NaN) before x is divided by the cell.
    if (! (cell > 0.0f))
        return 0;

    // An x at or past the right edge gives stepCount, which the second limit folds onto the last
    // cell; e.g. width 160 with 16 steps: x 35 gives step 3, x 200 gives 15.
    const float position = juce::jlimit (0.0f, (float) stepCount, x / cell);
    return juce::jlimit (0, stepCount - 1, (int) position);
}

void StepStrip::mouseDown (const juce::MouseEvent& e)
{
    const int step = stepAt (e.position.x);

    // A right press clears the step and does not call onStepClicked.
    if (e.mods.isRightButtonDown())
    {
        setStep (step, {});
        return;
    }

    if (onStepClicked)
        onStepClicked (step);
}

void StepStrip::paint (juce::Graphics& g)
{
    const float cell = (float) getWidth() / (float) stepCount;
    g.setFont (juce::Font (10.0f));

    for (int i = 0; i < stepCount; ++i)
    {
        const auto& name = steps[(size_t) i];
        const bool named = name.isNotEmpty();
        // Each cell is inset by 1.5 px on every side, with sizes kept non-negative for a narrow
        // strip.
        const juce::Rectangle<float> box ((float) i * cell + 1.5f, 1.5f, std::max (cell - 3.0f, 0.0f),
                                          std::max ((float) getHeight() - 3.0f, 0.0f));

        g.setColour (named ? SequenceEditorColours::active : juce::Colour (0xff1d252b));
        g.fillRoundedRectangle (box, 3.0f);

        // The first cell of each group of four (a beat at 1/16) stands out.
        g.setColour (i % 4 == 0 ? juce::Colours::white.withAlpha ((juce::uint8) 0x80) : SequenceEditorColours::outline);
        g.drawRoundedRectangle (box, 3.0f, 1.0f);

        // Only the part after the last slash of a name is shown; a rest shows a dash.
        const auto text = named ? (name.containsChar ('/') ? name.fromLastOccurrenceOf ("/", false, false) : name)
                                : juce::String ("-");
        g.setColour (juce::Colours::white.withAlpha (named ? 0.9f : 0.3f));
        g.drawFittedText (text, box.toNearestInt().reduced (2), juce::Justification::centred, 2, 0.7f);
    }
}
