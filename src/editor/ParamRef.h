#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How layout code names a parameter: by its ID when `id` is set, else by its table index.
// A reference with no ID and a negative index names no parameter.
struct ParamRef
{
    int index = -1;
    juce::String id;

    static ParamRef byIndex (int parameterIndex) { return { parameterIndex, {} }; }
    static ParamRef byId (const juce::String& parameterId) { return { -1, parameterId }; }

    bool hasId() const noexcept { return id.isNotEmpty(); }
    bool namesParameter() const noexcept { return hasId() || index >= 0; }
};

// Component properties of the editor's controls: the parameter a control is bound to (its ID
// as text, or its index as an integer) and whether it is dimmed.
const juce::Identifier& orvParamProperty();
const juce::Identifier& orvDimProperty();

// True when a stored `orvParam` value names the same parameter as the reference, in the same
// form (text for an ID, integer for an index).
bool matchesParamRef (const ParamRef& ref, const juce::var& value);

bool isDimmed (const juce::Component& component);

// Stores the reference as `orvParam`; nothing for a reference that names no parameter.
void setParamRefProperty (juce::Component& component, const ParamRef& ref);
