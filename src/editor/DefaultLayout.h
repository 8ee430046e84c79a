#pragma once

#include "SkinImages.h"

#include <iterator>

// The editor's default control layout and the effect rack's module table, as plain data with
// no JUCE in it. The main editor's buildLayout walks these rows, the rack strip finds each
// module's controls by their slot numbers, and the skin generator draws the panel, labels and
// effect panels around the same rows, so art and layout cannot drift apart.
//
// Positions are editor pixels: a control's centre (a fader's: its cap's centre at the top of
// its travel), a custom component's top-left corner. Parameters are table indices; the ID
// beside each is there for reading and for the layout tests, binding goes by index.

struct ToggleSlotSpec
{
    int slot, parameter;
    const char* parameterId;
    int x, y, strip, hitWidth, hitHeight;
    bool invert;
};

struct KnobSlotSpec
{
    int slot, parameter;
    const char* parameterId;
    int x, y, strip;
};

struct FaderSlotSpec
{
    int slot, parameter;
    const char* parameterId;
    int x, y, travel;
};

struct SevenSegSlotSpec
{
    int slot, parameter;
    const char* parameterId;
    int x, y, digits;
};

struct PickerSlotSpec
{
    int slot, parameter;
    const char* parameterId;
    int x, y, strip;
};

struct CustomSlotSpec
{
    int slot;
    const char* name;
    int x, y, width, height;
};

// A tempo-sync toggle showing one of two knobs on one spot: `onSlot` while on, `offSlot` while
// off. `madeAfterKnob` is the alternative knob after whose creation the link is made.
struct LinkSpec
{
    int link, toggleSlot, onSlot, offSlot, madeAfterKnob;
};

