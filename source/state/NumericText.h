#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tavrel
{

/** The value of a text that is one complete, finite decimal number once trimmed: an optional
    minus sign, digits with an optional decimal point (at least one digit), an optional exponent
    (e or E, optional sign, digits). No plus sign in front, no hexadecimal, nothing after it.
    Anything else, and any number that overflows to infinity, has no value. */
std::optional<double> numericValue (const juce::String& text);

} // namespace tavrel
