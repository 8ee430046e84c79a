/*
 * Mirrors the host's effect chain as a row of panels, one `RackSlot` per chain module, and keeps
 * each module's controls (owned by the editor) lined up with its panel by shifting them by the
 * change in x. `syncWithRack` rebuilds the row from the host, `relayout` packs it left to right at
 * the current scroll, and adding, removing, reordering and panning are driven by the add menu,
 * mouse handlers, wheel and scroll bar, each calling the host and then giving panels new target
 * positions. While anything moves, the real controls are hidden and `paint` draws snapshots
 * captured when the motion began; the timer eases drawn positions toward their targets, and
 * `finishAnimation` or `endPan` settles them, shows the controls again and drops the snapshots.
 * `moduleX` records where each type's controls stand so every move is applied as a delta.
 */
#include "RackBayComponent.h"

#include "ImageTable.h"
#include "LayoutEditor.h"
#include "UiServices.h"
#include "fx/FxRackHost.h"

#include <cmath>

namespace
{
constexpr int addButtonY = 80, addButtonWidth = 40, addButtonHeight = 30;
constexpr int closeBoxWidth = 16;
constexpr int toggleReach = 9; // the enable toggle's square around (panel x + 10, 15)
constexpr int scrollBarY = 183, scrollBarHeight = 7;

// A cast truncates toward zero, so a `shownX` of -2.7 draws at -2; the same rounding is used for
// scroll, targets and drawn positions so they agree to the pixel.
int trunc (float v) noexcept { return (int) v; }

// Hue is treated as degrees and saturation and brightness as percentages, scaled to JUCE's 0 to 1
// ranges, fully opaque; for example 180, 50, 100 becomes 0.5, 0.5, 1.0.
juce::Colour colourOf (const HsbColour& c)
{
    return juce::Colour ((float) c.hue / 360.0f, (float) c.saturation / 100.0f, (float) c.brightness / 100.0f, (juce::uint8) 255);
}

// Null for a negative or past-the-end index or an entry with an invalid image, so callers simply
// draw nothing.
const FilmStrip* skinEntry (int index)
{
    const auto& table = imageTable();
    return index >= 0 && index < (int) table.size() && table[(size_t) index].image.isValid() ? &table[(size_t) index] : nullptr;
}

// `slot.y` is in editor coordinates; subtracting the strip's top gives the panel's top in the
// strip's own coordinates, which hit tests and painting use.
int panelTop (const RackSlot& slot) noexcept { return slot.y - RackLayout::stripTop; }
} // namespace

// `moduleX` starts at each type's default x, where the editor's controls begin; `relayout` later
// moves controls by the difference from these values.
RackBayComponent::RackBayComponent (FxRackHost& h, orv::LayoutEditor& e) : host (h), editor (e)
{
    setOpaque (false);
    setInterceptsMouseClicks (true, true);

    for (const auto& layout : rackModuleLayouts)
        moduleX[layout.name] = layout.x;

    scrollBar.setBounds (0, scrollBarY, viewWidth, scrollBarHeight);
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
    // Wheels over the bar pan the strip through the same path as wheels over the panels, including
    // vertical-only deltas.
    scrollBar.onWheel = [this] (const juce::MouseWheelDetails& wheel) { scrollByWheel (wheel); };
    addAndMakeVisible (scrollBar);
    updateScrollBar();
}