namespace DefaultLayout
{
// Sizes of the layout editor's slot arrays.
constexpr int toggleCount = 27, sliderCount = 116, sevenSegCount = 5, pickerCount = 4, linkCount = 6, customCount = 13;

// Knob slots from here on are the alternative knobs of linked pairs; each is created, with
// its links, after the pickers.
constexpr int firstAlternativeKnob = 105;

constexpr int leverHit = 14, leverHitHeight = 26, buttonHit = 18;

inline constexpr ToggleSlotSpec toggles[] = {
    { 0, 139, "MpeEnable", 732, 24, SkinImage::lever, leverHit, leverHitHeight, false },
    { 1, 56, "MonoPoly", 760, 24, SkinImage::lever, leverHit, leverHitHeight, true },
    { 2, 57, "MonoRetrigger", 976, 24, SkinImage::lever, leverHit, leverHitHeight, false },
    { 3, 8, "VocLowCut", 57, 255, SkinImage::power, buttonHit, buttonHit, false },
    { 4, 9, "VocSource", 420, 250, SkinImage::lever, leverHit, leverHitHeight, true },
    { 5, 10, "SeqSync", 508, 242, SkinImage::power, buttonHit, buttonHit, false },
    { 6, 18, "FiltBypass", 916, 100, SkinImage::power, buttonHit, buttonHit, false },
    { 7, 36, "FiltLFOSync", 854, 260, SkinImage::power, buttonHit, buttonHit, false },
    { 8, 44, "VibSync", 118, 382, SkinImage::power, buttonHit, buttonHit, false },
    { 9, 33, "PitchEnvSync", 350, 385, SkinImage::power, buttonHit, buttonHit, false },
    { 10, 53, "UnisonMode", 588, 336, SkinImage::lever, leverHit, leverHitHeight, false },
    { 11, 27, "AmpEnvSync", 884, 410, SkinImage::power, buttonHit, buttonHit, false },
    { 12, 62, "ChorusEnable", 50, 451, SkinImage::power, buttonHit, buttonHit, false },
    { 13, 65, "EchoEnable", 150, 451, SkinImage::power, buttonHit, buttonHit, false },
    { 14, 67, "EchoLinked", 190, 511, SkinImage::link, buttonHit, buttonHit, false },
    { 15, 69, "EchoTempoSync", 170, 578, SkinImage::lever, leverHit, leverHitHeight, false },
    { 16, 68, "EchoPingPong", 285, 578, SkinImage::lever, leverHit, leverHitHeight, false },
    { 17, 78, "ReverbEnable", 380, 451, SkinImage::power, buttonHit, buttonHit, false },
    { 18, 83, "WaveshaperEnable", 500, 451, SkinImage::power, buttonHit, buttonHit, false },
    { 19, 89, "CompressorEnable", 750, 451, SkinImage::power, buttonHit, buttonHit, false },
    { 20, 95, "DjFilterEnable", 1000, 451, SkinImage::power, buttonHit, buttonHit, false },
    { 21, 98, "EqEnable", 1110, 451, SkinImage::power, buttonHit, buttonHit, false },
    { 22, 111, "VowelEnable", 1400, 451, SkinImage::power, buttonHit, buttonHit, false },
    { 23, 119, "VowelLfoSync", 1522, 590, SkinImage::power, buttonHit, buttonHit, false },
    { 24, 124, "ExciterEnable", 1710, 451, SkinImage::power, buttonHit, buttonHit, false },
    { 25, 130, "BassEnable", 1884, 451, SkinImage::power, buttonHit, buttonHit, false },
    { 26, 136, "LimiterEnable", 2058, 451, SkinImage::power, buttonHit, buttonHit, false },
};

// Slider slots 27-109; slots 0-26 stay empty.
inline constexpr KnobSlotSpec knobs[] = {
    { 27, 58, "Glide", 869, 24, SkinImage::knobSmall },
    { 28, 7, "VocInGain", 57, 222, SkinImage::knobSmall },
    { 29, 11, "SeqSpeed", 474, 252, SkinImage::knobSmall },
    { 30, 12, "SeqSyncSpd", 474, 252, SkinImage::knobSmall },
    { 31, 0, "VocAtt", 104, 252, SkinImage::knobMedium },
    { 32, 1, "VocRel", 159, 252, SkinImage::knobMedium },
    { 33, 3, "VocEmph", 214, 252, SkinImage::knobMedium },
    { 34, 4, "VocGate", 269, 252, SkinImage::knobMedium },
    { 35, 2, "VocShift", 324, 252, SkinImage::knobMedium },
    { 36, 6, "VocMon", 379, 252, SkinImage::knobMedium },
    { 37, 14, "OscFreq", 608, 120, SkinImage::knobLarge },
    { 38, 15, "OscFreqMod", 700, 120, SkinImage::knobLarge },
    { 39, 16, "OscTone", 608, 234, SkinImage::knobLarge },
    { 40, 17, "OscColor", 700, 234, SkinImage::knobLarge },
    { 41, 20, "FilterCut", 796, 120, SkinImage::knobLarge },
    { 42, 21, "FilterRes", 864, 116, SkinImage::knobMedium },
    { 43, 34, "FiltLFOAmt", 812, 220, SkinImage::knobMedium },
    { 44, 37, "FiltLFOSyncRate", 854, 220, SkinImage::knobMedium },
    { 45, 39, "FiltLFOTime", 934, 249, SkinImage::knobSmall },
    { 46, 40, "FiltLFOPhase", 900, 249, SkinImage::knobSmall },
    { 47, 41, "FiltLFOPW", 946, 212, SkinImage::knobSmall },
    { 48, 42, "VibAmt", 76, 342, SkinImage::knobMedium },
    { 49, 45, "VibSyncRate", 118, 342, SkinImage::knobMedium },
    { 50, 47, "VibTime", 198, 371, SkinImage::knobSmall },
    { 51, 48, "VibPhase", 164, 371, SkinImage::knobSmall },
    { 52, 49, "VibPW", 210, 334, SkinImage::knobSmall },
    { 53, 29, "PitchEnvAmt", 268, 337, SkinImage::knobMedium },
    { 54, 32, "PitchEnvSens", 268, 380, SkinImage::knobSmall },
    { 55, 141, "VibAT", 466, 338, SkinImage::knobSmall },
    { 56, 61, "OscTuneFine", 441, 394, SkinImage::knobSmall },
    { 57, 52, "UnisonDetuneAmt", 540, 390, SkinImage::knobMedium },
    { 58, 54, "UnisonPanAmt", 598, 390, SkinImage::knobMedium },
    { 59, 26, "AmpEnvSens", 898, 326, SkinImage::knobSmall },
    { 60, 140, "AmpEnvAT", 898, 368, SkinImage::knobSmall },
    { 61, 28, "OutputGain", 952, 360, SkinImage::knobLarge },
    { 62, 64, "ChorusIntensity", 85, 511, SkinImage::knobMedium },
    { 63, 63, "ChorusWetDry", 85, 568, SkinImage::knobMedium },
    { 64, 73, "EchoSyncL", 165, 504, SkinImage::knobMedium },
    { 65, 74, "EchoSyncR", 215, 504, SkinImage::knobMedium },
    { 66, 70, "EchoFeedback", 275, 504, SkinImage::knobMedium },
    { 67, 66, "EchoWetDry", 335, 504, SkinImage::knobMedium },
    { 68, 80, "ReverbRoomSize", 398, 511, SkinImage::knobMedium },
    { 69, 81, "ReverbDamping", 398, 568, SkinImage::knobMedium },
    { 70, 82, "ReverbWidth", 452, 568, SkinImage::knobMedium },
    { 71, 79, "ReverbWetDry", 452, 511, SkinImage::knobMedium },
    { 72, 84, "WaveshaperCurve", 515, 504, SkinImage::knobMedium },
    { 73, 85, "WaveshaperDrive", 560, 504, SkinImage::knobMedium },
    { 74, 86, "WaveshaperBias", 605, 504, SkinImage::knobMedium },
    { 75, 87, "WaveshaperLevel", 650, 504, SkinImage::knobMedium },
    { 76, 88, "WaveshaperMix", 702, 504, SkinImage::knobMedium },
    { 77, 90, "CompressorThreshold", 765, 504, SkinImage::knobMedium },
    { 78, 91, "CompressorRatio", 810, 504, SkinImage::knobMedium },
    { 79, 92, "CompressorAttack", 855, 504, SkinImage::knobMedium },
    { 80, 93, "CompressorRelease", 900, 504, SkinImage::knobMedium },
    { 81, 94, "CompressorMakeup", 952, 504, SkinImage::knobMedium },
    { 82, 96, "DjFilterFrequency", 1040, 511, SkinImage::knobMedium },
    { 83, 97, "DjFilterResonance", 1040, 568, SkinImage::knobMedium },
    { 84, 112, "VowelMorph", 1445, 503, SkinImage::knobMedium },
    { 85, 113, "VowelShift", 1505, 503, SkinImage::knobMedium },
    { 86, 114, "VowelSharp", 1565, 503, SkinImage::knobMedium },
    { 87, 117, "VowelMix", 1625, 503, SkinImage::knobMedium },
    { 88, 116, "VowelLfoDepth", 1480, 550, SkinImage::knobMedium },
    { 89, 120, "VowelLfoSyncRt", 1522, 550, SkinImage::knobMedium },
    { 90, 121, "VowelLfoTime", 1602, 579, SkinImage::knobSmall },
    { 91, 122, "VowelLfoPhase", 1568, 579, SkinImage::knobSmall },
    { 92, 123, "VowelLfoPW", 1614, 542, SkinImage::knobSmall },
    { 93, 125, "ExciterTune", 1728, 511, SkinImage::knobMedium },
    { 94, 126, "ExciterDrive", 1782, 511, SkinImage::knobMedium },
    { 95, 127, "ExciterTimbre", 1836, 511, SkinImage::knobMedium },
    { 96, 128, "ExciterDensity", 1755, 568, SkinImage::knobMedium },
    { 97, 129, "ExciterAmount", 1809, 568, SkinImage::knobMedium },
    { 98, 131, "BassFreq", 1902, 511, SkinImage::knobMedium },
    { 99, 133, "BassDrive", 1956, 511, SkinImage::knobMedium },
    { 100, 132, "BassSub", 2010, 511, SkinImage::knobMedium },
    { 101, 134, "BassPunch", 1929, 568, SkinImage::knobMedium },
    { 102, 135, "BassAmount", 1983, 568, SkinImage::knobMedium },
    { 103, 137, "LimiterDrive", 2082, 511, SkinImage::knobMedium },
    { 104, 138, "LimiterRelease", 2082, 568, SkinImage::knobMedium },
    { 105, 35, "FiltLFORate", 854, 220, SkinImage::knobMedium },
    { 106, 43, "VibRate", 118, 342, SkinImage::knobMedium },
    { 107, 71, "EchoFreeL", 165, 504, SkinImage::knobMedium },
    { 108, 72, "EchoFreeR", 215, 504, SkinImage::knobMedium },
    { 109, 115, "VowelLfoRate", 1522, 550, SkinImage::knobMedium },
};

// Slider slots 110-115, over the fader cap strip.
inline constexpr FaderSlotSpec faders[] = {
    { 110, 30, "PitchEnvAtt", 314, 326, 36 },
    { 111, 31, "PitchEnvTime", 348, 326, 36 },
    { 112, 22, "AmpEnvA", 726, 320, 80 },
    { 113, 23, "AmpEnvD", 768, 320, 80 },
    { 114, 24, "AmpEnvS", 810, 320, 80 },
    { 115, 25, "AmpEnvR", 852, 320, 80 },
};

inline constexpr SevenSegSlotSpec sevenSegs[] = {
    { 0, 55, "NumVoices", 672, 24, 2 },
    { 1, 50, "ModWhlVibAmt", 405, 338, 2 },
    { 2, 60, "OscTune", 400, 392, 3 },
    { 3, 59, "BendRange", 478, 392, 2 },
    { 4, 51, "NumUnisonVoices", 536, 336, 1 },
};

inline constexpr PickerSlotSpec pickers[] = {
    { 0, 19, "FilterPass", 942, 140, SkinImage::filterPass },
    { 1, 38, "FiltLFOWave", 900, 213, SkinImage::lfoWaves },
    { 2, 46, "VibWave", 164, 335, SkinImage::lfoWaves },
    { 3, 118, "VowelLfoWave", 1568, 543, SkinImage::lfoWaves },
};

inline constexpr CustomSlotSpec customs[] = {
    { 0, "preset_select", 310, 12, 280, 24 },
    { 1, "band_display", 84, 68, 464, 110 },
    { 2, "input_meter", 47, 82, 20, 122 },
    { 3, "analyzer_select", 84, 194, 170, 24 },
    { 4, "voice_select", 260, 194, 120, 24 },
    { 5, "sequence_select", 386, 194, 162, 24 },
    { 6, "input_light", 406, 266, 50, 12 },
    { 7, "sequence_open", 502, 256, 46, 18 },
    { 8, "echo_bode", 150, 536, 200, 28 },
    { 9, "waveshaper_curve", 500, 539, 220, 68 },
    { 10, "compressor_curve", 750, 539, 220, 68 },
    { 11, "eq_curve", 1110, 473, 260, 140 },
    { 12, "limiter_meter", 2120, 487, 40, 118 },
};

inline constexpr LinkSpec links[] = {
    { 0, 7, 44, 105, 105 },  // "FiltLFOSync": "FiltLFOSyncRate" / "FiltLFORate"
    { 1, 8, 49, 106, 106 },  // "VibSync": "VibSyncRate" / "VibRate"
    { 2, 5, 30, 29, 106 },   // "SeqSync": "SeqSyncSpd" / "SeqSpeed"
    { 3, 15, 64, 107, 107 }, // "EchoTempoSync": "EchoSyncL" / "EchoFreeL"
    { 4, 15, 65, 108, 108 }, // "EchoTempoSync": "EchoSyncR" / "EchoFreeR"
    { 5, 23, 89, 109, 109 }, // "VowelLfoSync": "VowelLfoSyncRt" / "VowelLfoRate"
};

// Parameters with no control in this layout: set in the sequence window ("VocFreeze",
// "SeqTrigger") or through the echo and equaliser displays.
inline constexpr int unboundParameters[] = { 5, 13, 75, 76, 77, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110 };
} // namespace DefaultLayout

