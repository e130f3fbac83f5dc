/*
 * Converts text to numbers by checking its shape by hand first and leaving the arithmetic to
 * std::from_chars. decimalPrefixLength settles what counts as a decimal number and decimalValue
 * requires the whole text to be one; numericValue and leadingNumber wrap decimalValue for stricter
 * and looser input. wholeNumberValue has its own check for digits. storedNumber and storedFlag
 * read a juce::var, whose kind decides which path is taken. No state is kept between calls.
 */
#include "untrusted/NumericText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tavrel
{

namespace
{
    // Counted in characters after trimming, and applied by numericValue alone.
    constexpr int maximumNumberLength = 4096;

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    /** The length of the decimal form at the start of `s` (0 when there is none): an optional
        minus sign, digits with an optional point (at least one digit), then an exponent only
        when it has digits. Scanned by hand so the wider grammars of other readers (hex, inf,
        nan, a plus sign, locale commas) never get a say. */
    size_t decimalPrefixLength (std::string_view s) noexcept
    {
        size_t i = 0;
        // Gives a zero character past the end, so the scan below needs no bounds checks.
        const auto at = [&s] (size_t k) { return k < s.size() ? s[k] : '\0'; };

        if (at (i) == '-')
            ++i;

        // Digits on both sides of the point count together, so "5." and ".5" pass while "-" and
        // "." give 0.
        size_t digits = 0;
        for (; isDigit (at (i)); ++i)
            ++digits;
        if (at (i) == '.')
            for (++i; isDigit (at (i)); ++i)
                ++digits;
        if (digits == 0)
            return 0;

        if (at (i) == 'e' || at (i) == 'E')
        {
            // Looks ahead with `k` and moves `i` only once a digit is found: "2e+3" gives 4, but
            // "2e+" gives 1 and leaves the exponent out.
            size_t k = i + 1;
            if (at (k) == '+' || at (k) == '-')
                ++k;
            if (isDigit (at (k)))
            {
                while (isDigit (at (k)))
                    ++k;
                i = k;
            }
        }
        return i;
    }

    /** Whether a decimal number that std::from_chars found out of range is too large (rather
        than too small): the power of ten of its first significant digit, with the written
        exponent added, is not negative. Counts saturate, so no digit string can overflow them. */
    bool isBeyondLargest (std::string_view s) noexcept
    {
        // Small enough that exponent * 10 + 9 stays well inside a long long before std::min brings
        // it back down. The text must already have the decimal form, as nothing is checked here
        // again.
        constexpr long long cap = 1'000'000'000'000LL;
        size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;

        long long integerDigits = 0, leadingFractionZeros = 0;
        bool significantInInteger = false, significantInFraction = false;
        // Leading zeros carry no weight: "000123" counts three integer digits.
        for (; i < s.size() && isDigit (s[i]); ++i)
            if (significantInInteger || s[i] != '0')
            {
                significantInInteger = true;
                integerDigits = std::min (integerDigits + 1, cap);
            }
        if (i < s.size() && s[i] == '.')
            for (++i; i < s.size() && isDigit (s[i]); ++i)
            {
                // Once a significant digit is found the rest of the fraction cannot change the
                // leading power, but the loop still runs on to reach the exponent.
                if (significantInFraction || significantInInteger)
                    continue;
                if (s[i] != '0')
                    significantInFraction = true;
                else
                    leadingFractionZeros = std::min (leadingFractionZeros + 1, cap);
            }

        long long exponent = 0;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
        {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-'))
                negativeExponent = s[i++] == '-';
            for (; i < s.size() && isDigit (s[i]); ++i)
                exponent = std::min (exponent * 10 + (s[i] - '0'), cap);
        }

        // "1e400" has one integer digit, so 0 + 400 is not negative and the number is too large.
        // "0.001e-400" has two leading zeros, so -3 - 400 is negative and the number is too small.
        const long long leadingPower = significantInInteger ? integerDigits - 1 : -(leadingFractionZeros + 1);
        return leadingPower + (negativeExponent ? -exponent : exponent) >= 0;
    }

    /** Leading white space as the framework skips it. */
    size_t whiteSpaceLength (std::string_view s) noexcept
    {
        size_t i = 0;
        // The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and
        // carriage return.
        while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
            ++i;
        return i;
    }

    // `word` must be in lower-case letters, since only the text is folded. Just the beginning is
    // compared, so "Infinity" matches "inf".
    bool startsWithWordIgnoringCase (std::string_view s, const char* word) noexcept
    {
        for (size_t k = 0; word[k] != '\0'; ++k)
            if (k >= s.size() || (s[k] | 0x20) != word[k])
                return false;
        return true;
    }
} // namespace

std::optional<double> decimalValue (std::string_view text) noexcept
{
    // from_chars alone would accept "inf" and "nan" and stop quietly before trailing text, so the
    // form has to span the whole text first.
    if (text.empty() || decimalPrefixLength (text) != text.size())
        return std::nullopt;

    double value = 0.0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value);
    // from_chars reports too large and too small with the same error and leaves `value` unset, so
    // the answer is built here: "-1e400" gives minus infinity, "-1e-400" a negative zero.
    if (result.ec == std::errc::result_out_of_range)
    {
        const bool negative = text[0] == '-';
        const double magnitude = isBeyondLargest (text) ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> numericValue (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > maximumNumberLength)
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    const auto value = decimalValue (utf8);
    // "1e400" arrives here as infinity and is refused, while "1e-400" arrives as zero and passes.
    if (! value || ! std::isfinite (*value))
        return std::nullopt;
    return value;
}

double leadingNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    std::string_view s (utf8);
    s.remove_prefix (whiteSpaceLength (s));

    bool negative = false;
    if (! s.empty() && (s[0] == '-' || s[0] == '+'))
    {
        // The sign comes off here because decimalPrefixLength knows no plus, and because the words
        // below may follow a sign as well.
        negative = s[0] == '-';
        s.remove_prefix (1);
    }

    if (startsWithWordIgnoringCase (s, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (startsWithWordIgnoringCase (s, "inf"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    // A second sign ("--5", "+-5") is no number, as for the framework.
    if (! s.empty() && s[0] == '-')
        return 0.0;

    // Whatever follows the number is cut off: "12.5 dB" has length 4 and reads as 12.5. A second
    // plus gives length 0 and so reads as 0.
    const auto length = decimalPrefixLength (s);
    if (length == 0)
        return 0.0;
    const auto value = decimalValue (s.substr (0, length));
    const double magnitude = value ? *value : 0.0;
    return negative ? -magnitude : magnitude;
}

std::optional<int64_t> wholeNumberValue (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    std::string_view s (utf8);
    // from_chars accepts a leading minus but no plus, so the plus is removed before it sees the
    // text.
    const bool plus = ! s.empty() && s[0] == '+';
    if (plus)
        s.remove_prefix (1);

    // After a plus, a minus is not skipped as a sign, so "+-5" meets it in the digit loop and is
    // refused.
    const size_t firstDigit = ! plus && ! s.empty() && s[0] == '-' ? 1 : 0;
    if (s.size() == firstDigit)
        return std::nullopt;
    for (size_t i = firstDigit; i < s.size(); ++i)
        if (! isDigit (s[i]))
            return std::nullopt;

    int64_t value = 0;
    const auto result = std::from_chars (s.data(), s.data() + s.size(), value);
    // A number outside 64 bits has no value and is not clamped: 9223372036854775808 is refused
    // here.
    if (result.ec != std::errc() || result.ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

double storedNumber (const juce::var& value)
{
    if (value.isString())
        return leadingNumber (value.toString());
    // A bool counts as a number, true being 1, and storedFlag relies on that for stored bools.
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return (double) value;
    return 0.0;
}

bool storedFlag (const juce::var& value)
{
    // A stored NaN differs from 0 and so counts as on.
    if (! value.isString())
        return storedNumber (value) != 0.0;

    const auto text = value.toString();
    const auto utf8 = text.toStdString();
    std::string_view s (utf8);
    s.remove_prefix (whiteSpaceLength (s));
    if (! s.empty() && s[0] == '-')
        s.remove_prefix (1);
    // The digits are inspected without converting them, so their count cannot overflow anything.
    // "007" is on at its 7, while "0.5" stops at the point and stays off.
    for (size_t i = 0; i < s.size() && isDigit (s[i]); ++i)
        if (s[i] != '0')
            return true;

    const auto trimmed = text.trim();
    return trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
}

} // namespace tavrel
