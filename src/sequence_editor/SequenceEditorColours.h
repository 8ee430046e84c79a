#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours the sequence editor's pieces share.
namespace SequenceEditorColours
{
inline const juce::Colour background { 0xff1b2127 };  // window and component
inline const juce::Colour strip { 0xff161b21 };       // strips and lists
inline const juce::Colour outline { 0xff2a3a40 };
inline const juce::Colour active { 0xff2f5d57 };      // active cells, toggled buttons
inline const juce::Colour teal { 0xff35c2a8 };        // loop, played sequence, status text
inline const juce::Colour amber { 0xffe8c15a };       // trim
inline const juce::Colour plot { 0xff0d1116 };
inline const juce::Colour recording { 0xffb03030 };
} // namespace SequenceEditorColours
