/*
 * Implements the shared editor base. initialise loads or shares the skin, sizes the slot arrays
 * from the configuration, calls the derived buildLayout and then applies the links. The makers
 * fill slots, bind each control through findParameter and finish it with place. An open-editor
 * count, raised only after a successful initialise, decides when the shared skin is loaded and
 * released. Strip and slot lookups go through range-checked helpers that return a default strip or
 * null for a bad index.
 */
#include "LayoutEditor.h"

#include "DefaultLayout.h"
#include "GuiResourceFile.h"
#include "ImageKey.h"

namespace orv
{
namespace
{
// An out-of-range image index yields a default-constructed FilmStrip, so callers size and draw
// from its default frame values instead of reading past the table.
FilmStrip stripOrEmpty (int index)
{
    const auto& table = imageTable();
    return index >= 0 && index < (int) table.size() ? table[(size_t) index] : FilmStrip();
}

// Returns the raw pointer held in a slot, or null for a negative or too-large slot; the pointer
// type follows the vector, so each getter gets its own control type.
template <typename Slots>
auto* slotOrNull (const Slots& slots, int slot) noexcept
{
    return slot >= 0 && slot < (int) slots.size() ? slots[(size_t) slot].get() : nullptr;
}

// A 40 × 20 frame centred on (100, 50) gives the rectangle (80, 40, 40, 20).
juce::Rectangle<int> centredOn (int x, int y, int width, int height)
{
    return juce::Rectangle<int> (width, height).withCentre ({ x, y });
}
} // namespace

LayoutEditor::LayoutEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}

LayoutEditor::~LayoutEditor()
{
    // Only an editor whose initialise succeeded counted itself, so only it decrements; the last
    // such editor releases the shared skin.
    if (resourcesOk && --openEditorCount() == 0)
        releaseSharedSkin();
}

bool LayoutEditor::initialise()
{
    return initialise (layoutConfig);
}

bool LayoutEditor::initialise (const LayoutConfig& configuration)
{
    // The configuration is stored before loading, so getConfig reports it even when loading fails.
    config = configuration;

    // Only the first editor loads the skin, and later ones reuse it. On failure nothing is counted
    // or built, resourcesOk stays false and only the error size is set.
    if (openEditorCount() == 0 && ! loadSharedSkin (findGuiResourceFile(), config, errorText))
    {
        setSize (errorWidth, errorHeight);
        return false;
    }

    ++openEditorCount();
    resourcesOk = true;

    // A negative count gives an empty array. Each attachment array is sized with its controls, so
    // a slot index valid for one is valid for the other.
    sliders.resize ((size_t) juce::jmax (0, config.sliderCount));
    sliderAttachments.resize (sliders.size());
    toggles.resize ((size_t) juce::jmax (0, config.toggleCount));
    toggleAttachments.resize (toggles.size());
    sevenSegs.resize ((size_t) juce::jmax (0, config.sevenSegCount));
    sevenSegAttachments.resize (sevenSegs.size());
    pickers.resize ((size_t) juce::jmax (0, config.pickerCount));
    pickerAttachments.resize (pickers.size());
    // Links are stored by value, and addLink hands each toggle the address of an entry, so this
    // vector must keep its size once addLink has run.
    links.assign ((size_t) juce::jmax (0, config.linkCount), ControlLink());
    customs.resize ((size_t) juce::jmax (0, config.customCount));
    customNames.clear();

    for (int i = 0; i < config.customCount; ++i)
        customNames.add ({});

    // The editor takes the background frame's size; a bad background index gives the default
    // strip's size instead.
    const auto background = stripOrEmpty (config.backgroundImage);
    setSize (background.frameWidth, background.frameHeight);

    // buildLayout runs after every slot array is sized, so the makers' range checks see the
    // configured counts.
    buildLayout();

    // Links are applied once the whole layout exists, so every slider a link names has already
    // been created.
    for (auto& link : links)
        if (link.button != nullptr)
            link.button->applyLinks();

    return true;
}

//==============================================================================
juce::RangedAudioParameter* LayoutEditor::findParameter (const ParamRef& ref)
{
    // In this base, a reference without an ID binds to nothing; a derived editor can override this
    // to resolve it another way.
    if (! ref.hasId())
        return nullptr;

    // The scan is linear. The first parameter with a matching ID wins, and the result is null when
    // that parameter is not a ranged one.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->paramID == ref.id)
            return dynamic_cast<juce::RangedAudioParameter*> (parameter);

    return nullptr;
}

