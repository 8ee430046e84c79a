#pragma once

#include "SequenceViewGeometry.h"
#include "data/Sequence.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One Sequence drawn as a spectrogram or as a waterfall, with the loop bar above the plot, the
// time ruler below it and a scroll bar at the bottom. The mouse paints levels (the brush),
// drags the trim and loop handles, moves the loop, switches looping on and off by a click on
// the loop, pans, and zooms with the wheel. The view edits the sequence it is given in place
// and tells its owner through the two callbacks; it never talks to the processor.
//
// The plot is rendered into a cached image only when the data, the visible range, the size or
// the level range change; paint blits it and draws the overlays.
class SequenceView : public juce::Component, private juce::ScrollBar::Listener
{
public:
    SequenceView();
    ~SequenceView() override;

    // Drag modes.
    enum DragMode { none = 0, trimStartHandle, trimEndHandle, loopStartHandle, loopEndHandle, loopBody, brush, pan };

    // Set by the owner.
    std::function<void()> onEdited;          // the brush changed level bytes
    std::function<void()> onMarkersChanged;  // the trim range, loop range or loop mode changed
    bool brushMode = false;
    bool isWaterfall = false;
    bool refitLevels = true;   // recompute the level range at the next rebuild
    int lastLoopMode = 1;      // what a click on a switched-off loop brings back
    float playhead = -1.0f;    // play position as a fraction of the frames; -1 none

    // The shown sequence (not owned; none shows "no sequence"), refitted and zoomed to fit.
    // The owner keeps it alive while shown.
    void setSequence (Sequence* newSequence);
    Sequence* getSequence() const noexcept { return sequence; }

    void setVisibleRange (double start, double end);
    void zoomToFit();
    void rebuildImage();

    double getVisibleStart() const noexcept { return visibleStart; }
    double getVisibleEnd() const noexcept { return visibleEnd; }
    float getLevelFloorDb() const noexcept { return levelFloorDb; }
    float getLevelCeilingDb() const noexcept { return levelCeilingDb; }
    int getDragMode() const noexcept { return dragMode; }
    const juce::Image& getCachedImage() const noexcept { return image; }
    const juce::ScrollBar& getScrollBar() const noexcept { return scrollBar; }
    SequenceViewGeometry geometry() const noexcept;

    int hitTestSequenceHandles (juce::Point<float> position) const noexcept;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    bool hasSequence() const noexcept { return sequence != nullptr && sequence->isValid(); }
    void refitLevelRange();
    void renderSpectrogramImage (juce::Image& target) const;
    void drawWaterfallRows (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintLevelBrush (const juce::MouseEvent& e);
    void dragHandle (const juce::MouseEvent& e);

    void paintOverlays (juce::Graphics& g) const;
    void paintRuler (juce::Graphics& g, const SequenceViewGeometry& geo) const;
    void paintWaterfallMarkers (juce::Graphics& g) const;
    void paintSpectrogramOverlay (juce::Graphics& g) const;

    Sequence* sequence = nullptr;
    juce::Image image;

    double visibleStart = 0.0, visibleEnd = 1.0;
    float levelFloorDb = -80.0f, levelCeilingDb = 0.0f;

    int dragMode = none;
    juce::Point<float> downPosition;
    int downLoopStart = 0, downLoopEnd = 0;
    bool movedPastThreshold = false;
    double downVisibleStart = 0.0;

    juce::ScrollBar scrollBar { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequenceView)
};
