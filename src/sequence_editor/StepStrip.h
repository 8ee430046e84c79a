#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The sequence editor's step row: up to 16 cells, each naming a sequence (normally a frozen
// snapshot) whose first frame becomes that step of a built step sequence, or a rest. A left
// click asks the editor for a step's menu; a right click makes the step a rest.
class StepStrip : public juce::Component
{
public:
    static constexpr int maxSteps = 16;

    StepStrip();

    std::function<void (int step)> onStepClicked;

    // Stores a sequence name for a step (empty: a rest).
    void setStep (int step, const juce::String& name);
    const juce::String& getStep (int step) const;

    // The cells shown and used, 1 to 16. Names of steps beyond the count stay, hidden.
    void setStepCount (int count);
    int getStepCount() const noexcept { return stepCount; }

    // The names of the steps in use, rests as empty texts.
    juce::StringArray getUsedSteps() const;

    // The step under an x position.
    int stepAt (float x) const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int stepCount = maxSteps;
    std::array<juce::String, maxSteps> steps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepStrip)
};
