#include "SequenceEditorTestSupport.h"

#include "sequence_editor/SequenceEditorLayout.h"
#include "sequence_editor/SequenceEditorWindow.h"

#include <map>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace seqtest;

namespace
{
// Whether a text fitted into an area the way JUCE's text drawing fits it comes out whole: every
// character drawn (squeezed, shrunk or on two lines if need be), none given up for an
// ellipsis, and nothing outside the area's sides.
bool isDrawnWhole (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                   juce::Justification justification, int maximumLines, float minimumHorizontalScale)
{
    if (text.isEmpty())
        return true;

    if (area.isEmpty())
        return false;

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                          (float) area.getHeight(), justification, maximumLines, minimumHorizontalScale);
    juce::String drawn;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (! glyphs.getGlyph (i).isWhitespace())
            drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());

    const auto box = glyphs.getBoundingBox (0, -1, true);
    return drawn == text.removeCharacters (" \t")
           && box.getX() >= (float) area.getX() - 0.5f && box.getRight() <= (float) area.getRight() + 0.5f;
}

// A text button's text as the stock look-and-feel draws it: the font the editor's
// look-and-feel picks for it, between the corner indents.
bool isButtonTextWhole (juce::TextButton& button, const juce::String& text)
{
    const auto original = button.getButtonText();
    button.setButtonText (text);
    auto& lf = button.getLookAndFeel();
    const auto font = lf.getTextButtonFont (button, button.getHeight());
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const juce::Rectangle<int> area (leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent,
                                     button.getHeight() - 2 * yIndent);
    const bool whole = isDrawnWhole (font, text, area, juce::Justification::centred, 2, 0.0f);
    button.setButtonText (original);
    return whole;
}

bool isLabelTextWhole (juce::Label& label, const juce::String& text)
{
    auto& lf = label.getLookAndFeel();
    const auto font = lf.getLabelFont (label);
    const auto area = lf.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    const int lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
    return isDrawnWhole (font, text, area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
}

// Every text a control can show, beyond the one it shows now.
std::vector<juce::String> textsOf (juce::Component& control)
{
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&control))
    {
        std::vector<juce::String> items;

        for (int i = 0; i < combo->getNumItems(); ++i)
            items.push_back (combo->getItemText (i));

        return items;
    }

    if (auto* button = dynamic_cast<juce::TextButton*> (&control))
    {
        const auto text = button->getButtonText();

        if (text == "Waterfall")
            return { text, "Spectrogram" };
        if (text == "Save")
            return { text, "Save*" };
        if (text == "Record")
            return { text, "Stop" };

        return { text };
    }

    if (auto* label = dynamic_cast<juce::Label*> (&control))
        return { label->getText() };

    return {};
}

// The controls whose width does not grow with the editor, and that width: what the layout
// asks for them.
std::map<juce::Component*, int> fixedWidths (SequenceEditorComponent& editor)
{
    std::map<juce::Component*, int> atDefault, fixed;
    editor.setSize (SequenceEditorWindow::defaultWidth, SequenceEditorWindow::defaultHeight);

    for (auto* child : editor.getChildren())
        atDefault[child] = child->getWidth();

    editor.setSize (2400, 1600);

    for (auto* child : editor.getChildren())
        if (child->getWidth() == atDefault[child])
            fixed[child] = child->getWidth();

    return fixed;
}

