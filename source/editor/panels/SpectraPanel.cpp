// The member spectra: each member's normalised 24-band spectrum on one logarithmic axis from
// 30 Hz to 18 kHz, in its role's colour. A view of descriptors, not of the mixed audio.

#include "editor/EditorPainting.h"
#include "editor/Palette.h"

#include <algorithm>

namespace tavrel
{

using namespace PaintText;

namespace
{
    // The plot right of the titles, with room for the frequency labels under it.
    juce::Rectangle<float> plotArea (const EditorLayout& layout)
    {
        // The title column takes at most 182 px and a 12 px gap follows, so an inner width of 800
        // gives a plot 606 px wide. In a panel too small for that, the sizes stop at 0 instead of
        // going negative.
        const auto inner = layout.spectra.reduced (18, 14);
        const int plotX = inner.getX() + std::min (182, inner.getWidth()) + 12;
        return { (float) plotX, (float) inner.getY(), (float) std::max (0, inner.getRight() - plotX), (float) std::max (0, inner.getHeight() - 20) };
    }
} // namespace

void paintSpectraFixed (juce::Graphics& g, const PaintContext& c)
{
    const auto inner = c.layout.spectra.reduced (18, 14);
    auto column = inner.withWidth (std::min (182, inner.getWidth()));
    draw (g, "STACK ANALYSIS", column.removeFromTop (26), bold (16.0f), Palette::white);
    fitted (g, "MEMBER SPECTRA\nNormalised per member\n30 Hz - 18 kHz / 24 bands\nDescriptor view; no audio sum", column, plain (11.0f),
            Palette::grey, juce::Justification::centredLeft, 4);

    const auto plot = plotArea (c.layout);
    g.setColour (Palette::line);
    g.drawRect (plot, 1.0f);
    // Seven lines cut the width into eighths, so every second one falls on a quarter point, where
    // a label belongs. Whole-pixel positions keep the lines sharp.
    for (int k = 1; k < 8; ++k)
    {
        const int x = juce::roundToInt (plot.getX() + (float) k * plot.getWidth() / 8.0f);
        g.fillRect ((float) x, plot.getY(), 1.0f, plot.getHeight());
    }
    g.fillRect (plot.getX(), (float) juce::roundToInt (plot.getY() + plot.getHeight() / 2.0f), plot.getWidth(), 1.0f);

    // Under the plot, clear of the curves.
    static const char* const labels[] { "30 Hz", "150", "750", "3.7 k", "18 kHz" };
    // Equal steps on this axis are equal ratios: each quarter multiplies the frequency by about 5,
    // from 30 to 150 to 750 Hz.
    for (int i = 0; i < 5; ++i)
    {
        const float x = std::clamp (plot.getX() + (float) i * plot.getWidth() / 4.0f - 26.0f, plot.getX(), plot.getRight() - 52.0f);
        draw (g, labels[i], juce::Rectangle<float> (x, (float) juce::roundToInt (plot.getBottom() + 3.0f), 52.0f, 17.0f).toNearestInt(),
              plain (11.0f), Palette::grey, juce::Justification::centred);
    }
}

// Draws into the frame from paintSpectraFixed, using the same plotArea so that curves and grid
// agree.
void paintSpectra (juce::Graphics& g, const PaintContext& c)
{
    const auto& view = c.readouts.groupView;
    const auto plot = plotArea (c.layout);

    bool any = false;
    const int n = std::clamp ((int) view.memberCount, 0, processedGroupSize);
    for (int m = 0; m < n; ++m)
    {
        const auto& e = view.members[(size_t) m];
        if (! e.hasAnalysis || ! e.role.valid)
            continue;
        juce::Path path;
        for (int k = 0; k < numBands; ++k)
        {
            // Dividing by 23, one less than the band count, puts band 0 on the left edge and band
            // 23 on the right. Height runs upward from the bottom: a value of 0.5 in a plot 120 px
            // high lies 60 px above it.
            const juce::Point<float> point (plot.getX() + (float) k * plot.getWidth() / 23.0f,
                                            plot.getBottom() - std::clamp (e.spectrum[(size_t) k], 0.0f, 1.0f) * plot.getHeight());
            if (k == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
        const auto colour = roleColour (e.role);
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (1.5f));
        // The curve is stroked before these corners are added; otherwise the outline would also
        // run down the sides and along the bottom.
        path.lineTo (plot.getRight(), plot.getBottom());
        path.lineTo (plot.getX(), plot.getBottom());
        path.closeSubPath();
        g.setColour (colour.withAlpha ((juce::uint8) 0x1a));
        g.fillPath (path);
        any = true;
    }

    // A single curve suppresses the message, even while the analysis is idle.
    if (! any)
        draw (g, c.analysisIdle ? "ANALYSIS IDLE / No recent audio publication" : "NO SIGNAL / Play grouped tracks to inspect their spectra",
              plot.toNearestInt(), plain (12.0f), Palette::grey, juce::Justification::centred);
}

} // namespace tavrel
