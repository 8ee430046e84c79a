#pragma once

#include "DefaultLayout.h"
#include "ImageTable.h"

// What a layout editor loads and how many control slots it has; every editor copies it from
// layoutConfig.
struct LayoutConfig
{
    using ImageLoader = void (*) (const ResourceFile&);

    ImageLoader loadImages;
    int imageCount;
    int backgroundImage;
    const char* fontEntry;
    int toggleCount, sliderCount, sevenSegCount, pickerCount, linkCount, customCount;
};

inline constexpr LayoutConfig layoutConfig {
    &loadSkinImages, SkinImage::count, SkinImage::background, skinFontEntry,
    DefaultLayout::toggleCount, DefaultLayout::sliderCount, DefaultLayout::sevenSegCount,
    DefaultLayout::pickerCount, DefaultLayout::linkCount, DefaultLayout::customCount
};