// What the editor's layout gets wrong at its current size: controls hidden, outside the editor,
// narrower than the layout asks, overlapping one another, or showing a text cut short.
std::vector<juce::String> layoutFaults (SequenceEditorComponent& editor, const std::map<juce::Component*, int>& fixed,
                                        const std::vector<juce::String>& infoTexts,
                                        const std::vector<juce::String>& statusTexts)
{
    std::vector<juce::String> faults;
    const auto children = editor.getChildren();
    const auto nameOf = [] (juce::Component* c)
    {
        if (c->getComponentID().isNotEmpty())
            return c->getComponentID();

        if (auto* label = dynamic_cast<juce::Label*> (c))
            return "label \"" + label->getText() + "\"";

        return c->getName().isNotEmpty() ? c->getName() : juce::String (typeid (*c).name());
    };

    for (auto* child : children)
    {
        const auto name = nameOf (child);

        if (! child->isVisible() || child->getBounds().isEmpty())
            faults.push_back (name + " is not shown");
        else if (! editor.getLocalBounds().contains (child->getBounds()))
            faults.push_back (name + " lies outside the editor");

        if (const auto asked = fixed.find (child); asked != fixed.end() && child->getWidth() < asked->second)
            faults.push_back (name + " has " + juce::String (child->getWidth()) + " of its " + juce::String (asked->second) + " px");

        for (auto* other : children)
            if (other != child && children.indexOf (other) > children.indexOf (child)
                && child->getBounds().intersects (other->getBounds()))
                faults.push_back (name + " overlaps " + nameOf (other));

        auto texts = textsOf (*child);

        if (child->getComponentID() == "info")
            texts = infoTexts;
        else if (child->getComponentID() == "status")
            texts = statusTexts;

        for (const auto& text : texts)
        {
            bool whole = true;

            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                whole = isButtonTextWhole (*button, text);
            else if (auto* label = dynamic_cast<juce::Label*> (child))
                whole = isLabelTextWhole (*label, text);
            else if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
                for (auto* part : combo->getChildren())
                    if (auto* comboLabel = dynamic_cast<juce::Label*> (part))
                        whole = isLabelTextWhole (*comboLabel, text);

            if (! whole)
                faults.push_back (name + " cuts \"" + text + "\" short at " + juce::String (child->getWidth()) + " px");
        }
    }

    return faults;
}

juce::String joined (const std::vector<juce::String>& lines)
{
    juce::StringArray a;

    for (const auto& line : lines)
        a.add (line);

    return a.joinIntoString ("\n");
}
} // namespace

TEST (SequenceEditorLayout, EveryControlShowsItsWholeTextFromTheWindowsMinimumSizeUp)
{
    // The built bundle's factory sequences: their info lines are what the top line must hold.
    const auto temp = createUniqueTempFolder ("orvane_sequence_layout");
    ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp.getChildFile ("user"));
    FakeUiServices ui;
    {
        OrvaneAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        SequenceEditorComponent editor (processor);
        ASSERT_GT (editor.getSequenceNames().size(), 0);

        std::vector<juce::String> infoTexts;

        for (const auto& name : editor.getSequenceNames())
        {
            editor.selectSequenceByName (name);
            infoTexts.push_back (editor.getInfoText());
        }

        // An import of a file with an everyday name, and a take that could not be saved.
        auto imported = makeSequence (159, 257, 93.75f, 12.5f);
        imported.loopMode = 0;
        editor.importFinished (imported, "Imported/sung phrase", {});
        infoTexts.push_back (editor.getInfoText());
        infoTexts.push_back (editor.getInfoText().replace ("Imported/sung phrase  (imported, unsaved)",
                                                          "Recorded/Take  (recorded, unsaved)"));

        const std::vector<juce::String> statusTexts {
            "set the vocoder's Source to Seq to hear it",
            "recording from the live input... 59.9 s",
            "saved Recorded/2026-03-01 12-00-00",
            "saved Snapshots/2026-03-01 12-00-00 -- pick it in a step",
            "cropped to the trim region -- Save or Save Clip As to keep it",
            "imported 12.50 s -- set the trim and loop, then Save Clip As",
            "only a user sequence can be edited in place -- duplicate it first",
            "not saved: nothing was recorded",
        };

        const int minimumWidth = SequenceEditorLayout::minimumWidth, minimumHeight = SequenceEditorLayout::minimumHeight;
        const auto fixed = fixedWidths (editor);
        ASSERT_GE (fixed.size(), 20u); // the tool row, the labels, the step row's ends

        // At the minimum, at the size the window opens at, and at its largest.
        for (auto [w, h] : { std::pair { minimumWidth, minimumHeight }, std::pair { minimumWidth + 1, minimumHeight },
                             std::pair { SequenceEditorWindow::defaultWidth, SequenceEditorWindow::defaultHeight },
                             std::pair { 2400, 1600 } })
        {
            editor.setSize (w, h);
            const auto faults = layoutFaults (editor, fixed, infoTexts, statusTexts);
            EXPECT_TRUE (faults.empty()) << w << " x " << h << ":\n" << joined (faults);
        }

        // The minimum is the narrowest such size: a pixel less and the tool row gives way.
        editor.setSize (minimumWidth - 1, minimumHeight);
        EXPECT_FALSE (layoutFaults (editor, fixed, infoTexts, statusTexts).empty());
    }
    temp.deleteRecursively();
}