RackBayComponent::~RackBayComponent()
{
    // Stops ticks and scroll-bar callbacks before the members they touch are destroyed.
    stopTimer();
    scrollBar.removeListener (this);

    // JUCE 7 keeps a menu on the screen after whoever opened it has gone.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

//==============================================================================
const RackModuleLayout* RackBayComponent::layoutByName (const juce::String& name) noexcept
{
    // Linear search with case-sensitive comparison; if the table repeated a name, the first row
    // would win.
    for (const auto& layout : rackModuleLayouts)
        if (name == layout.name)
            return &layout;

    return nullptr;
}

const juce::StringArray& RackBayComponent::addMenuOrder()
{
    // The menu shows these in this order, independent of the layout table; a name with no layout
    // row is ignored when picked, because `addModuleFromMenu` requires a layout.
    static const juce::StringArray order { "Waveshaper", "Echo", "Chorus", "Compressor", "Reverb", "DjFilter",
                                           "EQ", "Exciter", "Bass", "Vowel", "Limiter" };
    return order;
}

int RackBayComponent::packedPosition (int slotIndex) const noexcept
{
    // Sums width plus gap of every panel before `slotIndex`, from `firstPanelX`, unscrolled. With
    // `firstPanelX` 10, gap 4 and widths 200 and 150, index 2 gives 10 + 204 + 154 = 368. An index
    // past the end stops at the last slot, giving the total.
    int p = RackLayout::firstPanelX;

    for (int i = 0; i < slotIndex && i < (int) slots.size(); ++i)
        p += slots[(size_t) i].width + RackLayout::panelGap;

    return p;
}

int RackBayComponent::contentTotal() const noexcept
{
    // The x just past the last panel and its trailing gap, before scrolling.
    return packedPosition ((int) slots.size());
}

int RackBayComponent::maxScroll() const noexcept
{
    // `viewWidth - firstPanelX` is the room the panels have. If `firstPanelX` were 10, a content
    // total of 1400 would allow scrolling by 1400 - 1012 = 388; content that fits gives 0.
    return juce::jmax (0, contentTotal() - (viewWidth - RackLayout::firstPanelX));
}

juce::Rectangle<int> RackBayComponent::getAddButtonBounds() const noexcept
{
    // Starts where the first panel would be and takes the rightmost drawn edge plus gap, so the
    // button follows panels while they animate; the maximum is used because during a slide the
    // last slot need not be the rightmost.
    int x = RackLayout::firstPanelX - trunc (scroll);

    for (const auto& slot : slots)
        x = juce::jmax (x, slot.width + trunc (slot.shownX) + RackLayout::panelGap);

    return { x, addButtonY, addButtonWidth, addButtonHeight };
}

bool RackBayComponent::isOverAddButton (juce::Point<int> p) const noexcept
{
    return getAddButtonBounds().contains (p);
}

int RackBayComponent::getModuleX (const juce::String& name) const
{
    // 0 for a name that was never recorded.
    const auto found = moduleX.find (name);
    return found != moduleX.end() ? found->second : 0;
}

// A chain may hold one type twice, but the layout has one set of controls per type: they
// belong to the first panel of that name, which is also the module the engine feeds them to.
// Later twins show their background and header only.
bool RackBayComponent::ownsControls (int slotIndex) const noexcept
{
    for (int i = 0; i < slotIndex; ++i)
        if (slots[(size_t) i].name == slots[(size_t) slotIndex].name)
            return false;

    return true;
}

// Indices the strip hands the host are only right while its panels match the chain; one
// changed elsewhere (a preset, a restored state) may not have been resynchronised yet.
bool RackBayComponent::chainMatchesSlots() const
{
    // Compares count first, then names in order; any difference means the slot indices would name
    // other modules in the host.
    const auto names = host.getFxChainNames();

    if (names.size() != (int) slots.size())
        return false;

    for (int i = 0; i < names.size(); ++i)
        if (names[i] != slots[(size_t) i].name)
            return false;

    return true;
}

void RackBayComponent::startTimerUnlessRunning()
{
    // JUCE's `startTimer` restarts the countdown of a running timer, so calling it on every wheel
    // or scroll event would keep postponing the next tick.
    if (! juce::Timer::isTimerRunning())
        startTimer (tickMs);
}

void RackBayComponent::settleShownPositions() noexcept
{
    // Jumps every panel to its target, ending any easing without a final animation.
    for (auto& slot : slots)
        slot.shownX = slot.targetX;
}

//==============================================================================
juce::StringArray RackBayComponent::syncWithRack()
{
    // All motion state refers to the old slot order, so it is dropped before rebuilding, and the
    // scroll returns to 0.
    dragIndex = -1;
    sliding = panning = backgroundDrag = false;
    scroll = 0.0f;
    snapshots.clear();
    stopTimer();

    std::vector<RackSlot> fresh;
    const auto chain = host.getFxChainNames();

    // Chain names with no layout row get no panel, but they stay in the returned list.
    for (const auto& name : chain)
    {
        const auto* layout = layoutByName (name);

        if (layout == nullptr)
            continue;

        RackSlot slot;
        slot.name = name;
        slot.x = moduleX.count (name) != 0 ? moduleX[name] : layout->x;
        slot.y = layout->y;
        slot.width = layout->width;
        slot.height = layout->height;
        slot.shownX = slot.targetX = (float) slot.x;
        slot.layout = layout;
        fresh.push_back (slot);
    }

    // `relayout` moves controls to the packed positions at scroll 0; settling right after means
    // nothing animates following a resync.
    slots = std::move (fresh);
    relayout();
    settleShownPositions();

    // Every type's controls are visited: those in the chain are shown (which also reapplies toggle
    // links), the rest hidden wherever they stand.
    for (const auto& layout : rackModuleLayouts)
    {
        const bool present = std::any_of (slots.begin(), slots.end(), [&] (const RackSlot& s) { return s.name == layout.name; });

        if (present)
            showModuleControls (layout.name);
        else
            hideModuleControls (layout.name);
    }

    repaint();
    editor.repaint();
    return chain;
}

void RackBayComponent::relayout()
{
    // The scroll is clamped first because removing a panel can shrink `maxScroll` below the
    // current scroll.
    scroll = juce::jlimit (0.0f, (float) maxScroll(), scroll);

    for (int i = 0; i < (int) slots.size(); ++i)
    {
        // A dragged panel keeps the x and targets the drag gave it; its controls are not moved
        // here.
        if (i == dragIndex)
            continue;

        auto& slot = slots[(size_t) i];
        const int newX = packedPosition (i) - trunc (scroll);

        if (ownsControls (i))
        {
            // Measured from where the controls stand, so twins never move them twice.
            auto& standing = moduleX[slot.name];
            // For example, controls standing at 300 for a panel now packed at 250 all move left by
            // 50 and the record becomes 250; a second call with the same layout then finds a delta
            // of 0.
            const int delta = newX - standing;

            if (delta != 0 && slot.layout != nullptr)
                visitModuleControls (*slot.layout, [delta] (juce::Component& c) { c.setTopLeftPosition (c.getX() + delta, c.getY()); });

            standing = newX;
        }

        slot.x = newX;
        // Only the target changes, not `shownX`, so after a removal or drop the timer eases each
        // panel from where it was drawn.
        slot.targetX = (float) newX;
    }

    updateScrollBar();
}

void RackBayComponent::updateScrollBar()
{
    // `contentTotal + firstPanelX - viewWidth` equals `maxScroll`, so the bar's travel over its
    // range matches the scroll's range exactly, and the bar exists only when there is something to
    // scroll.
    if (maxScroll() > 0)
    {
        scrollBar.setVisible (true);
        // The flag makes `scrollBarMoved` ignore calls caused by this update, so setting the range
        // never starts a pan.
        updatingScrollBar = true;
        // Without dontSendNotification JUCE reports these later, after the guard is down.
        scrollBar.setRangeLimits (0.0, (double) (contentTotal() + RackLayout::firstPanelX), juce::dontSendNotification);
        scrollBar.setCurrentRange ((double) scroll, (double) viewWidth, juce::dontSendNotification);
        updatingScrollBar = false;
    }
    else if (scrollBar.isVisible())
    {
        scrollBar.setVisible (false);
    }
}

void RackBayComponent::setScroll (float value)
{
    // Only drawn positions move; `x`, `targetX` and the hidden controls catch up when `endPan`
    // calls `relayout`, so a pan costs one repaint per step and no control moves until it ends.
    scroll = juce::jlimit (0.0f, (float) maxScroll(), value);

    for (int i = 0; i < (int) slots.size(); ++i)
        slots[(size_t) i].shownX = (float) (packedPosition (i) - trunc (scroll));

    updateScrollBar();
    repaint();
}

void RackBayComponent::beginPan()
{
    // Does nothing while already panning or dragging a header. A running slide is finished first
    // so the snapshots show settled panels with their controls visible.
    if (panning || dragIndex >= 0)
        return;

    if (sliding)
        finishAnimation();

    captureSnapshots();
    panning = true;
    hideAllModuleControls();
    editor.repaint();
}

void RackBayComponent::endPan()
{
    if (! panning)
        return;

    panning = false;
    stopTimer();
    // `relayout` applies the final scroll to slots and moves each type's controls by the
    // difference before they are shown again.
    relayout();
    settleShownPositions();
    showAllModuleControls();
    snapshots.clear();
    repaint();
    editor.repaint();
}

void RackBayComponent::finishAnimation()
{
    // Safe to call when not sliding; it then changes nothing.
    if (! sliding)
        return;

    sliding = false;
    stopTimer();
    settleShownPositions();
    showAllModuleControls();
    snapshots.clear();
    repaint();
    editor.repaint();
}

//==============================================================================
void RackBayComponent::timerCallback()
{
    // While panning, the timer only counts idle ticks: any scroll input resets the count, and 8
    // ticks of 16 ms (about 128 ms) without input end the pan, unless the background or the scroll
    // bar is still held.
    if (panning)
    {
        if (backgroundDrag || scrollBar.isMouseButtonDown())
            idleTicks = 0;
        else if (++idleTicks >= idleTicksToEndPan)
            endPan();

        return;
    }

    bool moving = false;

    for (auto& slot : slots)
    {
        // Each tick covers 20% of the remaining distance and snaps within half a pixel; 100 px
        // away becomes 80, then 64, then 51.2, and so on.
        if (std::abs (slot.targetX - slot.shownX) > 0.5f)
        {
            slot.shownX += (slot.targetX - slot.shownX) * 0.2f;
            moving = true;
        }
        else
        {
            slot.shownX = slot.targetX;
        }
    }

    repaint();

    // During a header drag the timer keeps running even with nothing moving, so later target
    // changes from `layoutSlots` animate at once.
    if (! moving && dragIndex < 0)
    {
        if (sliding)
            finishAnimation();

        stopTimer();
    }
}

void RackBayComponent::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // Changes made by `updateScrollBar` are not user scrolling and must not start a pan.
    if (updatingScrollBar)
        return;

    beginPan();
    setScroll ((float) newRangeStart);
    idleTicks = 0;
    startTimerUnlessRunning();
}

