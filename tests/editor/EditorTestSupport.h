#pragma once

#include "data/ContainerWriter.h"
#include "data/ResourceFile.h"
#include "data/ResourceRoots.h"
#include "editor/LayoutEditor.h"
#include "editor/SkinImages.h"
#include "support/StubAudioProcessor.h"
#include "support/UniqueTempFolder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

// Test skins: every frame of every strip one solid colour that names it, so the colour of a
// control's centre pixel tells which strip and frame it shows. Red is 9 x the strip, green
// 5 x the frame, blue a fixed marker.
namespace markers
{
inline juce::Colour colourOf (int strip, int frame)
{
    return juce::Colour ((juce::uint8) (strip * 9), (juce::uint8) (frame * 5), (juce::uint8) 0x80);
}

struct Frame
{
    int strip = -1, frame = -1;
    bool operator== (const Frame& other) const { return strip == other.strip && frame == other.frame; }
};

inline std::ostream& operator<< (std::ostream& out, const Frame& f)
{
    return out << "strip " << f.strip << " frame " << f.frame;
}

inline Frame frameOf (juce::Colour c)
{
    if (c.getBlue() != 0x80 || c.getRed() % 9 != 0 || c.getGreen() % 5 != 0)
        return {};

    return { c.getRed() / 9, c.getGreen() / 5 };
}

// Frame sizes of the marker skin: the real skin's, except a wider fader cap so that the
// fader's 34-pixel column lies inside the widget.
inline juce::Point<int> frameSize (int strip)
{
    using namespace SkinImage;

    if (strip >= firstFxPanel && strip < count)
        return { 100, 176 };

    switch (strip)
    {
        case background: return { 1022, 626 };
        case knobLarge: return { 48, 48 };
        case knobMedium: return { 32, 32 };
        case knobSmall: return { 24, 24 };
        case faderCap: return { 40, 16 };
        case lever: return { 20, 28 };
        case power: return { 24, 24 };
        case SkinImage::link: return { 18, 18 };
        case digits: return { 12, 18 };
        case lfoWaves:
        case filterPass: return { 40, 24 };
        case nameBox: return { 196, 24 };
        case prevButton:
        case nextButton: return { 24, 24 };
        case rackRail: return { 1022, 190 };
        default: return { 10, 10 };
    }
}

struct SkinOptions
{
    std::set<int> missing;            // entries left out
    std::map<int, int> extraRows;     // rows added under a strip's last frame
    juce::MemoryBlock font;           // the font entry's bytes; none when empty
    std::set<int> cutShort;           // entries whose PNG loses its second half
};

inline juce::Image stripImage (int strip, int extraRows)
{
    const auto size = frameSize (strip);
    const auto frames = skinImageEntries[strip].frames;
    juce::Image image (juce::Image::ARGB, size.x, size.y * frames + extraRows, true);
    juce::Graphics g (image);

    for (int f = 0; f < frames; ++f)
    {
        g.setColour (colourOf (strip, f));
        g.fillRect (0, f * size.y, size.x, size.y);
    }

    g.setColour (juce::Colours::white);
    g.fillRect (0, size.y * frames, size.x, extraRows);
    return image;
}

inline void writeSkin (const juce::File& file, const SkinOptions& options = {})
{
    juce::Array<ResourceItem> items;

    for (int strip = 0; strip < SkinImage::count; ++strip)
    {
        if (options.missing.count (strip) != 0)
            continue;

        const auto extra = options.extraRows.count (strip) != 0 ? options.extraRows.at (strip) : 0;
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (stripImage (strip, extra), png);

        ResourceItem item;
        item.name = skinImageEntries[strip].name;
        item.data = png.getMemoryBlock();

        if (options.cutShort.count (strip) != 0)
            item.data.setSize (item.data.getSize() / 2);

        items.add (item);
    }

    if (! options.font.isEmpty())
    {
        ResourceItem font;
        font.name = skinFontEntry;
        font.data = options.font;
        items.add (font);
    }

    file.getParentDirectory().createDirectory();
    juce::String error;
    ASSERT_TRUE (writeContainerFile (file, items, error)) << error;
}

// The font entry of the skin the build ships.
inline juce::MemoryBlock builtSkinFont()
{
    ResourceFile file;
    juce::String error;

    if (! file.open (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources/GUI.orv").getFullPathName(), error))
        return {};

    return file.readEntry (skinFontEntry);
}

inline Frame frameAt (const juce::Image& image, juce::Point<int> p)
{
    return frameOf (image.getPixelAt (p.x, p.y));
}
} // namespace markers

// A throwaway processor with a few parameters of each kind, found by ID.
class MarkerProcessor : public StubAudioProcessor
{
public:
    MarkerProcessor()
    {
        addParameter (knob = new juce::AudioParameterFloat (juce::ParameterID { "knob", 1 }, "Knob", 0.0f, 1.0f, 0.0f));
        addParameter (toggle = new juce::AudioParameterBool (juce::ParameterID { "toggle", 1 }, "Toggle", false));
        addParameter (wave = new juce::AudioParameterInt (juce::ParameterID { "wave", 1 }, "Wave", 0, 10, 0));
        addParameter (plain = new juce::AudioParameterFloat (juce::ParameterID { "plain", 1 }, "Plain", 0.0f, 1.0f, 0.0f));
    }

    const juce::String getName() const override { return "Marker"; }

    juce::AudioParameterFloat* knob = nullptr;
    juce::AudioParameterBool* toggle = nullptr;
    juce::AudioParameterInt* wave = nullptr;
    juce::AudioParameterFloat* plain = nullptr;
};

// A layout editor whose layout is whatever the test hands it; the makers are open to tests.
class TestLayoutEditor : public orv::LayoutEditor
{
public:
    using Builder = std::function<void (TestLayoutEditor&)>;

    TestLayoutEditor (juce::AudioProcessor& p, Builder builder, const LayoutConfig& configuration = layoutConfig)
        : orv::LayoutEditor (p), build (std::move (builder))
    {
        initialised = initialise (configuration);
    }

    ~TestLayoutEditor() override = default;

    using orv::LayoutEditor::addCustom;
    using orv::LayoutEditor::addFader;
    using orv::LayoutEditor::addKnob;
    using orv::LayoutEditor::addLink;
    using orv::LayoutEditor::addPicker;
    using orv::LayoutEditor::addSevenSeg;
    using orv::LayoutEditor::addToggle;
    using orv::LayoutEditor::findParameter;

    std::function<std::unique_ptr<juce::Component> (const juce::String&, int)> customs;
    bool initialised = false;

    juce::Image snapshot() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }

protected:
    void buildLayout() override
    {
        if (build)
            build (*this);
    }

    std::unique_ptr<juce::Component> createCustomComponent (const juce::String& name, int slot) override
    {
        return customs ? customs (name, slot) : nullptr;
    }

private:
    Builder build;
};

// A folder standing for the factory folder, holding a marker skin, for as long as it lives.
struct MarkerSkinFolder
{
    explicit MarkerSkinFolder (const markers::SkinOptions& options = {}, bool write = true)
        : root (createUniqueTempFolder ("orvane_skin")), roots (root.getChildFile ("factory"), root.getChildFile ("user"))
    {
        if (write)
            markers::writeSkin (skinFile(), options);
    }

