#pragma once

#include <juce_graphics/juce_graphics.h>

// The large pictures of the skin: the editor's panel, the effect rack's rails and the effect
// module panels, drawn around the controls of the shared layout tables.
namespace skin
{
struct SkinFonts
{
    juce::Font label, title, logo, subtitle;
};

// The whole editor background: header band with the logo, the section plates with their
// engraved labels, wells for the displays, fader tracks, and the sunken bay of the effect rack.
juce::Image backgroundComposite (const SkinFonts&);

// The rack strip's rails: opaque along its top and bottom edges, clear between them, where the
// module controls show.
juce::Image rackRail();

// The background of one effect module's panel (index in the rack module table). Its top edge
// stays plain for the header the strip draws.
juce::Image effectPanel (int module, const SkinFonts&);

// The rows of the rack strip the rail leaves clear.
constexpr int railClearTop = 7, railClearBottom = 183;
} // namespace skin