bool RackBayComponent::scrollByWheel (const juce::MouseWheelDetails& wheel)
{
    if (dragIndex >= 0 || slots.empty() || maxScroll() <= 0)
        return false;

    beginPan();
    // Uses whichever axis moved more, X on a tie. A positive delta lowers the scroll; `deltaY` 0.5
    // moves it by 45 px toward the start, before clamping.
    auto d = std::abs (wheel.deltaX) >= std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;

    if (wheel.isReversed)
        d = -d;

    setScroll (scroll - d * wheelStep);
    idleTicks = 0;
    startTimerUnlessRunning();
    return true;
}

void RackBayComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    scrollByWheel (wheel);
}

//==============================================================================
void RackBayComponent::captureSnapshots()
{
    // One image per slot in slot order, so indices match `slots`; callers take them while controls
    // are still visible, because `makeSnapshot` paints only visible children.
    snapshots.resize (slots.size());

    for (int i = 0; i < (int) slots.size(); ++i)
        snapshots[(size_t) i] = makeSnapshot (i);
}

juce::Image RackBayComponent::makeSnapshot (int slotIndex) const
{
    const auto& slot = slots[(size_t) slotIndex];
    // A 3 px margin on every side keeps the header outline, drawn just outside the panel, from
    // being cut; painters offset by -3 to match. `jmax` keeps a zero-sized slot's image non-empty.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, slot.width) + 6, juce::jmax (1, slot.height) + 6, true);
    juce::Graphics g (image);
    g.setOrigin ({ 3, 3 });

    // Without a layout the snapshot stays transparent.
    if (slot.layout == nullptr)
        return image;

    if (const auto* background = skinEntry (slot.layout->imageIndex))
        g.drawImageAt (background->image, 0, 0);

    if (ownsControls (slotIndex))
    {
        std::vector<juce::Component*> controls;
        visitModuleControls (*slot.layout, [&] (juce::Component& c) { controls.push_back (&c); });

        // Back to front, as the editor stacks them.
        for (auto* child : editor.getChildren())
        {
            if (! child->isVisible() || std::find (controls.begin(), controls.end(), child) == controls.end())
                continue;

            juce::Graphics::ScopedSaveState state (g);
            // Controls and `slot.x`/`slot.y` are both in editor coordinates, so the difference
            // places each control inside the panel image.
            g.setOrigin ({ child->getX() - slot.x, child->getY() - slot.y });
            g.reduceClipRegion (child->getLocalBounds());
            child->paintEntireComponent (g, false);
        }
    }

    // The header goes last so it covers any control reaching into the band.
    paintModuleHeader (g, 0, 0, slot.width, slot.height, *slot.layout, slot.name);
    return image;
}

