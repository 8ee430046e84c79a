/*
 * Test fixtures for the rack editor. FakeRackHost stands in for the processor: it keeps its effect
 * chain as a list of names and logs every add, remove and move request in `calls`, while its rack
 * parameters come from a real value tree state built from the parameter layout. RackTestEditor
 * builds the default layout over that host, then adds a RackBayComponent strip and syncs it with
 * the host's chain. Its findParameter sends by-ID refs to the base editor and by-index refs to the
 * host, so a test can hide a rack parameter by index. GestureRecorder, wheelOf, dragEventAt,
 * setReal, realOf and Made are small helpers for driving and observing widgets, parameters and
 * displays.
 */
#pragma once

#include "EditorTestSupport.h"

#include "editor/DefaultLayout.h"
#include "editor/FxDisplayBinder.h"
#include "editor/RackBayComponent.h"
#include "fx/FxRack.h"
#include "fx/FxRackHost.h"
#include "processor/ParameterTable.h"

#include <set>

// A rack host that keeps its chain as names and records every change asked of it; its
// parameters are the real table's, in a value tree state of their own.
class FakeRackHost : public StubAudioProcessor,
                     public FxRackHost
{
public:
    // The state is built with this object as its processor, so the layout's parameters belong to
    // the fake and are found by ID through `state`.
    FakeRackHost() : state (*this, nullptr, "FakeRack", createParameterLayout()) {}

    explicit FakeRackHost (const juce::String& chainString) : FakeRackHost()
    {
        // Delegates to the default constructor first, so the state exists before the chain is
        // filled from the split string.
        chain = FxRack::splitChainString (chainString);
    }

    // Rack host.
    FxRack& getRack() override { return unusedRack; }
    juce::StringArray getFxChainNames() const override { return chain; }

    void addModule (const juce::String& name) override
    {
        // Every request is logged even when it changes nothing; only a name for which
        // RackBayComponent has a layout joins the chain, so an unknown name leaves `chain` as it
        // was.
        calls.add ("add " + name);

        if (RackBayComponent::layoutByName (name) != nullptr)
            chain.add (name);
    }

    void removeModule (int index) override
    {
        // Logged as "remove N"; an out-of-range index is recorded but changes nothing.
        calls.add ("remove " + juce::String (index));

        if (index >= 0 && index < chain.size())
            chain.remove (index);
    }

    void moveModule (int from, int to) override
    {
        // For example moveModule (0, 2) logs "move 0 2"; the chain changes only when both indices
        // are in range and differ.
        calls.add ("move " + juce::String (from) + " " + juce::String (to));

        if (from != to && from >= 0 && to >= 0 && from < chain.size() && to < chain.size())
            chain.move (from, to);
    }

    juce::RangedAudioParameter* getRackParameter (int index) override
    {
        // A negative index, one at or past kNumParameters, or one listed in hiddenParameters gives
        // nullptr, so tests can see how the editor copes with an absent rack parameter; otherwise
        // the table entry's id names the parameter in `state`.
        if (index < 0 || index >= kNumParameters || hiddenParameters.count (index) != 0)
            return nullptr;

        return state.getParameter (parameterTable()[(size_t) index].id);
    }

    double getRackSampleRate() override { return rackSampleRate; }

    bool getCompressorMeter (float& levelDb, float& gainDb) override
    {
        // The meter reports only while "Compressor" is in the chain, passing on whatever levels
        // the test put in the public fields.
        if (! chain.contains ("Compressor"))
            return false;

        levelDb = compressorLevelDb;
        gainDb = compressorGainDb;
        return true;
    }

    bool getLimiterMeter (float& peakLeft, float& peakRight, float& overshoot, float& reductionDb) override
    {
        if (! chain.contains ("Limiter"))
            return false;

        // Peaks and overshoot are read and cleared with std::exchange, so a second read before the
        // test sets them again gives 0; the reduction is always 0.
        peakLeft = std::exchange (limiterPeakLeft, 0.0f);
        peakRight = std::exchange (limiterPeakRight, 0.0f);
        overshoot = std::exchange (limiterOvershoot, 0.0f);
        reductionDb = 0.0f;
        return true;
    }

    // The parameter at a table index (never hidden).
    juce::RangedAudioParameter& parameter (int index) { return *state.getParameter (parameterTable()[(size_t) index].id); }

    // Public so tests can set the chain directly and read back the logged requests.
    juce::StringArray chain;
    juce::StringArray calls;
    // An index listed here makes getRackParameter return nullptr for it.
    std::set<int> hiddenParameters;
    double rackSampleRate = 48000.0;
    float compressorLevelDb = -100.0f, compressorGainDb = 0.0f;
    float limiterPeakLeft = 0.0f, limiterPeakRight = 0.0f, limiterOvershoot = 0.0f;

    // Processor.
    const juce::String getName() const override { return "FakeRack"; }

private:
    juce::AudioProcessorValueTreeState state;
    // Returned by getRack only; the fake's own behaviour rests on `chain`, not on this rack.
    FxRack unusedRack;
};