//==============================================================================
// The effect rack's module table: one row per module type, in the rack strip's order.

// A run of slot numbers: the first and how many; a first slot of -1 with count 0 is none.
struct SlotRange
{
    int first, count;

    constexpr bool contains (int slot) const noexcept { return count > 0 && slot >= first && slot < first + count; }
};

// Hue in degrees, saturation and brightness in percent.
struct HsbColour
{
    int hue, saturation, brightness;
};

struct RackModuleLayout
{
    const char* name;             // the module type name, as IFxModule::getName gives it
    int x, y, width, height;      // the panel at its home place, all 11 modules in table order
    HsbColour header, light;
    SlotRange toggles, knobs, alternativeKnobs, pickers, customs;
    int imageIndex;               // the panel background's image table entry
};

namespace RackLayout
{
constexpr int panelY = 443, panelHeight = 176;
constexpr int firstPanelX = 40, panelGap = 10;

// The strip sits at (0, stripTop) in the editor; the top of each panel is left for the
// header the strip draws (name band and close cross) over the panel image.
constexpr int stripTop = 436, stripHeight = 190, headerHeight = 20;

constexpr SlotRange none { -1, 0 };
} // namespace RackLayout

inline constexpr RackModuleLayout rackModuleLayouts[] = {
    { "Chorus", 40, 443, 90, 176, { 215, 70, 45 }, { 215, 30, 88 }, { 12, 1 }, { 62, 2 }, RackLayout::none, RackLayout::none, RackLayout::none, SkinImage::firstFxPanel + 0 },
    { "Echo", 140, 443, 220, 176, { 208, 70, 45 }, { 208, 30, 88 }, { 13, 4 }, { 64, 4 }, { 107, 2 }, RackLayout::none, { 8, 1 }, SkinImage::firstFxPanel + 1 },
    { "Reverb", 370, 443, 110, 176, { 220, 70, 45 }, { 220, 30, 88 }, { 17, 1 }, { 68, 4 }, RackLayout::none, RackLayout::none, RackLayout::none, SkinImage::firstFxPanel + 2 },
    { "Waveshaper", 490, 443, 240, 176, { 200, 70, 45 }, { 200, 30, 88 }, { 18, 1 }, { 72, 5 }, RackLayout::none, RackLayout::none, { 9, 1 }, SkinImage::firstFxPanel + 3 },
    { "Compressor", 740, 443, 240, 176, { 205, 70, 45 }, { 205, 30, 88 }, { 19, 1 }, { 77, 5 }, RackLayout::none, RackLayout::none, { 10, 1 }, SkinImage::firstFxPanel + 4 },
    { "DjFilter", 990, 443, 100, 176, { 210, 70, 45 }, { 210, 30, 88 }, { 20, 1 }, { 82, 2 }, RackLayout::none, RackLayout::none, RackLayout::none, SkinImage::firstFxPanel + 5 },
    { "EQ", 1100, 443, 280, 176, { 150, 70, 45 }, { 150, 30, 88 }, { 21, 1 }, RackLayout::none, RackLayout::none, RackLayout::none, { 11, 1 }, SkinImage::firstFxPanel + 6 },
    { "Vowel", 1390, 443, 300, 176, { 285, 60, 48 }, { 285, 25, 90 }, { 22, 2 }, { 84, 9 }, { 109, 1 }, { 3, 1 }, RackLayout::none, SkinImage::firstFxPanel + 7 },
    { "Exciter", 1700, 443, 164, 176, { 45, 70, 45 }, { 45, 30, 88 }, { 24, 1 }, { 93, 5 }, RackLayout::none, RackLayout::none, RackLayout::none, SkinImage::firstFxPanel + 8 },
    { "Bass", 1874, 443, 164, 176, { 15, 70, 45 }, { 15, 30, 88 }, { 25, 1 }, { 98, 5 }, RackLayout::none, RackLayout::none, RackLayout::none, SkinImage::firstFxPanel + 9 },
    { "Limiter", 2048, 443, 124, 176, { 12, 65, 48 }, { 12, 25, 92 }, { 26, 1 }, { 103, 2 }, RackLayout::none, RackLayout::none, { 12, 1 }, SkinImage::firstFxPanel + 10 },
};

constexpr int rackModuleCount = (int) std::size (rackModuleLayouts);
