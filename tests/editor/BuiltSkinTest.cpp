#include "EditorTestSupport.h"

#include "editor/DefaultLayout.h"
#include "editor/ImageTable.h"
#include "editor/OrvaneAudioProcessorEditor.h"
#include "editor/RackBayComponent.h"
#include "editor/SkinFont.h"
#include "processor/OrvaneAudioProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/ReviewRenders.h"

namespace
{
struct BuiltSkinEditor
{
    BuiltSkinEditor()
        : temp (createUniqueTempFolder ("orvane_built_skin")),
          roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp.getChildFile ("user"))
    {
        editor = std::make_unique<OrvaneAudioProcessorEditor> (processor);
    }

    ~BuiltSkinEditor()
    {
        editor.reset();
        temp.deleteRecursively();
    }

    juce::File temp;
    ScopedResourceRoots roots;
    OrvaneAudioProcessor processor;
    std::unique_ptr<OrvaneAudioProcessorEditor> editor;
};

// The panel with all eleven modules at rest at their home places, wider than the window:
// each module's panel under its controls, the strip's headers, the rail over them. `width`
// takes in the panels right of the editor.
juce::Image renderWithRack (OrvaneAudioProcessorEditor& editor, int width)
{
    const auto& table = imageTable();
    juce::Image image (juce::Image::ARGB, width, editor.getHeight(), true);
    juce::Graphics g (image);

    for (int x = 0; x < width; x += editor.getWidth())
        g.drawImageAt (table[SkinImage::background].image, x, 0);

    for (const auto& module : rackModuleLayouts)
        g.drawImageAt (table[(size_t) module.imageIndex].image, module.x, module.y);

    for (auto* child : editor.getChildren())
        if (child->isVisible())
            g.drawImageAt (child->createComponentSnapshot (child->getLocalBounds()), child->getX(), child->getY());

    for (int x = 0; x < width; x += editor.getWidth())
        g.drawImageAt (table[SkinImage::rackRail].image, x, RackLayout::stripTop);

    return image;
}
} // namespace

TEST (BuiltSkin, TheShippedSkinDressesTheWholeEditor)
{
    BuiltSkinEditor built;
    auto& editor = *built.editor;
    ASSERT_TRUE (editor.resourcesLoaded()) << editor.getErrorText();
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1022, 626));

    for (int i = 0; i < SkinImage::count; ++i)
        EXPECT_TRUE (imageTable()[(size_t) i].image.isValid()) << skinImageEntries[i].name;

    // The rail leaves the rows of the module panels clear.
    const auto& rail = imageTable()[SkinImage::rackRail].image;

    for (const int y : { 0, 6, 183, 189 })
        EXPECT_EQ (rail.getPixelAt (500, y).getAlpha(), 255) << y;

    for (const int y : { 7, 100, 182 })
        for (const int x : { 0, 500, 1021 })
            EXPECT_EQ (rail.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    // The typeface, and the widest names the selectors show without scrolling.
    ASSERT_NE (sharedTypeface(), nullptr);
    EXPECT_EQ (sharedTypeface()->getName(), "Roboto Condensed");
    const auto font = makeSkinFont (13.0f);
    const auto analyzerWidth = font.getStringWidthFloat ("Modern/Bark 24");
    const auto voiceWidth = font.getStringWidthFloat ("Precise");
    EXPECT_LE (analyzerWidth, 114.0f - 24.0f);
    EXPECT_LE (voiceWidth, 64.0f - 24.0f);
    ::testing::Test::RecordProperty ("analyzer_name_width", juce::String (analyzerWidth, 1).toStdString());
    ::testing::Test::RecordProperty ("voice_name_width", juce::String (voiceWidth, 1).toStdString());

    // No two controls showing in the panel overlap (the rack strip lies over its panels).
    std::vector<juce::Component*> shown;

    for (auto* child : editor.getChildren())
        if (child->isVisible() && child->getRight() <= editor.getWidth() && child != editor.getRackStrip())
            shown.push_back (child);

    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                << shown[i]->getBounds().toString() << " and " << shown[j]->getBounds().toString();

    // A preset and a sequence, so every selector shows a name.
    ASSERT_TRUE (built.processor.stepPreset (1));
    ASSERT_GT (built.processor.getSequenceLibrary().size(), 0);
    ASSERT_TRUE (built.processor.loadSequence (built.processor.getSequenceLibrary().getInfos().front().name));
    editor.timerCallback();

    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    savePng (snapshot, "editor.png");

    // All eleven modules, each at home, for the wide render of every panel.
    restoreFxChain (built.processor, "Chorus,Echo,Reverb,Waveshaper,Compressor,DjFilter,EQ,Vowel,Exciter,Bass,Limiter");
    editor.timerCallback();
    const auto wide = renderWithRack (editor, 2200);
    savePng (wide.getClippedImage ({ 0, 0, editor.getWidth(), editor.getHeight() }), "editor-with-rack.png");
    savePng (wide.getClippedImage ({ 0, RackLayout::stripTop, 2200, RackLayout::stripHeight }), "rack-panels.png");

    // Close-ups at twice the size, three across and two down, for checking the details.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const juce::Rectangle<int> area (column * 341, row * 313, 341, 313);
            savePng (wide.getClippedImage (area).rescaled (682, 626, juce::Graphics::lowResamplingQuality),
                     "closeup-" + juce::String (row) + juce::String (column) + ".png");
        }

    // The render is opaque and painted, not the empty image of a failed editor.
    EXPECT_EQ (snapshot.getPixelAt (3, 3).getAlpha(), 255);
    EXPECT_EQ (snapshot.getPixelAt (1018, 620).getAlpha(), 255);

    // The meters at work: a loud input with a tone and low noise through the analyser, the
    // meters ticked once.
    built.processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);
    float lowPassed = 0.0f;

    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto t = (float) (block * 512 + i) / 48000.0f;
            lowPassed += 0.2f * (random.nextFloat() * 2.0f - 1.0f - lowPassed);
            const auto x = 0.45f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * t) + 0.5f * lowPassed;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        built.processor.processBlock (buffer, midi);
    }

    for (auto* child : editor.getChildren())
        if (auto* timer = dynamic_cast<juce::Timer*> (child))
            timer->timerCallback();

    editor.timerCallback();
    savePng (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), "editor-playing.png");
}