// The default layout over a fake rack host, with its effect displays and the rack strip, as
// the plug-in's editor puts them together.
class RackTestEditor : public orv::LayoutEditor
{
public:
    // The strip is made only after initialise() succeeds; on failure `strip` stays null, and
    // rack() must then not be called because it dereferences it.
    explicit RackTestEditor (FakeRackHost& h) : orv::LayoutEditor (h), host (h), binder (h)
    {
        if (! initialise())
            return;

        strip = std::make_unique<RackBayComponent> (host, *this);
        // Placed at RackLayout's strip position, with the component's fixed view width.
        strip->setBounds (0, RackLayout::stripTop, RackBayComponent::viewWidth, RackLayout::stripHeight);
        addAndMakeVisible (*strip);
        // Brings the strip in line with the chain the host was given at construction.
        strip->syncWithRack();
    }

    // Releases the strip in the destructor body, ahead of every other member and of the base
    // editor.
    ~RackTestEditor() override { strip.reset(); }

    void paint (juce::Graphics& g) override
    {
        orv::LayoutEditor::paint (g);

        // The strip's panel backgrounds go onto the editor's graphics after the layout, so they
        // are drawn over it.
        if (strip != nullptr)
            strip->paintPanelBackgrounds (g);
    }

    RackBayComponent& rack() { return *strip; }

    FakeRackHost& host;
    FxDisplayBinder binder;
    std::unique_ptr<RackBayComponent> strip;

protected:
    void buildLayout() override { addDefaultLayout(); }

    juce::RangedAudioParameter* findParameter (const ParamRef& ref) override
    {
        // For example, a ref carrying an ID goes to the base editor's lookup, while one with only
        // index 5 becomes host.getRackParameter (5), which is null if 5 is hidden.
        return ref.hasId() ? orv::LayoutEditor::findParameter (ref) : host.getRackParameter (ref.index);
    }

    std::unique_ptr<juce::Component> createCustomComponent (const juce::String& name, int) override
    {
        // Every custom slot name goes to the effect-display factory with the shared binder; the
        // slot number is ignored.
        return createFxDisplay (binder, name);
    }
};

// Records the change gestures and values a parameter reports to its listeners (the host).
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters on destruction, so the recorder must not outlive
    // its parameter.
    explicit GestureRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        // Each change records both its value and a "value" event, so `values` and `events` stay in
        // step.
        values.push_back (value);
        events.add ("value");
    }

    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

    // The events with consecutive value changes counted once: "begin value end".
    juce::String summary() const
    {
        juce::StringArray merged;

        // For example, events begin, value, value, value, end give "begin value end"; a value
        // after an "end" starts a new run.
        for (const auto& e : events)
            if (! (e == "value" && merged.size() > 0 && merged[merged.size() - 1] == "value"))
                merged.add (e);

        return merged.joinIntoString (" ");
    }

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
    juce::StringArray events;
};

inline juce::MouseWheelDetails wheelOf (float deltaX, float deltaY, bool reversed = false)
{
    // Builds a discrete wheel step, neither smooth nor inertial, with the given deltas.
    juce::MouseWheelDetails wheel;
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    return wheel;
}

// A mouse event on a component with its press at `down` (drags report their distance from it).
inline juce::MouseEvent dragEventAt (juce::Component& component, juce::Point<int> down, juce::Point<int> position, bool rightButton = false)
{
    // Press time and event time are both now; the click count is 1 and the event is not marked as
    // dragged.
    const auto mods = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    const auto now = juce::Time::getCurrentTime();
    // `down` becomes the event's mouse-down position, so getDistanceFromDragStart reports position
    // minus down.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), juce::ModifierKeys (mods), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, down.toFloat(), now, 1, false);
}

// A parameter set and read in its own unit.
inline void setReal (juce::RangedAudioParameter& p, float value)
{
    // The value in the parameter's own unit is mapped to 0..1 before notifying, so listeners and
    // the host see the change.
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

inline float realOf (const juce::RangedAudioParameter& p)
{
    // The inverse of setReal: the normalised value is mapped back into the parameter's range.
    return p.convertFrom0to1 (p.getValue());
}

// A display made by the factory, sized as the layout sizes it.
template <typename Display>
struct Made
{
    // The factory's result is kept as a Component; `display` is set, and the component sized, only
    // when it is of type Display.
    Made (FxDisplayBinder& binder, const char* name, int w, int h) : component (createFxDisplay (binder, name))
    {
        display = dynamic_cast<Display*> (component.get());

        if (display != nullptr)
            display->setSize (w, h);
    }

    std::unique_ptr<juce::Component> component;
    // Null when the factory makes nothing or a different type, so tests should check it before
    // use.
    Display* display = nullptr;
};
