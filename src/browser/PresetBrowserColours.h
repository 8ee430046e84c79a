/*
 * Holds the fixed colours that the preset browser's components and rows draw with, as named
 * constants in one namespace. As inline variables, each constant is one object shared by every
 * file that includes this header, so a change here reaches every user at once.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The preset browser's palette.
namespace PresetBrowserColours
{
inline const juce::Colour background { 0xff141e2c };
inline const juce::Colour treeBackground { 0xff1a2534 };
inline const juce::Colour treeLines { 0xff304050 };
inline const juce::Colour dropIndicator { 0xffe8a040 };
inline const juce::Colour selectedRow { 0xff2a4a6a };
inline const juce::Colour fieldBackground { 0xff0e1c2c };
inline const juce::Colour fieldText { 0xffd0dce8 };
inline const juce::Colour fieldOutline { 0xff304050 };
inline const juce::Colour fieldFocusedOutline { 0xff78aadc };
inline const juce::Colour placeholder { 0xff50607a };
inline const juce::Colour pathLabel { 0xff90b8d8 };
inline const juce::Colour hint { 0xff50607a };
inline const juce::Colour buttonFace { 0xff1e3048 };
inline const juce::Colour buttonText { 0xff90b8d8 };
inline const juce::Colour writableBank { 0xff78aadc };
inline const juce::Colour readOnlyBank { 0xff6a6a6a };
inline const juce::Colour folder { 0xffd4c060 };
inline const juce::Colour writablePreset { 0xffd0dce8 };
inline const juce::Colour readOnlyPreset { 0xff808898 };
// Marks the loaded preset's dot and label in the tree.
inline const juce::Colour currentPreset { 0xffe8a040 };
inline const juce::Colour renameOutline { 0xffe8a040 };
inline const juce::Colour scrollThumb { 0xff3a5a7c };
} // namespace PresetBrowserColours
