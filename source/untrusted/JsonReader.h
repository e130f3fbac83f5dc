#pragma once

#include <juce_core/juce_core.h>

namespace tavrel::render
{

/** Reads JSON text (RFC 8259) into a var: objects, arrays, strings, numbers, true, false, null.
    The framework's own JSON parser reads numbers with accumulators that overflow on long digit
    strings and huge exponents, and recurses without a limit, so a hostile stack file could make
    it misbehave or exhaust the stack; this reader takes numbers through our own number reader
    (a number beyond a double reads as infinity or zero, and is refused later as any other bad
    value) and refuses nesting deeper than 64 levels.
    Whole numbers that fit 32 bits become ints, those that fit 64 bits int64s, everything else a
    double. A key given twice keeps its last value, in the place of its first. */
juce::Result readJson (const juce::String& text, juce::var& result);

} // namespace tavrel::render