//==============================================================================
void RackBayComponent::visitModuleControls (const RackModuleLayout& layout, const std::function<void (juce::Component&)>& visit) const
{
    // A range with a negative first slot visits nothing; slots whose getter returns null are
    // skipped. Both knobs of each alternative pair are visited, so both are moved and hidden
    // together.
    const auto each = [&] (const SlotRange& range, auto getter)
    {
        for (int s = range.first; s >= 0 && s < range.first + range.count; ++s)
            if (juce::Component* c = getter (s))
                visit (*c);
    };

    each (layout.toggles, [this] (int s) -> juce::Component* { return editor.getToggle (s); });
    each (layout.knobs, [this] (int s) -> juce::Component* { return editor.getSlider (s); });
    each (layout.alternativeKnobs, [this] (int s) -> juce::Component* { return editor.getSlider (s); });
    each (layout.pickers, [this] (int s) -> juce::Component* { return editor.getPicker (s); });
    each (layout.customs, [this] (int s) -> juce::Component* { return editor.getCustom (s); });
}

void RackBayComponent::showModuleControls (const juce::String& name)
{
    const auto* layout = layoutByName (name);

    if (layout == nullptr)
        return;

    visitModuleControls (*layout, [] (juce::Component& c) { c.setVisible (true); });

    // Of each pair of alternative knobs only the one its link selects stays.
    for (int s = layout->toggles.first; s >= 0 && s < layout->toggles.first + layout->toggles.count; ++s)
        if (auto* toggle = editor.getToggle (s))
            toggle->applyLinks();
}