    ~MarkerSkinFolder() { root.deleteRecursively(); }

    juce::File skinFile() const { return root.getChildFile ("factory").getChildFile ("GUI.orv"); }

    juce::File root;
    ScopedResourceRoots roots;
};

inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<int> position, bool rightButton = false)
{
    const auto p = position.toFloat();
    const auto mods = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys (mods), 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &component, &component, now, p, now, 1, false);
}

// Counts the repaints a component asks for (a component without a window paints nothing, but
// its repaint() still reaches its cached image first).
// Repaints of the whole component and of parts (a child's repaint reaches its parent as one).
struct RepaintCounter : public juce::CachedComponentImage
{
    int whole = 0, parts = 0;
    int total() const { return whole + parts; }
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++whole; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++parts; return false; }
    void releaseResources() override {}
};

inline RepaintCounter& countRepaints (juce::Component& component)
{
    auto* counter = new RepaintCounter();
    component.setCachedComponentImage (counter); // which itself repaints once
    counter->whole = counter->parts = 0;
    return *counter;
}

// Runs the message loop until the condition holds (or a generous limit passes).
template <typename Condition>
bool dispatchUntil (Condition&& condition, int limitMs = waiting::patientMs)
{
    return waiting::pumpUntil (condition, limitMs);
}
