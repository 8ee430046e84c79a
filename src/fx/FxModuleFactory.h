#pragma once

#include "IFxModule.h"

#include <memory>

// The eleven module type names, in the order of their parameter blocks.
extern const char* const fxModuleTypeNames[11];

// A new module of the type whose name matches exactly (case-sensitive), or null.
std::unique_ptr<IFxModule> createFxModule (const juce::String& name);

// The enable parameter index of a module type, or -1.
int fxModuleEnableParameterIndex (const juce::String& name);