void RackBayComponent::hideModuleControls (const juce::String& name)
{
    if (const auto* layout = layoutByName (name))
        visitModuleControls (*layout, [] (juce::Component& c) { c.setVisible (false); });
}

void RackBayComponent::showAllModuleControls()
{
    for (const auto& slot : slots)
        showModuleControls (slot.name);
}

void RackBayComponent::hideAllModuleControls()
{
    for (const auto& slot : slots)
        hideModuleControls (slot.name);
}

//==============================================================================
void RackBayComponent::showAddModuleMenu()
{
    juce::PopupMenu menu;
    // Items act after this method returns, possibly after the strip is gone, so every callback
    // checks the safe pointer.
    juce::Component::SafePointer<RackBayComponent> safeThis (this);

    for (const auto& name : addMenuOrder())
    {
        // Only types not yet in the chain are offered.
        const bool present = std::any_of (slots.begin(), slots.end(), [&] (const RackSlot& s) { return s.name == name; });

        if (! present)
            menu.addItem (name, true, false, [safeThis, name]
                          {
                              if (safeThis != nullptr)
                                  safeThis->addModuleFromMenu (name);
                          });
    }

    // A disabled placeholder keeps the menu from opening empty.
    if (menu.getNumItems() == 0)
        menu.addItem ("(all modules already active)", false, false, nullptr);

    // Each item carries its own action; the answer only says the menu has closed.
    menuOpen = true;
    orv::uiServices().showMenu (menu, juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (getAddButtonBounds())),
                                [safeThis] (int)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->menuOpen = false;
                                });
}

void RackBayComponent::addModuleFromMenu (const juce::String& name)
{
    // Ending motion first means the snapshots below start from settled panels and `slot.x` values.
    if (panning)
        endPan();

    if (sliding)
        finishAnimation();

    // The menu was built from these panels; a chain changed elsewhere since (a preset, a
    // restored state) may already hold the module, which must not arrive twice.
    if (! chainMatchesSlots())
        syncWithRack();

    const auto* layout = layoutByName (name);

    if (layout == nullptr || std::any_of (slots.begin(), slots.end(), [&] (const RackSlot& s) { return s.name == name; }))
        return;

    host.addModule (name);

    RackSlot slot;
    slot.name = name;
    // The new slot is appended at the end of the vector, after the host has been told.
    slot.x = moduleX.count (name) != 0 ? moduleX[name] : layout->x;
    slot.y = layout->y;
    slot.width = layout->width;
    slot.height = layout->height;
    slot.shownX = slot.targetX = (float) slot.x;
    slot.layout = layout;
    slots.push_back (slot);

    showModuleControls (name); // so that the new panel's snapshot shows them
    // Packs the new panel and moves its controls into place; settling keeps the existing panels
    // still, so only the new one animates.
    relayout();
    settleShownPositions();
    captureSnapshots();
    // Controls stay hidden until the slide ends, because the snapshots stand in for them.
    hideAllModuleControls();

    sliding = true;
    slots.back().shownX = (float) viewWidth; // it slides in from the right edge
    startTimer (tickMs);
    repaint();
    editor.repaint();
}

