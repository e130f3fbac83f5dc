#include "state/PropertyRules.h"

#include <cmath>

namespace tavrel
{

juce::String cleanDisplayName (const juce::String& text)
{
    return text.replaceCharacters ("\r\n\t", "   ").trim().substring (0, 24).trim();
}

juce::String sanitiseAlias (const juce::String& text)
{
    const auto cleaned = cleanDisplayName (text);
    return cleaned.isEmpty() ? juce::String ("LOCAL") : cleaned;
}

float snapUiScale (double scale)
{
    if (! std::isfinite (scale))
        return 1.0f;

    // Walking upwards and replacing only on a strictly smaller distance keeps the smaller
    // value on an exact tie. (Every offered scale is exact in single precision.)
    double best = (double) offeredUiScales[0];
    for (const float offered : offeredUiScales)
        if (const double step = (double) offered; std::abs (scale - step) < std::abs (scale - best))
            best = step;
    return (float) best;
}

RolePoint clampRolePoint (double x, double y)
{
    if (! std::isfinite (x) || ! std::isfinite (y))
        return {};
    return { juce::jlimit (0.0, 1.0, x), juce::jlimit (0.0, 1.0, y) };
}

RolePoint rolePoint (int role)
{
    switch (role)
    {
        case (int) LayerRole::Attack: return { 0.5, 0.14 };
        case (int) LayerRole::Body:   return { 0.18, 0.84 };
        case (int) LayerRole::Tail:   return { 0.82, 0.84 };
        default:                      return {};
    }
}

} // namespace tavrel
