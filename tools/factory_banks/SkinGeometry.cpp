/*
 * Holds the editor's layout geometry and a consistency check for it. layoutControls gathers every
 * toggle, knob, fader, seven-segment display, picker and custom area from the DefaultLayout tables
 * into one list built on first use. Each entry is sized from frameSize and tagged with the rack
 * module owning its slot, or -1 for the upper panel. placeLabels and placeTitles position text by
 * the ink of its glyphs against those boxes, plates and dividers. checkSkinLayout runs overlap and
 * containment checks over all of it and returns the problems found, one per line.
 */
#include "SkinGeometry.h"

namespace skin
{
namespace
{
// Size of the whole editor, used for the background frame, the rack rail's width and the upper
// panel checked below.
constexpr int editorWidth = 1022, editorHeight = 626;

// Returns a rectangle of the given size centred on x, y: 24 by 24 at 100, 50 starts at 88, 38.
juce::Rectangle<int> centred (int x, int y, juce::Point<int> size)
{
    return juce::Rectangle<int> (size.x, size.y).withCentre ({ x, y });
}

// The labels beside the controls, by slot. Lever switches name their two positions.
const LabelSpec labelSpecs[] = {
    // Header
    { ControlKind::custom, 0, "PRESET", Anchor::left },
    { ControlKind::sevenSeg, 0, "VOICES", Anchor::left },
    { ControlKind::toggle, 0, "MPE", Anchor::left },
    { ControlKind::toggle, 1, "MONO", Anchor::upperRight },
    { ControlKind::toggle, 1, "POLY", Anchor::lowerRight },
    { ControlKind::slider, 27, "GLIDE", Anchor::left },
    { ControlKind::toggle, 2, "RETRIG", Anchor::left },

    // Modulator
    { ControlKind::custom, 2, "INPUT", Anchor::above },
    { ControlKind::custom, 3, "ANALYZER", Anchor::aboveLeft },
    { ControlKind::custom, 4, "VOICE", Anchor::aboveLeft },
    { ControlKind::custom, 5, "SEQUENCE", Anchor::aboveLeft },
    { ControlKind::slider, 28, "GAIN", Anchor::left },
    { ControlKind::toggle, 3, "LO CUT", Anchor::left },
    { ControlKind::slider, 31, "ATTACK", Anchor::below },
    { ControlKind::slider, 32, "RELEASE", Anchor::below },
    { ControlKind::slider, 33, "EMPHASIS", Anchor::below },
    { ControlKind::slider, 34, "GATE", Anchor::below },
    { ControlKind::slider, 35, "SHIFT", Anchor::below },
    { ControlKind::slider, 36, "MONITOR", Anchor::below },
    { ControlKind::toggle, 4, "LIVE", Anchor::upperRight },
    { ControlKind::toggle, 4, "SEQ", Anchor::lowerRight },
    { ControlKind::slider, 29, "SPEED", Anchor::below },
    { ControlKind::toggle, 5, "SYNC", Anchor::above },

    // Carrier
    { ControlKind::slider, 37, "FORMANT", Anchor::below },
    { ControlKind::slider, 38, "FORMANT MOD", Anchor::below },
    { ControlKind::slider, 39, "TONE", Anchor::below },
    { ControlKind::slider, 40, "COLOR", Anchor::below },

    // Filter and its LFO
    { ControlKind::slider, 41, "CUTOFF", Anchor::below },
    { ControlKind::slider, 42, "RESO", Anchor::below },
    { ControlKind::toggle, 6, "BYPASS", Anchor::above },
    { ControlKind::picker, 0, "MODE", Anchor::below },
    { ControlKind::slider, 43, "AMOUNT", Anchor::below },
    { ControlKind::slider, 44, "RATE", Anchor::below },
    { ControlKind::toggle, 7, "SYNC", Anchor::below },
    { ControlKind::slider, 46, "PHASE", Anchor::below },
    { ControlKind::slider, 45, "FADE", Anchor::below },
    { ControlKind::slider, 47, "SYM", Anchor::above },
    { ControlKind::picker, 1, "WAVE", Anchor::above },

    // Vibrato
    { ControlKind::slider, 48, "DEPTH", Anchor::below },
    { ControlKind::slider, 49, "RATE", Anchor::below },
    { ControlKind::toggle, 8, "SYNC", Anchor::below },
    { ControlKind::slider, 51, "PHASE", Anchor::below },
    { ControlKind::slider, 50, "FADE", Anchor::below },
    { ControlKind::slider, 52, "SYM", Anchor::above },
    { ControlKind::picker, 2, "WAVE", Anchor::above },

    // Pitch envelope
    { ControlKind::slider, 53, "AMOUNT", Anchor::below },
    { ControlKind::slider, 54, "VELO", Anchor::below },
    { ControlKind::slider, 110, "ATTACK", Anchor::above },
    { ControlKind::slider, 111, "DECAY", Anchor::above },
    { ControlKind::toggle, 9, "SYNC", Anchor::below },

    // Performance
    { ControlKind::sevenSeg, 1, "MW VIB", Anchor::above },
    { ControlKind::slider, 55, "AT VIB", Anchor::above },
    { ControlKind::sevenSeg, 2, "TUNE", Anchor::above },
    { ControlKind::slider, 56, "FINE", Anchor::above },
    { ControlKind::sevenSeg, 3, "BEND", Anchor::above },

    // Unison
    { ControlKind::sevenSeg, 4, "VOICES", Anchor::above },
    { ControlKind::toggle, 10, "ENSEMBLE", Anchor::above },
    { ControlKind::toggle, 10, "UNISON", Anchor::below },
    { ControlKind::slider, 57, "DETUNE", Anchor::below },
    { ControlKind::slider, 58, "SPREAD", Anchor::below },

    // Amp envelope and output
    { ControlKind::slider, 112, "ATTACK", Anchor::below },
    { ControlKind::slider, 113, "DECAY", Anchor::below },
    { ControlKind::slider, 114, "SUSTAIN", Anchor::below },
    { ControlKind::slider, 115, "RELEASE", Anchor::below },
    { ControlKind::slider, 59, "VELO", Anchor::below },
    { ControlKind::slider, 60, "PRESSURE", Anchor::below },
    { ControlKind::toggle, 11, "SYNC", Anchor::right },
    { ControlKind::slider, 61, "OUTPUT", Anchor::below },

    // Effect panels
    { ControlKind::slider, 62, "DEPTH", Anchor::below },
    { ControlKind::slider, 63, "MIX", Anchor::below },

    { ControlKind::slider, 64, "TIME L", Anchor::below },
    { ControlKind::slider, 65, "TIME R", Anchor::below },
    { ControlKind::slider, 66, "FEEDBACK", Anchor::below },
    { ControlKind::slider, 67, "MIX", Anchor::below },
    { ControlKind::toggle, 15, "SYNC", Anchor::upperRight },
    { ControlKind::toggle, 15, "FREE", Anchor::lowerRight },
    { ControlKind::toggle, 16, "PING-PONG", Anchor::upperRight },
    { ControlKind::toggle, 16, "STEREO", Anchor::lowerRight },

    { ControlKind::slider, 68, "SIZE", Anchor::below },
    { ControlKind::slider, 71, "MIX", Anchor::below },
    { ControlKind::slider, 69, "DAMP", Anchor::below },
    { ControlKind::slider, 70, "WIDTH", Anchor::below },

    { ControlKind::slider, 72, "CURVE", Anchor::below },
    { ControlKind::slider, 73, "DRIVE", Anchor::below },
    { ControlKind::slider, 74, "BIAS", Anchor::below },
    { ControlKind::slider, 75, "LEVEL", Anchor::below },
    { ControlKind::slider, 76, "MIX", Anchor::below },

    { ControlKind::slider, 77, "THRESH", Anchor::below },
    { ControlKind::slider, 78, "RATIO", Anchor::below },
    { ControlKind::slider, 79, "ATTACK", Anchor::below },
    { ControlKind::slider, 80, "RELEASE", Anchor::below },
    { ControlKind::slider, 81, "MAKEUP", Anchor::below },

    { ControlKind::slider, 82, "FREQ", Anchor::below },
    { ControlKind::slider, 83, "RESO", Anchor::below },

    { ControlKind::slider, 84, "MORPH", Anchor::below },
    { ControlKind::slider, 85, "SHIFT", Anchor::below },
    { ControlKind::slider, 86, "SHARP", Anchor::below },
    { ControlKind::slider, 87, "MIX", Anchor::below },
    { ControlKind::slider, 88, "DEPTH", Anchor::below },
    { ControlKind::slider, 89, "RATE", Anchor::below },
    { ControlKind::slider, 91, "PHASE", Anchor::below },
    { ControlKind::slider, 90, "FADE", Anchor::below },
    { ControlKind::slider, 92, "SYM", Anchor::right },
    { ControlKind::toggle, 23, "SYNC", Anchor::below },

    { ControlKind::slider, 93, "TUNE", Anchor::below },
    { ControlKind::slider, 94, "DRIVE", Anchor::below },
    { ControlKind::slider, 95, "TIMBRE", Anchor::below },
    { ControlKind::slider, 96, "DENSITY", Anchor::below },
    { ControlKind::slider, 97, "AMOUNT", Anchor::below },

    { ControlKind::slider, 98, "FREQ", Anchor::below },
    { ControlKind::slider, 99, "DRIVE", Anchor::below },
    { ControlKind::slider, 100, "SUB", Anchor::below },
    { ControlKind::slider, 101, "PUNCH", Anchor::below },
    { ControlKind::slider, 102, "AMOUNT", Anchor::below },

    { ControlKind::slider, 103, "DRIVE", Anchor::below },
    { ControlKind::slider, 104, "RELEASE", Anchor::below },
};

// True when two sliders are the on and off slots of one DefaultLayout link, in either order. Such
// pairs may share space, so the overlap check skips them.
bool isAlternativePair (const ControlBox& a, const ControlBox& b)
{
    if (a.kind != ControlKind::slider || b.kind != ControlKind::slider)
        return false;

    for (const auto& l : DefaultLayout::links)
        if ((l.onSlot == a.slot && l.offSlot == b.slot) || (l.onSlot == b.slot && l.offSlot == a.slot))
            return true;

    return false;
}

// Name and bounds, used to identify controls in problem messages.
juce::String describe (const ControlBox& c)
{
    return c.name + " " + c.bounds.toString();
}

// Returns the module's rectangle from rackModuleLayouts. module must be a valid index; callers
// ensure this by testing rackModule against -1 first.
juce::Rectangle<int> panelArea (int module)
{
    const auto& m = rackModuleLayouts[module];
    return { m.x, m.y, m.width, m.height };
}
} // namespace

// Size of one frame of each skin image. It must match the images the painters produce, such as the
// fader cap's 32 by 16 image or one 20 by 28 half of the lever strip. Unknown indices give an
// empty size.
juce::Point<int> frameSize (int imageIndex)
{
    using namespace SkinImage;

    // Effect panel images sit at the end of the index range, from firstFxPanel up to count. Each
    // takes the width of its rack module (indexed from firstFxPanel) and the common panel height.
    if (imageIndex >= firstFxPanel && imageIndex < count)
        return { rackModuleLayouts[imageIndex - firstFxPanel].width, RackLayout::panelHeight };

    switch (imageIndex)
    {
        case background: return { editorWidth, editorHeight };
        case knobLarge: return { 48, 48 };
        case knobMedium: return { 32, 32 };
        case knobSmall: return { 24, 24 };
        case faderCap: return { 32, 16 };
        case lever: return { 20, 28 };
        case power: return { 24, 24 };
        case SkinImage::link: return { 18, 18 };
        case digits: return { 12, 18 };
        case lfoWaves:
        case filterPass: return { 40, 24 };
        case nameBox: return { 196, 24 };
        case prevButton:
        case nextButton: return { 24, 24 };
        case rackRail: return { editorWidth, RackLayout::stripHeight };
        default: return {};
    }
}

// Searches the modules in order and returns the first whose list for this kind holds the slot, or
// -1. Sliders match either main or alternative knobs; seven-segment displays never match.
int rackModuleOf (ControlKind kind, int slot)
{
    for (int m = 0; m < rackModuleCount; ++m)
    {
        const auto& layout = rackModuleLayouts[m];
        const bool inModule = (kind == ControlKind::toggle && layout.toggles.contains (slot))
                           || (kind == ControlKind::slider && (layout.knobs.contains (slot) || layout.alternativeKnobs.contains (slot)))
                           || (kind == ControlKind::picker && layout.pickers.contains (slot))
                           || (kind == ControlKind::custom && layout.customs.contains (slot));

        if (inModule)
            return m;
    }

    return -1;
}

// Built once on first call as a function-local static and never changed afterwards, so pointers
// from findControl stay valid. The order is toggles, knobs, faders, seven-segment displays,
// pickers, customs.
const std::vector<ControlBox>& layoutControls()
{
    static const auto controls = []
    {
        std::vector<ControlBox> list;

        for (const auto& t : DefaultLayout::toggles)
            list.push_back ({ ControlKind::toggle, t.slot, t.parameterId, t.strip, centred (t.x, t.y, frameSize (t.strip)),
                              rackModuleOf (ControlKind::toggle, t.slot) });

        for (const auto& k : DefaultLayout::knobs)
            list.push_back ({ ControlKind::slider, k.slot, k.parameterId, k.strip, centred (k.x, k.y, frameSize (k.strip)),
                              rackModuleOf (ControlKind::slider, k.slot) });

        // Fader bounds cover the whole travel: the cap is centred on f.x, f.y, and the travel is
        // added to its height. A 32 by 16 cap at 100, 200 with travel 80 gives 84, 192, 32, 96.
        // Faders always count as upper panel.
        const auto cap = frameSize (SkinImage::faderCap);

        for (const auto& f : DefaultLayout::faders)
            list.push_back ({ ControlKind::slider, f.slot, f.parameterId, SkinImage::faderCap,
                              { (int) ((float) f.x - (float) cap.x * 0.5f), (int) ((float) f.y - (float) cap.y * 0.5f),
                                cap.x, cap.y + f.travel },
                              -1 });

        // A display is one digit cell wide per digit, so three digits make 36 by 18, centred on
        // s.x, s.y. Seven-segment displays also count as upper panel.
        const auto digit = frameSize (SkinImage::digits);

        for (const auto& s : DefaultLayout::sevenSegs)
            list.push_back ({ ControlKind::sevenSeg, s.slot, s.parameterId, SkinImage::digits,
                              centred (s.x, s.y, { digit.x * s.digits, digit.y }), -1 });

        for (const auto& p : DefaultLayout::pickers)
            list.push_back ({ ControlKind::picker, p.slot, p.parameterId, p.strip, centred (p.x, p.y, frameSize (p.strip)),
                              rackModuleOf (ControlKind::picker, p.slot) });

        // Custom areas have no image (strip -1) and take their bounds as given.
        for (const auto& c : DefaultLayout::customs)
            list.push_back ({ ControlKind::custom, c.slot, c.name, -1, { c.x, c.y, c.width, c.height },
                              rackModuleOf (ControlKind::custom, c.slot) });

        return list;
    }();

    return controls;
}

// Linear search returning the first control of this kind and slot, or nullptr.
const ControlBox* findControl (ControlKind kind, int slot)
{
    for (const auto& c : layoutControls())
        if (c.kind == kind && c.slot == slot)
            return &c;

    return nullptr;
}

// The titled plates of the upper panel. checkSkinLayout requires them to stay inside it, below the
// header, without overlapping.
const std::vector<Plate>& plates()
{
    static const std::vector<Plate> list {
        { "MODULATOR", { 6, 52, 550, 240 } },
        { "CARRIER", { 562, 52, 184, 240 } },
        { "FILTER", { 752, 52, 264, 240 } },
        { "VIBRATO", { 6, 298, 224, 132 } },
        { "PITCH ENV", { 236, 298, 134, 132 } },
        { "PERFORM", { 376, 298, 124, 132 } },
        { "UNISON", { 506, 298, 118, 132 } },
        { "AMP ENVELOPE", { 630, 298, 386, 132 } },
    };

    return list;
}

// Titled dividers; placeTitles uses their left edge and y to place the title.
const std::vector<Divider>& dividers()
{
    static const std::vector<Divider> list {
        { "FILTER LFO", 760, 1008, 186 },
    };

    return list;
}

// Returns the ink box of the text's glyph outlines, laid out from origin 0, 0 on the baseline, so
// its top is usually negative. Aligning this box rather than the font's line box puts the visible
// letters exactly gap pixels from a control.
juce::Rectangle<float> inkBounds (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path.getBounds();
}

// Each label's origin is solved so that its ink, not its font box, sits beside the control. For
// below, with ink top -7 and a control bottom at 100, origin.y is 100 + 3 + 7 = 110 and the ink
// starts at 103.
std::vector<PlacedText> placeLabels (const juce::Font& font)
{
    std::vector<PlacedText> placed;

    for (const auto& layout : labelSpecs)
    {
        const auto* control = findControl (layout.kind, layout.slot);
        // A spec naming a missing control trips the assertion in debug builds and is skipped
        // otherwise.
        jassert (control != nullptr);

        if (control == nullptr)
            continue;

        const auto b = control->bounds.toFloat();
        const auto ink = inkBounds (font, layout.text);
        juce::Point<float> origin;
        constexpr float gap = 3.0f;

        // left and right keep 4 pixels from the control and centre vertically. upperRight and
        // lowerRight name the two positions of a lever, aligned 3 pixels in from the control's top
        // and bottom.
        switch (layout.anchor)
        {
            case Anchor::below: origin = { b.getCentreX() - ink.getCentreX(), b.getBottom() + gap - ink.getY() }; break;
            case Anchor::above: origin = { b.getCentreX() - ink.getCentreX(), b.getY() - gap - ink.getBottom() }; break;
            case Anchor::aboveLeft: origin = { b.getX() + 2.0f - ink.getX(), b.getY() - gap - ink.getBottom() }; break;
            case Anchor::left: origin = { b.getX() - 4.0f - ink.getRight(), b.getCentreY() - ink.getCentreY() }; break;
            case Anchor::right: origin = { b.getRight() + 4.0f - ink.getX(), b.getCentreY() - ink.getCentreY() }; break;
            case Anchor::upperRight: origin = { b.getRight() + 2.0f - ink.getX(), b.getY() + 3.0f - ink.getY() }; break;
            case Anchor::lowerRight: origin = { b.getRight() + 2.0f - ink.getX(), b.getBottom() - 3.0f - ink.getBottom() }; break;
        }

        // Whole pixels keep the engraving crisp.
        origin = { std::round (origin.x), std::round (origin.y) };
        // ink + origin is taken after rounding, so the checks see the text where it will be drawn.
        // The label inherits its control's module.
        placed.push_back ({ layout.text, origin, ink + origin, control->rackModule });
    }

    return placed;
}

std::vector<PlacedText> placeTitles (const juce::Font& font)
{
    std::vector<PlacedText> placed;

    for (const auto& plate : plates())
    {
        const auto ink = inkBounds (font, plate.title);
        // Titles start 9 pixels in and 5 pixels down from the plate's top-left corner, measured by
        // ink.
        const juce::Point<float> origin { (float) plate.area.getX() + 9.0f - ink.getX(), (float) plate.area.getY() + 5.0f - ink.getY() };
        // Titles carry module -1, so checkSkinLayout checks them against the plates.
        placed.push_back ({ plate.title, origin, ink + origin, -1 });
    }

    for (const auto& divider : dividers())
    {
        const auto ink = inkBounds (font, divider.title);
        // Divider titles start at the divider's left edge and centre on its y; only the vertical
        // position is rounded.
        const juce::Point<float> origin { (float) divider.left - ink.getX(), std::round ((float) divider.y - ink.getCentreY()) };
        placed.push_back ({ divider.title, origin, ink + origin, -1 });
    }

    return placed;
}

// The frames drawn around seven-segment displays and custom areas, 2 pixels beyond their bounds,
// which labels must keep clear of.
std::vector<juce::Rectangle<int>> bezelAreas()
{
    std::vector<juce::Rectangle<int>> areas;

    for (const auto& c : layoutControls())
        if (c.kind == ControlKind::sevenSeg || c.kind == ControlKind::custom)
            areas.push_back (c.bounds.expanded (2));

    return areas;
}

// Returns every problem found, one per line, or an empty string when there are none. Each pair is
// tested once, with j after i, so each collision is reported once.
juce::String checkSkinLayout (const juce::Font& labelFont, const juce::Font& titleFont)
{
    juce::StringArray problems;
    const auto& controls = layoutControls();
    const juce::Rectangle<int> upperPanel (0, 0, editorWidth, RackLayout::stripTop);

    // Any two controls that overlap are a problem unless they are an alternative pair.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (controls[i].bounds.intersects (controls[j].bounds) && ! isAlternativePair (controls[i], controls[j]))
                problems.add (describe (controls[i]) + " overlaps " + describe (controls[j]));

    // A box counts as placed when it lies inside the header band or inside some plate shrunk by 2
    // pixels.
    const auto inSomePlate = [] (juce::Rectangle<float> area)
    {
        if (juce::Rectangle<float> (0.0f, 0.0f, (float) editorWidth, (float) headerHeight).contains (area))
            return true;

        for (const auto& plate : plates())
            if (plate.area.reduced (2).toFloat().contains (area))
                return true;

        return false;
    };

    for (const auto& c : controls)
    {
        // Controls outside the rack must lie in the upper panel, either on a plate or in the
        // header.
        if (c.rackModule < 0)
        {
            if (! upperPanel.contains (c.bounds) || ! inSomePlate (c.bounds.toFloat()))
                problems.add (describe (c) + " is not on a plate of the upper panel");

            continue;
        }

        // A module's enable switch sits in the header the strip draws, at its left end.
        const auto panel = panelArea (c.rackModule);
        const auto& layout = rackModuleLayouts[c.rackModule];
        // The enable switch is the module's first toggle and may stand in the strip's header. Its
        // allowed area runs from stripTop to the panel's bottom and is 3 pixels wider on each
        // side. Every other control must sit below the panel header.
        const bool isEnableSwitch = c.kind == ControlKind::toggle && c.slot == layout.toggles.first;
        const auto face = isEnableSwitch ? panel.withTop (RackLayout::stripTop).expanded (3, 0)
                                         : panel.withTrimmedTop (RackLayout::headerHeight);

        if (! face.contains (c.bounds))
            problems.add (describe (c) + " is not on the face of the " + layout.name + " panel");
    }

    for (size_t i = 0; i < plates().size(); ++i)
    {
        const auto& a = plates()[i].area;

        // Plates must lie inside the upper panel below the header, and must not overlap each
        // other.
        if (! upperPanel.withTrimmedTop (headerHeight).contains (a))
            problems.add (juce::String ("plate ") + plates()[i].title + " leaves the upper panel");

        for (size_t j = i + 1; j < plates().size(); ++j)
            if (a.intersects (plates()[j].area))
                problems.add (juce::String ("plates ") + plates()[i].title + " and " + plates()[j].title + " overlap");
    }

    // Labels and titles are checked together, so a title colliding with a label is also reported.
    auto texts = placeLabels (labelFont);

    for (auto& t : placeTitles (titleFont))
        texts.push_back (t);

    const auto bezels = bezelAreas();

    for (size_t i = 0; i < texts.size(); ++i)
    {
        const auto& t = texts[i];
        const auto ink = t.ink;

        for (const auto& c : controls)
            if (ink.intersects (c.bounds.toFloat()))
                problems.add ("the label " + t.text + " covers " + describe (c));

        for (const auto& b : bezels)
            if (ink.intersects (b.toFloat()))
                problems.add ("the label " + t.text + " covers the frame at " + b.toString());

        for (size_t j = i + 1; j < texts.size(); ++j)
            if (ink.expanded (2.0f).intersects (texts[j].ink))
                problems.add ("the labels " + t.text + " and " + texts[j].text + " collide");

        // Text outside the rack must be on a plate or in the header. Rack text must be on its
        // panel's face, below the header and 2 pixels in.
        if (t.rackModule < 0)
        {
            if (! inSomePlate (ink))
                problems.add ("the label " + t.text + " at " + ink.toString() + " is not on a plate");
        }
        else
        {
            const auto face = panelArea (t.rackModule).withTrimmedTop (RackLayout::headerHeight).reduced (2).toFloat();

            if (! face.contains (ink))
                problems.add ("the label " + t.text + " is not on the face of the " + rackModuleLayouts[t.rackModule].name + " panel");
        }
    }

    return problems.joinIntoString ("\n");
}
} // namespace skin