//==============================================================================
int RackBayComponent::insertionIndex (float centre) const noexcept
{
    // Counts the non-dragged panels whose target midpoint lies left of `centre`, giving an index
    // among the remaining panels. With midpoints 100, 300 and 500, a centre of 350 gives 2.
    int result = 0, number = 0;

    for (int i = 0; i < (int) slots.size(); ++i)
    {
        if (i == dragIndex)
            continue;

        ++number;
        const auto& slot = slots[(size_t) i];

        if (slot.targetX + (float) slot.width * 0.5f < centre)
            result = number;
    }

    return result;
}

void RackBayComponent::layoutSlots (int gap)
{
    // Leaves a hole as wide as the dragged panel plus a gap before the `gap`-th remaining panel; a
    // `gap` equal to the remaining count puts the hole at the end. Only targets change, and the
    // timer eases the panels.
    const int draggedWidth = dragIndex >= 0 ? slots[(size_t) dragIndex].width : 0;
    int p = RackLayout::firstPanelX, k = 0;

    for (int j = 0; j < (int) slots.size(); ++j)
    {
        if (j == dragIndex)
            continue;

        if (k == gap)
            p += draggedWidth + RackLayout::panelGap;

        auto& slot = slots[(size_t) j];
        slot.targetX = (float) (p - trunc (scroll));
        p += slot.width + RackLayout::panelGap;
        ++k;
    }
}

void RackBayComponent::mouseDown (const juce::MouseEvent& e)
{
    // Settling first makes every `slot.x` match what is on screen before hit-testing headers.
    if (panning)
        endPan();

    if (sliding)
        finishAnimation();

    const auto p = e.getPosition();

    if (isOverAddButton (p))
    {
        showAddModuleMenu();
        return;
    }

    for (int i = 0; i < (int) slots.size(); ++i)
    {
        auto& slot = slots[(size_t) i];
        const int top = panelTop (slot);

        // Only the header band of a panel reacts; the rightmost `closeBoxWidth` pixels of it
        // remove the module, and the rest starts a drag.
        if (! (slot.x <= p.x && p.x < slot.x + slot.width && top <= p.y && p.y < top + RackLayout::headerHeight))
            continue;

        if (p.x >= slot.x + slot.width - closeBoxWidth)
        {
            // Never remove a module the user did not pick: a chain changed elsewhere and not
            // yet resynchronised gives panels whose positions name other modules.
            if (! chainMatchesSlots())
            {
                syncWithRack();
                return;
            }

            // Snapshots are taken before removal while controls are visible; the removed panel's
            // image is then erased so the list stays parallel to `slots`.
            captureSnapshots();
            host.removeModule (i);
            hideAllModuleControls();
            slots.erase (slots.begin() + i);

            if (i < (int) snapshots.size())
                snapshots.erase (snapshots.begin() + i);

            sliding = true;
            relayout();
            startTimer (tickMs);
            repaint();
            editor.repaint();
        }
        else
        {
            captureSnapshots();
            dragIndex = i;
            // Keeps the grabbed point under the pointer while dragging.
            grabOffset = p.x - slot.x;
            dragX = (float) slot.x;
            slot.shownX = slot.targetX = (float) slot.x;
            hideAllModuleControls();
            startTimer (tickMs);
            repaint();
            editor.repaint();
        }

        return;
    }

    // A press on bare background only arms a pan; the pan itself begins on the first drag, and
    // only when the content can scroll.
    if (maxScroll() > 0)
    {
        backgroundDrag = true;
        backgroundDragStartScroll = scroll;
        backgroundDragStartX = p.x;
    }
}

void RackBayComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (backgroundDrag)
    {
        beginPan();
        // Dragging right scrolls toward the start: a start scroll of 100 and a 30 px move right
        // give 70.
        setScroll (backgroundDragStartScroll - (float) (e.getPosition().x - backgroundDragStartX));
        idleTicks = 0;
        startTimerUnlessRunning();
    }
    else if (dragIndex >= 0)
    {
        dragX = (float) (e.getPosition().x - grabOffset);
        const auto width = slots[(size_t) dragIndex].width;
        // The dragged panel's centre decides which gap opens.
        layoutSlots (insertionIndex (dragX + (float) width * 0.5f));
        repaint();
    }
}

