/*
 * Defines the two property identifiers, each built once as a function static, and the helpers that
 * store and match a control's parameter binding and read its dim flag.
 */
#include "ParamRef.h"

const juce::Identifier& orvParamProperty()
{
    static const juce::Identifier id ("orvParam");
    return id;
}

const juce::Identifier& orvDimProperty()
{
    static const juce::Identifier id ("orvDim");
    return id;
}

bool matchesParamRef (const ParamRef& ref, const juce::var& value)
{
    if (ref.hasId())
        return value.isString() && value.toString() == ref.id;

    // The stored form must match the reference's form: an index stored as text, or an ID stored as
    // an integer, never matches.
    return value.isInt() && (int) value == ref.index;
}

bool isDimmed (const juce::Component& component)
{
    // A control without the property yields a void var, which converts to false.
    return (bool) component.getProperties()[orvDimProperty()];
}

void setParamRefProperty (juce::Component& component, const ParamRef& ref)
{
    if (ref.hasId())
        component.getProperties().set (orvParamProperty(), ref.id);
    else if (ref.index >= 0)
        component.getProperties().set (orvParamProperty(), ref.index);
}
