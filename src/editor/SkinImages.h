#pragma once

// The entries of the GUI resource file "GUI.orv", as plain data: the editor loads them into
// the image table by these indices and the skin generator draws and checks them.

namespace SkinImage
{
    enum : int
    {
        background = 0, // the editor background; its size is the editor's size
        knobLarge = 1,
        knobMedium = 2,
        knobSmall = 3,
        faderCap = 4,
        lever = 5,
        power = 6,
        link = 7,
        digits = 8,     // frames 0-9 the digits, 10 a minus sign, 11 blank
        lfoWaves = 9,
        filterPass = 10,
        nameBox = 11,
        prevButton = 12, // frame 0 up, 1 pressed
        nextButton = 13,
        rackRail = 14,
        firstFxPanel = 15, // 11 effect panel backgrounds, in the rack module table's order
        count = 26
    };

    constexpr int minusGlyph = 10;
    constexpr int blankGlyph = 11;
}

struct SkinImageEntry
{
    const char* name;
    int frames;
};

inline constexpr SkinImageEntry skinImageEntries[SkinImage::count] = {
    { "panel_composite", 1 },
    { "film_dkblue2_48px_48f", 48 },
    { "film_dkblue2_32px_48f", 48 },
    { "film_metal_24px_48f", 48 },
    { "slider_ltblue_shadow_135px", 1 },
    { "switch_01a_shadow_dn_72px", 2 },
    { "powerbtn_01b_shadow_up_48px", 2 },
    { "linkbtn_01a_blue_shadow_up_48px", 2 },
    { "film_7seg_01a_12px", 12 },
    { "film_lfos", 11 },
    { "film_filter_pass", 3 },
    { "sample_browser_bg", 1 },
    { "sample_browser_prev", 2 },
    { "sample_browser_next", 2 },
    { "rack_rail", 1 },
    { "fx_bg_chorus", 1 },
    { "fx_bg_echo", 1 },
    { "fx_bg_reverb", 1 },
    { "fx_bg_waveshaper", 1 },
    { "fx_bg_compressor", 1 },
    { "fx_bg_djfilter", 1 },
    { "fx_bg_eq", 1 },
    { "fx_bg_vowel", 1 },
    { "fx_bg_exciter", 1 },
    { "fx_bg_bass", 1 },
    { "fx_bg_limiter", 1 },
};

// The entry holding the custom typeface's font file.
inline constexpr const char* skinFontEntry = "jupiterc_font";
