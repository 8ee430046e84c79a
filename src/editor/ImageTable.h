#pragma once

#include "FilmStrip.h"

#include <vector>

class ResourceFile;
struct LayoutConfig;

// The skin shared by every open editor of the process: the film strips of the GUI resource
// file and its typeface. Loaded by the first editor, released by the last (see
// orv::LayoutEditor); message thread only, no lock.
using ImageTable = std::vector<FilmStrip>;

ImageTable& imageTable();
juce::Typeface::Ptr& sharedTypeface();

// The number of live editors holding the shared skin.
int& openEditorCount();

// Reads a GUI resource file into the image table and the shared typeface as the configuration
// says: its strips (each at least one frame, frames of whole rows; a missing or undecodable
// entry a null strip of 0 x 0 frames) and its font entry (kept as it was when the entry is
// missing or no font reader takes it). False, with the reader's message and nothing changed,
// when the file cannot be opened.
bool loadSharedSkin (const juce::File& file, const LayoutConfig& config, juce::String& error);

// Empties the image table and lets the typeface go.
void releaseSharedSkin();

// Fills the image table from an opened GUI resource file: every entry of the skin's list, in
// index order, with its frame count; a missing or undecodable entry leaves a null image.
void loadSkinImages (const ResourceFile& file);

// The strip and frame an image key names; strip 0 frame 0 for a key that is too short, has a
// character outside "!" to "~" or names a strip beyond the table.
const FilmStrip& imageForKey (const juce::String& key, int& frame);
