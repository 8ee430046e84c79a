#pragma once

#include "editor/DefaultLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Where the skin puts things: the frame sizes of its strips, every control's rectangle as the
// editor will place it (from the shared layout tables), the section plates and the engraved
// labels beside the controls. checkSkinLayout fails the build when anything overlaps.
namespace skin
{
// Width and height of one frame of each image table entry.
juce::Point<int> frameSize (int imageIndex);

enum class ControlKind { toggle, slider, sevenSeg, picker, custom };

struct ControlBox
{
    ControlKind kind;
    int slot;
    juce::String name;            // the parameter ID, or the custom component's name
    int strip;                    // image table entry drawn (-1 for custom components)
    juce::Rectangle<int> bounds;  // editor coordinates
    int rackModule;               // index in rackModuleLayouts, -1 above the rack
};

// Every control of the default layout, alternative knobs included.
const std::vector<ControlBox>& layoutControls();
const ControlBox* findControl (ControlKind kind, int slot);

// A section of the upper panel: a bevelled plate with its engraved title.
struct Plate
{
    const char* title;
    juce::Rectangle<int> area;
};

// An engraved rule across a plate with a title at its left, starting a sub-section.
struct Divider
{
    const char* title;
    int left, right, y;
};

const std::vector<Plate>& plates();
const std::vector<Divider>& dividers();

// The header band along the top edge, holding the logo and the global controls.
constexpr int headerHeight = 48;

// Where a label stands against its control.
enum class Anchor { below, above, aboveLeft, left, right, upperRight, lowerRight };

struct LabelSpec
{
    ControlKind kind;
    int slot;
    const char* text;
    Anchor anchor;
};

// A label placed: its text drawn from `origin` (left end of the baseline) and the box its ink
// covers, both in editor coordinates.
struct PlacedText
{
    juce::String text;
    juce::Point<float> origin;
    juce::Rectangle<float> ink;
    int rackModule; // -1 for the upper panel
};

constexpr float labelHeight = 11.0f, titleHeight = 12.0f;

// Places every label and title with the skin's font.
std::vector<PlacedText> placeLabels (const juce::Font& labelFont);
std::vector<PlacedText> placeTitles (const juce::Font& titleFont);

// Text laid out on one baseline; its ink box relative to the origin.
juce::Rectangle<float> inkBounds (const juce::Font& font, const juce::String& text);

// Decorations drawn around controls on the background (seven-segment bezels, wells of the
// custom components), so labels can be checked against them too.
std::vector<juce::Rectangle<int>> bezelAreas();

// Empty when the layout is sound; else what collides or sticks out.
juce::String checkSkinLayout (const juce::Font& labelFont, const juce::Font& titleFont);

// The module panel a control belongs to, by the rack table's slot ranges; -1 for none.
int rackModuleOf (ControlKind kind, int slot);
} // namespace skin