std::unique_ptr<juce::Component> LayoutEditor::createCustomComponent (const juce::String&, int)
{
    // With no custom components, addCustom only records the name.
    return nullptr;
}

template <typename Control>
void LayoutEditor::place (Control& control, const ParamRef& ref, juce::LookAndFeel& skin, juce::Rectangle<int> bounds)
{
    // Every maker finishes here: the skin, the bounds, and the parameter reference stored as a
    // property, which setDimmed later compares against. The control is then added as a visible
    // child.
    control.setLookAndFeel (&skin);
    control.setBounds (bounds);
    setParamRefProperty (control, ref);
    control.setRepaintsOnMouseActivity (false);
    control.setPaintingIsUnclipped (true);
    addAndMakeVisible (control);
}

void LayoutEditor::addToggle (int slot, const ParamRef& ref, int x, int y, int strip, int hitWidth, int hitHeight, bool invert)
{
    if (slot < 0 || slot >= (int) toggles.size())
        return;

    auto& attachment = toggleAttachments[(size_t) slot];
    // The old attachment is destroyed before the old control is replaced, so it never outlives the
    // control it is attached to.
    attachment.reset();
    auto& toggle = toggles[(size_t) slot];
    toggle = std::make_unique<BtnWidget> (strip, invert);

    auto* parameter = findParameter (ref);

    // An unbound toggle has no attachment behind it, so the editor is repainted on each click
    // instead.
    if (parameter != nullptr)
        attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, *toggle);
    else
        toggle->onClick = [this] { repaint(); }; // it toggles itself

    const auto frame = stripOrEmpty (strip);
    // The hit area is a hitWidth × hitHeight box centred in the frame: a 40 px frame with a
    // hitWidth of 20 accepts clicks from x 10 to 30.
    toggle->setHitArea ((frame.frameWidth - hitWidth) / 2, (frame.frameWidth + hitWidth) / 2,
                        (frame.frameHeight - hitHeight) / 2, (frame.frameHeight + hitHeight) / 2);
    // Only a bound control keeps the reference it was given, so setDimmed for a parameter that was
    // not found cannot match this control.
    place (*toggle, parameter != nullptr ? ref : ParamRef(), widgetLookAndFeel,
           centredOn (x, y, frame.frameWidth, frame.frameHeight));
}

void LayoutEditor::addKnob (int slot, const ParamRef& ref, int x, int y, int strip)
{
    if (slot < 0 || slot >= (int) sliders.size())
        return;

    auto& attachment = sliderAttachments[(size_t) slot];
    // As in addToggle, the attachment is dropped before its slider is replaced.
    attachment.reset();
    auto& knob = sliders[(size_t) slot];
    knob = std::make_unique<Widget> (strip, 0);
    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    auto* parameter = findParameter (ref);

    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *knob);

    const auto frame = stripOrEmpty (strip);
    place (*knob, parameter != nullptr ? ref : ParamRef(), widgetLookAndFeel,
           centredOn (x, y, frame.frameWidth, frame.frameHeight));
}

void LayoutEditor::addFader (int slot, const ParamRef& ref, int x, int y, int travel)
{
    if (slot < 0 || slot >= (int) sliders.size())
        return;

    auto& attachment = sliderAttachments[(size_t) slot];
    attachment.reset();
    auto& fader = sliders[(size_t) slot];
    // A fader always uses the fader cap strip, whatever strips the other makers were given.
    fader = std::make_unique<Widget> (SkinImage::faderCap, travel);
    fader->setSliderStyle (juce::Slider::LinearVertical);
    fader->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    auto* parameter = findParameter (ref);

    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *fader);

    // The fader's column is 34 pixels wide and its cap 11 high, wherever the cap goes.
    const auto cap = stripOrEmpty (SkinImage::faderCap);
    // A cap 30 wide gives x from -2 to 32, which is 34 px centred; a cap 11 high with a travel of
    // 80 gives y from 0 to 91.
    fader->setHitArea ((cap.frameWidth - 34) / 2, (cap.frameWidth + 34) / 2,
                       (cap.frameHeight - 11) / 2, (cap.frameHeight + 11) / 2 + travel);

    // With a 30 × 11 cap, (x, y) = (100, 50) and a travel of 80, the bounds are (85, 44, 30, 91);
    // the half pixel is cut off by the cast.
    const juce::Rectangle<int> bounds ((int) ((float) x - (float) cap.frameWidth * 0.5f),
                                       (int) ((float) y - (float) cap.frameHeight * 0.5f),
                                       cap.frameWidth, cap.frameHeight + travel);
    place (*fader, parameter != nullptr ? ref : ParamRef(), widgetLookAndFeel, bounds);
}

