#pragma once

#include "FilmStrip.h"

#include <vector>

class ResourceFile;

// The skin shared by every open editor of the process: the film strips of the GUI resource
// file and its typeface. Loaded by the first editor, released by the last (see
// orv::LayoutEditor); message thread only, no lock.
using ImageTable = std::vector<FilmStrip>;

ImageTable& imageTable();
juce::Typeface::Ptr& sharedTypeface();

// The number of live editors holding the shared skin.
int& openEditorCount();

// Fills the image table from an opened GUI resource file: every entry of the skin's list, in
// index order, with its frame count; a missing or undecodable entry leaves a null image.
void loadSkinImages (const ResourceFile& file);

// The strip and frame an image key names; strip 0 frame 0 for a key that is too short, has a
// character outside "!" to "~" or names a strip beyond the table.
const FilmStrip& imageForKey (const juce::String& key, int& frame);