void RackBayComponent::mouseUp (const juce::MouseEvent&)
{
    if (backgroundDrag)
    {
        backgroundDrag = false;

        if (panning)
        {
            idleTicks = 0;
            startTimerUnlessRunning();
        }
    }
    else if (dragIndex >= 0)
    {
        // If the chain changed during the drag, the drop is abandoned and the panels are rebuilt,
        // because `from` and `to` would name other modules.
        if (! chainMatchesSlots())
        {
            syncWithRack();
            return;
        }

        const int from = dragIndex;
        // Computed while `dragIndex` still excludes the dragged panel, so `to` is an index into
        // the list without it, which is what the erase-then-insert below expects.
        const int to = insertionIndex (dragX + (float) slots[(size_t) from].width * 0.5f);
        dragIndex = -1;
        sliding = true;

        auto moved = slots[(size_t) from];
        // The moved panel starts drawn where it was dropped and eases into its packed place.
        moved.shownX = dragX;
        slots.erase (slots.begin() + from);
        slots.insert (slots.begin() + to, moved);

        if (from < (int) snapshots.size())
        {
            auto image = snapshots[(size_t) from];
            snapshots.erase (snapshots.begin() + from);
            // `jmin` covers a snapshot list shorter than `slots`.
            snapshots.insert (snapshots.begin() + juce::jmin (to, (int) snapshots.size()), image);
        }

        // The host gets the same `from` and `to` that were just applied to `slots`.
        host.moveModule (from, to);
        relayout();
        startTimer (tickMs);
        repaint();
    }
}

//==============================================================================
bool RackBayComponent::hitTest (int x, int y)
{
    // Claims the mouse only for the scroll bar, the add button, headers outside the toggle square,
    // and, when panning is possible, bare panel background; everywhere else clicks go to the
    // editor's controls beneath.
    if (scrollBar.isVisible() && scrollBar.getBounds().contains (x, y))
        return true;

    if (isOverAddButton ({ x, y }))
        return true;

    for (const auto& slot : slots)
    {
        const int top = panelTop (slot);
        const bool inHeader = slot.x <= x && x < slot.x + slot.width && top <= y && y < top + RackLayout::headerHeight;
        // The toggle square is 9 px either way around (`slot.x` + 10, 15) in strip coordinates.
        const bool onToggle = std::abs (x - (slot.x + 10)) <= toggleReach && std::abs (y - 15) <= toggleReach;

        if (inHeader && ! onToggle)
            return true;
    }

    if (slots.empty() || maxScroll() <= 0)
        return false;

    const bool inPanel = std::any_of (slots.begin(), slots.end(), [&] (const RackSlot& s)
                                      {
                                          const int top = panelTop (s);
                                          return s.x <= x && x < s.x + s.width && top <= y && y < top + s.height;
                                      });

    if (! inPanel)
        return false;

    // Over a control, the click is the control's; over a panel's bare background, it pans.
    const juce::Point<int> inEditor (x, y + RackLayout::stripTop);
    bool overControl = false;

    for (const auto& layout : rackModuleLayouts)
        visitModuleControls (layout, [&] (juce::Component& c) { overControl = overControl || (c.isVisible() && c.getBounds().contains (inEditor)); });

    return ! overControl;
}

//==============================================================================
void RackBayComponent::paintPanelBackgrounds (juce::Graphics& g) const
{
    // While panels move, their backgrounds are inside the snapshots, so the editor must draw none.
    if (! isIdle())
        return;

    for (const auto& slot : slots)
        if (slot.layout != nullptr)
            if (const auto* background = skinEntry (slot.layout->imageIndex))
                g.drawImageAt (background->image, trunc (slot.shownX), slot.y);
}