void LayoutEditor::addSevenSeg (int slot, const ParamRef& ref, int x, int y, int digits)
{
    if (slot < 0 || slot >= (int) sevenSegs.size())
        return;

    auto& attachment = sevenSegAttachments[(size_t) slot];
    attachment.reset();
    auto& display = sevenSegs[(size_t) slot];
    display = std::make_unique<Widget7Seg> (digits);
    display->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    display->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    auto* parameter = findParameter (ref);

    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *display);

    // The width is one digit frame per digit: 3 digits of a 12 px frame make 36 px.
    const auto digit = stripOrEmpty (display->getStripIndex());
    place (*display, parameter != nullptr ? ref : ParamRef(), sevenSegLookAndFeel,
           centredOn (x, y, display->getDigits() * digit.frameWidth, digit.frameHeight));
}

void LayoutEditor::addPicker (int slot, const ParamRef& ref, int x, int y, int strip)
{
    if (slot < 0 || slot >= (int) pickers.size())
        return;

    auto& attachment = pickerAttachments[(size_t) slot];
    attachment.reset();
    auto& picker = pickers[(size_t) slot];
    picker = std::make_unique<WaveformWidget> (strip);

    // Items first: the attachment maps the parameter over the items there are.
    const auto frames = stripOrEmpty (strip);

    // Item IDs start at 1 because a combo box reserves ID 0 for no selection; each item's text is
    // the image key for frame f of the strip.
    for (int f = 0; f < frames.frameCount; ++f)
        picker->addItem (encodeImageKey (strip, f), f + 1);

    auto* parameter = findParameter (ref);

    if (parameter != nullptr)
        attachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, *picker);

    place (*picker, parameter != nullptr ? ref : ParamRef(), widgetLookAndFeel,
           centredOn (x, y, frames.frameWidth, frames.frameHeight));
}

void LayoutEditor::addCustom (int slot, const juce::String& name, int x, int y, int width, int height)
{
    if (slot < 0 || slot >= (int) customs.size())
        return;

    // The name is recorded even when no component is created, so getCustomName still reports it.
    customNames.set (slot, name);

    // When createCustomComponent returns null, the slot keeps whatever it held before.
    if (auto component = createCustomComponent (name, slot))
    {
        // Unlike the other makers, this one takes a top-left corner and a size rather than a
        // centre.
        component->setBounds (x, y, width, height);
        addAndMakeVisible (*component);
        customs[(size_t) slot] = std::move (component);
    }
}

void LayoutEditor::addLink (int link, int toggleSlot, int onSlot, int offSlot)
{
    auto* toggle = getToggle (toggleSlot);

    // A link needs an existing toggle and an in-range entry; a missing on or off slider is stored
    // as null.
    if (toggle == nullptr || link < 0 || link >= (int) links.size())
        return;

    auto& entry = links[(size_t) link];
    entry.button = toggle;
    entry.whenOn = getSlider (onSlot);
    entry.whenOff = getSlider (offSlot);
    // The toggle keeps this pointer into links.
    toggle->addLink (&entry);
}

//==============================================================================
void LayoutEditor::setDimmed (const ParamRef& ref, bool dim)
{
    const auto apply = [&] (juce::Component* control)
    {
        // Only controls that carry a matching reference are changed.
        if (control == nullptr || ! matchesParamRef (ref, control->getProperties()[orvParamProperty()]))
            return;

        // A control already in the requested state is left alone, so it is not repainted for
        // nothing.
        if (isDimmed (*control) == dim)
            return;

        control->getProperties().set (orvDimProperty(), dim);
        // A dimmed control takes no clicks, either itself or through its children.
        control->setInterceptsMouseClicks (! dim, ! dim);
        control->repaint();
    };

    // Seven-segment displays and custom components are not visited.
    for (auto& slider : sliders)
        apply (slider.get());

    for (auto& picker : pickers)
        apply (picker.get());

    for (auto& toggle : toggles)
        apply (toggle.get());
}

