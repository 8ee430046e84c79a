#pragma once

#include "DefaultLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

class FxRackHost;

namespace orv
{
class LayoutEditor;
}

// One panel of the strip: the module at the same position in the chain.
struct RackSlot
{
    juce::String name;
    int x = 0, y = 0, width = 0, height = 0; // x in strip coordinates (= editor x), y in editor coordinates
    float shownX = 0.0f;                     // where the panel is drawn now
    float targetX = 0.0f;                    // where it is heading
    const RackModuleLayout* layout = nullptr;
};

// The effect rack's lower band of the editor: one panel per chain module, left to right in
// chain order, each the module's background with its own controls (which belong to the
// editor's layout and are moved here by slot number) under a header the strip draws. Modules
// are added with "+", removed with a header's cross, reordered by dragging a header, and the
// strip pans when the panels are wider than the view.
//
// Every rearrangement animates on a 16 ms timer: while panels move, the real controls are
// hidden and each panel is drawn from a snapshot taken when the motion began.
//
// The chain is changed only through the host and read only as its names. Message thread only.
class RackBayComponent : public juce::Component,
                         private juce::Timer,
                         private juce::ScrollBar::Listener
{
public:
    RackBayComponent (FxRackHost& host, orv::LayoutEditor& editor);
    ~RackBayComponent() override;

    // Rebuilds the panels from the host's chain, ending any slide, drag or pan, with the
    // scroll back at 0. The editor calls it whenever the chain's order differs from the one
    // it saw last (which includes the strip's own changes). Returns the chain's names as it
    // read them, which is what the panels now show.
    juce::StringArray syncWithRack();

    // Pans by a wheel event; false (doing nothing) during a header drag or when nothing can
    // pan. The editor forwards wheels over the strip here.
    bool scrollByWheel (const juce::MouseWheelDetails& wheel);

    // The panel backgrounds, drawn by the editor (in its coordinates) behind the controls,
    // only while the strip is at rest.
    void paintPanelBackgrounds (juce::Graphics& g) const;

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // One animation tick (public so that a test can drive the animation by hand).
    void timerCallback() override;

    //==============================================================================
    static constexpr int viewWidth = 1022;
    static constexpr int tickMs = 16;
    static constexpr int idleTicksToEndPan = 8;
    static constexpr float wheelStep = 90.0f; // pixels per wheel unit

    // The module table's row of a type name (exact match), or none.
    static const RackModuleLayout* layoutByName (const juce::String& name) noexcept;

    // The header an idle panel shows: outline, coloured name band, close cross.
    static void paintModuleHeader (juce::Graphics& g, int x, int y, int w, int h, const RackModuleLayout& layout,
                                   const juce::String& name);

    // The add menu's choices, in menu order.
    static const juce::StringArray& addMenuOrder();

    // State, for the editor and tests.
    const std::vector<RackSlot>& getSlots() const noexcept { return slots; }
    bool isSliding() const noexcept { return sliding; }
    bool isPanning() const noexcept { return panning; }
    bool isIdle() const noexcept { return dragIndex < 0 && ! sliding && ! panning; }
    int getDragIndex() const noexcept { return dragIndex; }
    float getScroll() const noexcept { return scroll; }
    int getSnapshotCount() const noexcept { return (int) snapshots.size(); }
    int contentTotal() const noexcept;
    int maxScroll() const noexcept;
    juce::Rectangle<int> getAddButtonBounds() const noexcept;
    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
    int getModuleX (const juce::String& name) const;
    bool isTicking() const noexcept { return juce::Timer::isTimerRunning(); }
    bool isMenuOpen() const noexcept { return menuOpen; }

private:
    // A horizontal bar that hands wheels to the strip: X11 wheels carry only a vertical
    // delta, which JUCE's horizontal bar would ignore.
    struct WheelBar : juce::ScrollBar
    {
        WheelBar() : juce::ScrollBar (false) {}
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
        {
            if (onWheel)
                onWheel (wheel);
        }
        std::function<void (const juce::MouseWheelDetails&)> onWheel;
    };

    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    void showAddModuleMenu();
    void addModuleFromMenu (const juce::String& name);
    void relayout();
    void layoutSlots (int gap);
    int insertionIndex (float centre) const noexcept;
    void setScroll (float value);
    void beginPan();
    void endPan();
    void finishAnimation();
    void updateScrollBar();
    void captureSnapshots();
    juce::Image makeSnapshot (int slotIndex) const;
    void visitModuleControls (const RackModuleLayout& layout, const std::function<void (juce::Component&)>& visit) const;
    void showModuleControls (const juce::String& name);
    void hideModuleControls (const juce::String& name);
    void showAllModuleControls();
    void hideAllModuleControls();
    bool isOverAddButton (juce::Point<int> p) const noexcept;

    int packedPosition (int slotIndex) const noexcept;
    bool ownsControls (int slotIndex) const noexcept;
    bool chainMatchesSlots() const;
    void startTimerUnlessRunning();
    void settleShownPositions() noexcept;

    FxRackHost& host;
    orv::LayoutEditor& editor;

    std::vector<RackSlot> slots;
    std::vector<juce::Image> snapshots; // parallel to slots while panels move, else empty

    int dragIndex = -1;
    int grabOffset = 0;
    float dragX = 0.0f;

    bool sliding = false, panning = false, updatingScrollBar = false;
    bool menuOpen = false;
    int idleTicks = 0;

    // Where each module's controls stand now (absent modules too: theirs stay hidden there).
    std::map<juce::String, int> moduleX;

    float scroll = 0.0f;
    WheelBar scrollBar;

    bool backgroundDrag = false;
    int backgroundDragStartX = 0;
    float backgroundDragStartScroll = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackBayComponent)
};
