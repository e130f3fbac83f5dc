#pragma once

// Numbers written as text the way outside input can write them: beyond what a double holds,
// below what it can tell from zero, with thousands of digits, or too long for any integer. Every
// reader of outside text runs them, in the normal build and in the sanitizer build of the fuzzer,
// where a reader that overflows an accumulator stops the run.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::test
{

struct OutsideNumberText
{
    std::string name;
    std::string text;
    double decimal;               // the value an exact reader gives (infinity or zero beyond range)
    std::optional<int64_t> whole; // as a whole number, when it is one that fits 64 bits
};

inline std::vector<OutsideNumberText> outsideNumberTexts()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {
        { "huge exponent", "1e999999999999", inf, std::nullopt },
        { "huge negative exponent on a negative number", "-1e999999999999", -inf, std::nullopt },
        { "exponent that overflows a 32-bit accumulator", "0.7E2000002861022955", inf, std::nullopt },
        { "the slot exponent of a fuzzer-found block", "0.7E200000286102295", inf, std::nullopt },
        { "below the smallest double", "1e-400", 0.0, std::nullopt },
        { "below the smallest double, negative", "-1e-400", -0.0, std::nullopt },
        { "exponent far below", "5e-2000002861022955", 0.0, std::nullopt },
        { "4096-digit mantissa beyond the largest double", std::string (4096, '9'), inf, std::nullopt },
        { "4096-digit mantissa within range", "0.5" + std::string (4093, '0'), 0.5, std::nullopt },
        { "many leading zeros, then a large exponent", "0." + std::string (400, '0') + "1e500", 1e99, std::nullopt },
        { "twenty digits", "99999999999999999999", 1e20, std::nullopt },
        { "largest 64-bit integer", "9223372036854775807", 9223372036854775807.0, INT64_MAX },
        { "one beyond the largest 64-bit integer", "9223372036854775808", 9223372036854775808.0, std::nullopt },
        { "smallest 64-bit integer", "-9223372036854775808", -9223372036854775808.0, INT64_MIN },
        { "smallest 32-bit integer", "-2147483648", -2147483648.0, -2147483648LL },
        { "largest double", "1.7976931348623157e308", std::numeric_limits<double>::max(), std::nullopt },
        { "just beyond the largest double", "1.8e308", inf, std::nullopt },
        { "smallest subnormal", "4.9e-324", std::numeric_limits<double>::denorm_min(), std::nullopt },
        { "rounds to zero", "2e-324", 0.0, std::nullopt },
        { "plain fraction", "0.45", 0.45, std::nullopt },
        { "plain whole number", "7", 7.0, 7 },
    };
}

} // namespace tavrel::test