void RackBayComponent::paint (juce::Graphics& g)
{
    if (const auto* rail = skinEntry (SkinImage::rackRail))
        g.drawImageAt (rail->image, 0, 0);

    // Snapshots carry a 3 px margin, hence the offset; a panel without one shows only its header.
    const auto paintMoving = [&] (int i)
    {
        const auto& slot = slots[(size_t) i];
        const int x = trunc (slot.shownX), y = panelTop (slot);

        if (i < (int) snapshots.size() && snapshots[(size_t) i].isValid())
            g.drawImageAt (snapshots[(size_t) i], x - 3, y - 3);
        else if (slot.layout != nullptr)
            paintModuleHeader (g, x, y, slot.width, slot.height, *slot.layout, slot.name);
    };

    if (dragIndex < 0)
    {
        for (int i = 0; i < (int) slots.size(); ++i)
        {
            const auto& slot = slots[(size_t) i];

            // At rest the editor has already drawn backgrounds and controls, so the strip adds
            // only headers.
            if (sliding || panning)
                paintMoving (i);
            else if (slot.layout != nullptr)
                paintModuleHeader (g, trunc (slot.shownX), panelTop (slot), slot.width, slot.height, *slot.layout, slot.name);
        }
    }
    else
    {
        for (int i = 0; i < (int) slots.size(); ++i)
            if (i != dragIndex)
                paintMoving (i);

        // The dragged panel is drawn last, above the others, with a shadow offset by 4 px and the
        // snapshot slightly transparent.
        const auto& dragged = slots[(size_t) dragIndex];
        const int px = trunc (dragX), py = panelTop (dragged);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 89));
        g.fillRoundedRectangle ((float) (px + 4), (float) (py + 4), (float) dragged.width, (float) dragged.height, 7.0f);

        if (dragIndex < (int) snapshots.size() && snapshots[(size_t) dragIndex].isValid())
        {
            g.setOpacity (0.88f);
            g.drawImageAt (snapshots[(size_t) dragIndex], px - 3, py - 3);
            g.setOpacity (1.0f);
        }
        else if (dragged.layout != nullptr)
        {
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 136));
            g.fillRoundedRectangle ((float) px, (float) py, (float) dragged.width, (float) dragged.height, 7.0f);
            paintModuleHeader (g, px, py, dragged.width, dragged.height, *dragged.layout, dragged.name);
        }
    }

    // The add button is drawn in every state, at the position `getAddButtonBounds` computes from
    // the drawn panels.
    const auto add = getAddButtonBounds().toFloat();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 38));
    g.drawRoundedRectangle (add, 5.0f, 1.5f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 128));
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText ("+", add, juce::Justification::centred, false);
}

void RackBayComponent::paintModuleHeader (juce::Graphics& g, int x, int y, int w, int h, const RackModuleLayout& layout,
                                          const juce::String& name)
{
    const auto header = colourOf (layout.header);
    const auto light = colourOf (layout.light);

    g.setColour (header);
    g.drawRoundedRectangle ((float) x - 0.5f, (float) y - 0.5f, (float) w + 1.0f, (float) h + 1.0f, 7.0f, 2.5f);

    {
        // The module's enable toggle shows through its corner of the band.
        juce::Graphics::ScopedSaveState state (g);
        // Leaves an 18 px square at the top-left uncovered, where the enable toggle sits.
        g.excludeClipRegion ({ x + 1, y - 1, 18, 18 });
        // The rounded fill gives the band rounded top corners; the plain rectangle from 7 px down
        // squares off its bottom corners.
        g.fillRoundedRectangle ((float) x, (float) y, (float) w, (float) RackLayout::headerHeight, 7.0f);
        g.fillRect (x, y + 7, w, RackLayout::headerHeight - 7);
    }

    g.setColour (light);
    g.setFont (juce::Font ("Liberation Sans", 11.0f, juce::Font::bold));
    // The name starts 22 px in, past the toggle, and stops before the close box; the `jmax` calls
    // keep the width from going negative on narrow panels.
    g.drawText (name, juce::Rectangle<int> (x + 22, y, juce::jmax (0, juce::jmax (0, w - 22) - closeBoxWidth), RackLayout::headerHeight),
                juce::Justification::centredLeft, true);

    // The cross is centred 8 px from the right edge, inside the 16 px strip that `mouseDown`
    // treats as the close box.
    const auto cx = (float) (x + w - 8), cy = (float) (y + 10);
    g.setColour (light.withAlpha ((juce::uint8) 178));
    g.drawLine (cx - 4.0f, cy - 4.0f, cx + 4.0f, cy + 4.0f, 1.5f);
    g.drawLine (cx + 4.0f, cy - 4.0f, cx - 4.0f, cy + 4.0f, 1.5f);
}
