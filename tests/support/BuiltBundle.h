#pragma once

#include <juce_core/juce_core.h>

// The factory content generated into the built bundle.
inline juce::File bundleResources()
{
    return juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources");
}