void LayoutEditor::paint (juce::Graphics& g)
{
    // Without resources only the error face is drawn.
    if (! resourcesOk)
    {
        paintErrorFace (g);
        return;
    }

    const auto background = stripOrEmpty (config.backgroundImage);
    // Frame 0 of the background strip is drawn at its own size.
    background.drawFrame (g, 0, { background.frameWidth, background.frameHeight });
}

void LayoutEditor::paintErrorFace (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();
    g.fillAll (juce::Colour (0xff1a0000));

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    // The title gets 16 px margins and at most 36 px of height.
    g.drawText (processor.getName() + ": Failed to load GUI resources",
                juce::Rectangle<int> (16, 16, juce::jmax (0, width - 32), juce::jmin (juce::jmax (0, height - 32), 36)),
                juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffff8080));
    g.setFont (juce::Font (13.0f));
    // The error text starts at y 60 and may wrap onto at most 4 lines.
    g.drawFittedText (errorText, juce::Rectangle<int> (16, 60, juce::jmax (0, width - 32), juce::jmax (0, height - 76)),
                      juce::Justification::topLeft, 4);
}

//==============================================================================
Widget* LayoutEditor::getSlider (int slot) const noexcept { return slotOrNull (sliders, slot); }
BtnWidget* LayoutEditor::getToggle (int slot) const noexcept { return slotOrNull (toggles, slot); }
Widget7Seg* LayoutEditor::getSevenSeg (int slot) const noexcept { return slotOrNull (sevenSegs, slot); }
WaveformWidget* LayoutEditor::getPicker (int slot) const noexcept { return slotOrNull (pickers, slot); }
juce::Component* LayoutEditor::getCustom (int slot) const noexcept { return slotOrNull (customs, slot); }

juce::String LayoutEditor::getCustomName (int slot) const
{
    // StringArray's index operator gives an empty string for an out-of-range slot.
    return customNames[slot];
}

const ControlLink* LayoutEditor::getLink (int link) const noexcept
{
    // The pointer points into links and stays valid only while that vector keeps its size.
    return link >= 0 && link < (int) links.size() ? &links[(size_t) link] : nullptr;
}

// Makes the toggles, the main knobs, the pickers, and then each alternative knob followed by the
// links made after it, so every toggle and slider a link needs already exists. Faders, displays
// and customs come last.
void LayoutEditor::addDefaultLayout()
{
    for (const auto& t : DefaultLayout::toggles)
        addToggle (t.slot, ParamRef::byIndex (t.parameter), t.x, t.y, t.strip, t.hitWidth, t.hitHeight, t.invert);

    for (const auto& k : DefaultLayout::knobs)
        if (k.slot < DefaultLayout::firstAlternativeKnob)
            addKnob (k.slot, ParamRef::byIndex (k.parameter), k.x, k.y, k.strip);

    for (const auto& p : DefaultLayout::pickers)
        addPicker (p.slot, ParamRef::byIndex (p.parameter), p.x, p.y, p.strip);

    for (const auto& k : DefaultLayout::knobs)
    {
        if (k.slot < DefaultLayout::firstAlternativeKnob)
            continue;

        addKnob (k.slot, ParamRef::byIndex (k.parameter), k.x, k.y, k.strip);

        // A link is made right after the knob named by its madeAfterKnob.
        for (const auto& l : DefaultLayout::links)
            if (l.madeAfterKnob == k.slot)
                addLink (l.link, l.toggleSlot, l.onSlot, l.offSlot);
    }

    for (const auto& f : DefaultLayout::faders)
        addFader (f.slot, ParamRef::byIndex (f.parameter), f.x, f.y, f.travel);

    for (const auto& s : DefaultLayout::sevenSegs)
        addSevenSeg (s.slot, ParamRef::byIndex (s.parameter), s.x, s.y, s.digits);

    for (const auto& c : DefaultLayout::customs)
        addCustom (c.slot, c.name, c.x, c.y, c.width, c.height);
}
} // namespace orv
