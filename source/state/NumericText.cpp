#include "state/NumericText.h"

#include <cmath>

namespace tavrel
{

namespace
{
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    /** Whether the ASCII text is exactly the decimal form, scanned by hand so the C library's
        wider grammar (hex, inf, nan, leading plus, locale commas) never gets a say. */
    bool hasDecimalForm (const char* s) noexcept
    {
        size_t i = 0;
        if (s[i] == '-')
            ++i;

        size_t digits = 0;
        while (isDigit (s[i]))
        {
            ++i;
            ++digits;
        }
        if (s[i] == '.')
        {
            ++i;
            while (isDigit (s[i]))
            {
                ++i;
                ++digits;
            }
        }
        if (digits == 0)
            return false;

        if (s[i] == 'e' || s[i] == 'E')
        {
            ++i;
            if (s[i] == '+' || s[i] == '-')
                ++i;
            size_t exponentDigits = 0;
            while (isDigit (s[i]))
            {
                ++i;
                ++exponentDigits;
            }
            if (exponentDigits == 0)
                return false;
        }
        return s[i] == '\0';
    }
} // namespace

std::optional<double> numericValue (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > 4096)
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    if (! hasDecimalForm (utf8.c_str()))
        return std::nullopt;

    // The form is plain ASCII decimal; juce's own reader is locale-independent.
    auto reader = trimmed.getCharPointer();
    const double value = juce::CharacterFunctions::readDoubleValue (reader);
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

} // namespace tavrel
