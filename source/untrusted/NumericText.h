#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel
{

/** Our one reader of numbers written as text. Everything that reads a number from outside (a
    state block, a preset file, a typed parameter value, a stack file, a command line) comes
    through here rather than through the framework's number readers or the C library: those
    overflow their exponent or digit accumulators on long digit strings, which is undefined
    behaviour, and the C readers follow the process locale, which a host may have changed.
    Conversion is exact (std::from_chars), and a value beyond what a double holds reads as
    infinity, or as zero when it is too small, as a correct reader gives it. */

/** The value of text that is exactly the decimal form: an optional minus sign, digits with an
    optional decimal point (at least one digit), an optional exponent (e or E, optional sign,
    digits). Nothing before or after it. The result may be infinite (too large) or a zero (too
    small); nothing when the text is not the form. */
std::optional<double> decimalValue (std::string_view text) noexcept;

/** The value of a text that is one complete, finite decimal number once trimmed: the decimal
    form above, at most 4096 characters. No plus sign in front, no hexadecimal, nothing after
    it. Anything else, and any number too large for a double, has no value. */
std::optional<double> numericValue (const juce::String& text);

/** The leading number of a text, read as the framework's own number parse reads it: white space,
    an optional sign, then the words "inf" or "nan" (any case), or the longest beginning that is
    a decimal number (a lone point or an exponent without digits is not part of it). 0 when the
    text does not begin with a number. May be non-finite. */
double leadingNumber (const juce::String& text);

/** A whole number once trimmed: an optional sign, then digits only (leading zeros allowed), whose
    value fits a 64-bit signed integer. Anything else has no value. */
std::optional<int64_t> wholeNumberValue (const juce::String& text);

/** A stored property as a number: a number as it is, text through leadingNumber (the framework's
    own conversion of text, without its undefined cases), anything else 0. */
double storedNumber (const juce::var& value);

/** A stored property as a switch, as the framework converts it: a number other than 0, or text
    that begins with a whole number other than 0 or is "true" or "yes" (any case, trimmed). */
bool storedFlag (const juce::var& value);

} // namespace tavrel
