// Feeds arbitrary bytes to the editor as its GUI resource file: the strips and typeface it
// takes from it, every strip's last frame drawn and, when there is a typeface, a name drawn in
// it. Whatever the bytes, the load must fail cleanly or leave whole strips.
#include "FuzzEntryPoint.h"
#include "FuzzTempFile.h"

#include "editor/ImageTable.h"
#include "editor/LayoutConfig.h"
#include "editor/SkinFont.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& file = fuzzScratchFile();

    if (! writeFuzzInput (file, data, size))
        return 0;

    juce::String error;

    if (! loadSharedSkin (file, layoutConfig, error))
        return 0;

    juce::Image canvas (juce::Image::ARGB, 64, 32, true);
    juce::Graphics g (canvas);

    for (const auto& strip : imageTable())
    {
        if (strip.frameCount < 1 || strip.frameHeight * strip.frameCount > strip.image.getHeight())
            std::abort();

        strip.drawFrame (g, strip.frameCount - 1, { 0, 0, 64, 32 });
    }

    if (sharedTypeface() != nullptr)
    {
        g.setFont (makeSkinFont (13.0f));
        g.drawText ("Modern/Bark 24", canvas.getBounds(), juce::Justification::centredLeft, true);
    }

    releaseSharedSkin();
    return 0;
}
