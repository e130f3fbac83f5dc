/*
 * Turns the results of a render into three PNG pictures: the role shares over time, the mean
 * spectrum of the layers, and a heat map of output against input level in the cut bands.
 * drawPictures runs the three draw functions in turn and hands their images to writePng. Drawing
 * is in paint order, so backgrounds come first, then data, then frames and captions on top. The
 * two pictures over time split their plot with lanes() and place data and axis through the same
 * timeToX, which keeps ticks and data aligned. Lanes and report entries are matched by index
 * alone, so the layers must be in the same order in the render result and the report.
 */
#include "Pictures.h"

#include <algorithm>
#include <cmath>

namespace tavrel::render
{

namespace
{
    const juce::Colour backgroundColour (0xff14161b);
    const juce::Colour panelColour (0xff22252d);     // a lane where nothing was published
    const juce::Colour gridColour (0xff363b47);
    const juce::Colour textColour (0xffe4e6eb);
    const juce::Colour dimTextColour (0xff9aa0ab);
    // Stands for the absence of a finite measurement. drawCuts also fills its lanes with it first,
    // so time that no window covers looks the same as silent input.
    const juce::Colour silentColour (0xff17191e);

    // Layer colours of the spectra, chosen to stay apart on a dark background.
    const juce::Colour layerColours[] { juce::Colour (0xff4fc3f7), juce::Colour (0xffffb74d), juce::Colour (0xff81c784),
                                        juce::Colour (0xfff06292), juce::Colour (0xffba68c8), juce::Colour (0xfffff176),
                                        juce::Colour (0xff4db6ac), juce::Colour (0xffe57373) };

    // The heat map's scale: a cut brightens from the background through blue to white, a boost
    // (Gain Match lifting a layer, or a fault) turns red, and no change stays dark, so the eye
    // goes straight to where the plug-in acted.
    constexpr double scaleTopDb = 6.0, scaleBottomDb = -12.0;
    // One point of the heat map's scale. effectColour blends between neighbouring stops, so the
    // table must run from the highest level to the lowest, and its ends must equal scaleTopDb and
    // scaleBottomDb.
    struct Stop
    {
        // Must differ from the stops next to it, because effectColour divides by the difference.
        double db;
        juce::uint32 argb;
    };
    // The stops are unevenly spaced: 1.5 dB apart just below zero and 3 dB apart elsewhere, so
    // small cuts already change colour clearly.
    constexpr Stop colourScale[] { { 6.0, 0xffff5a36 },  { 3.0, 0xffb8492f },  { 0.0, 0xff2b2f38 }, { -1.5, 0xff1f5f7a },
                             { -3.0, 0xff1d8fb3 }, { -6.0, 0xff35c8f0 }, { -9.0, 0xffa5ecff }, { -12.0, 0xffffffff } };

    juce::Font font (float height, bool bold = false) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

    // Decimals follow the tick spacing rather than the value, so labels along one axis share a
    // format: with a step of 0.5 the tick at 1.5 reads 1.5 and the one at 2 reads 2.0.
    juce::String secondsLabel (double t, double step)
    {
        return juce::String (t, step < 0.1 ? 2 : (step < 1.0 ? 1 : 0));
    }

    /** A tick spacing from 1, 2, 2.5 or 5 times a power of ten that gives at most `maxTicks`. */
    double niceStep (double span, int maxTicks)
    {
        // The smallest spacing that would do. A span of 4 s with 12 ticks gives 0.333; the power
        // below is then 0.1, the candidates 0.1, 0.2 and 0.25 are too small, and 0.5 is returned,
        // which cuts the span into 8 intervals.
        const double raw = span / std::max (1, maxTicks);
        // The floor of 1.0e-9 keeps the logarithm finite when the span is zero.
        const double power = std::pow (10.0, std::floor (std::log10 (std::max (raw, 1.0e-9))));
        for (const double m : { 1.0, 2.0, 2.5, 5.0, 10.0 })
            if (m * power >= raw)
                return m * power;
        // The factor 10 normally ends the loop, so this is reached when rounding in the logarithm
        // leaves raw a hair above it.
        return 10.0 * power;
    }

    void drawTitle (juce::Graphics& g, const juce::String& title, const juce::String& subtitle)
    {
        g.setColour (textColour);
        g.setFont (font (22.0f, true));
        g.drawText (title, 20, 10, pictureWidth - 40, 28, juce::Justification::centredLeft, true);
        g.setColour (dimTextColour);
        g.setFont (font (13.0f));
        g.drawText (subtitle, 20, 38, pictureWidth - 40, 18, juce::Justification::centredLeft, true);
    }

    // Needs a duration above zero, which is why the callers put 1.0 in place of an empty one.
    // Times outside the render are pinned to the edges of the area, so nothing is drawn beyond the
    // lane.
    float timeToX (double t, double duration, juce::Rectangle<float> area)
    {
        return area.getX() + (float) (std::clamp (t / duration, 0.0, 1.0)) * area.getWidth();
    }

    /** Ticks and labels under `area`, with gridlines through it. */
    void drawTimeAxis (juce::Graphics& g, juce::Rectangle<float> area, double duration)
    {
        const double step = niceStep (duration, 12);
        g.setFont (font (12.0f));
        for (int i = 0;; ++i)
        {
            // Multiplied out from the index instead of summed up, so rounding errors do not build
            // up along the axis.
            const double t = step * i;
            // The small tolerance keeps the tick that falls on the very end of the render, where
            // rounding may put it just past the duration.
            if (t > duration + 1.0e-9)
                break;
            const float x = timeToX (t, duration, area);
            g.setColour (gridColour.withAlpha (0.6f));
            g.drawVerticalLine ((int) std::round (x), area.getY(), area.getBottom() + 5.0f);
            g.setColour (dimTextColour);
            g.drawText (secondsLabel (t, step), juce::Rectangle<float> (x - 30.0f, area.getBottom() + 6.0f, 60.0f, 16.0f),
                        juce::Justification::centred, false);
        }
        g.setColour (textColour);
        g.setFont (font (13.0f));
        g.drawText ("time (s)", juce::Rectangle<float> (area.getCentreX() - 100.0f, area.getBottom() + 24.0f, 200.0f, 18.0f),
                    juce::Justification::centred, false);
    }

    // Moves x past the item it has drawn, so successive calls with the same variable lay the
    // legend out from left to right. The swatch and its gap take 17 pixels, then come the measured
    // text and 14 pixels of space.
    void drawLegendItem (juce::Graphics& g, int& x, int y, juce::Colour colour, const juce::String& label)
    {
        g.setColour (colour);
        g.fillRect (x, y + 3, 12, 12);
        g.setColour (textColour);
        g.setFont (font (13.0f));
        // Measures with the font that is current, so the font has to be set before this line.
        const int width = g.getCurrentFont().getStringWidth (label) + 8;
        g.drawText (label, x + 17, y, width, 18, juce::Justification::centredLeft, false);
        x += 17 + width + 14;
    }

    /** Splits `plot` into one lane per layer, each with `captionHeight` above it. */
    std::vector<juce::Rectangle<float>> lanes (juce::Rectangle<float> plot, int count, float gap, float captionHeight)
    {
        std::vector<juce::Rectangle<float>> result;
        if (count <= 0)
            return result;
        // What is left for a lane after the gaps and its own caption. Four lanes in a plot 476
        // pixels high with gaps of 10 get (476 - 30) / 4 = 111.5 pixels, and with captions of 20
        // they get 91.5.
        const float height = (plot.getHeight() - gap * (float) (count - 1)) / (float) count - captionHeight;
        float y = plot.getY();
        for (int i = 0; i < count; ++i)
        {
            result.push_back ({ plot.getX(), y + captionHeight, plot.getWidth(), std::max (4.0f, height) });
            y += captionHeight + height + gap;
        }
        return result;
    }

    juce::String bandLabel (double hz)
    {
        return hz < 1000.0 ? juce::String ((int) std::round (hz)) : juce::String (hz / 1000.0, 1) + "k";
    }

} // namespace

// True only if replaceFileAtomically reports success. The encoder's own result is returned from
// the callback, so a picture that could not be encoded is passed on as a failure as well.
bool writePng (const juce::Image& image, const juce::File& file)
{
    return replaceFileAtomically (file, [&image] (juce::OutputStream& out)
    {
        juce::PNGImageFormat png;
        return png.writeImageToStream (image, out);
    });
}

//==============================================================================
int pictureHeight (int numLayers)
{
    // The minimum holds up to four layers (130 + 440 = 570, raised to 600); from the fifth on the
    // picture grows by 110 pixels a layer, so five give 680.
    return std::max (600, 130 + 110 * numLayers);
}

// Used for the stacked shares, the legend and the captions alike, so a role looks the same in all
// three. A value that is none of the three roles gets the colour of an empty lane.
juce::Colour roleColour (int role)
{
    switch (role)
    {
        case attackRole: return juce::Colour (0xffff8a50);
        case bodyRole: return juce::Colour (0xff4fc3a1);
        case tailRole: return juce::Colour (0xff7e8ce0);
        default: return panelColour;
    }
}

juce::Colour effectColour (std::optional<double> db)
{
    // A missing or non-finite level must not reach the clamp and the search below, where a NaN
    // would match no pair of stops and come out as the deepest cut.
    if (! db.has_value() || ! std::isfinite (*db))
        return silentColour;
    // Beyond the ends of the scale the colour stays put: a cut of 20 dB looks like one of 12.
    const double v = std::clamp (*db, scaleBottomDb, scaleTopDb);
    for (size_t i = 0; i + 1 < std::size (colourScale); ++i)
    {
        const auto& hi = colourScale[i];
        const auto& lo = colourScale[i + 1];
        if (v <= hi.db && v >= lo.db)
        {
            // Position between the two stops, 0 at the upper and 1 at the lower. For -4.5 dB the
            // pair is -3 and -6, so p is 1.5 / 3 = 0.5 and the colour is an even mix of both.
            const float p = (float) ((hi.db - v) / (hi.db - lo.db));
            return juce::Colour (hi.argb).interpolatedWith (juce::Colour (lo.argb), p);
        }
    }
    // Not reached while the stops cover the clamped range without gaps, but the function has to
    // return something on this path.
    return juce::Colour (colourScale[std::size (colourScale) - 1].argb);
}

//==============================================================================
juce::Image drawRoles (const RenderResult& result, const ReportData& report)
{
    // The loop below reads both lists at the same index, so the shorter one sets the number of
    // lanes.
    const int count = (int) std::min (result.layers.size(), report.layers.size());
    const int height = pictureHeight (count);
    juce::Image image (juce::Image::ARGB, pictureWidth, height, true);
    juce::Graphics g (image);
    g.fillAll (backgroundColour);

    drawTitle (g, "Roles over time",
               "Share of Attack, Body and Tail each layer's instance published after every block; Group " + report.groupName
                   + ", " + juce::String (report.sampleRate, 0) + " Hz, blocks of " + juce::String (report.blockSize));

    int legendX = pictureWidth - 520;
    for (const int r : { attackRole, bodyRole, tailRole })
        drawLegendItem (g, legendX, 40, roleColour (r), roleName (r));
    drawLegendItem (g, legendX, 40, panelColour.brighter (0.25f), "no analysis");
    drawLegendItem (g, legendX, 40, textColour, "onset");

    // The wide left margin holds the captions. The 52 pixels below leave room for the tick labels
    // and the axis title, which drawTimeAxis places down to 42 pixels under the plot.
    const juce::Rectangle<float> plot (170.0f, 72.0f, (float) pictureWidth - 200.0f, (float) height - 72.0f - 52.0f);
    // Both fallbacks keep a report without times drawable: the duration is a divisor in timeToX,
    // and a block of unknown length is taken to span the whole plot.
    const double duration = report.durationSeconds > 0.0 ? report.durationSeconds : 1.0;
    const double blockSeconds = report.blockSeconds > 0.0 ? report.blockSeconds : duration;
    const auto laneAreas = lanes (plot, count, 10.0f, 0.0f);

    for (int i = 0; i < count; ++i)
    {
        const auto& layer = result.layers[(size_t) i];
        const auto& info = report.layers[(size_t) i];
        const auto lane = laneAreas[(size_t) i];

        g.setColour (panelColour);
        g.fillRect (lane);

        for (const auto& f : layer.frames)
        {
            // Skipping the block leaves the panel colour showing, which is what the legend calls
            // no analysis.
            if (! f.hasAnalysis)
                continue;
            // The order is attack, body, tail because the array is indexed by role value further
            // down. Non-finite and negative shares count as zero, so one bad value cannot spoil
            // the sum or give a bar a negative height.
            const double shares[3] { std::isfinite (f.attackShare) ? std::max (0.0f, f.attackShare) : 0.0,
                                     std::isfinite (f.bodyShare) ? std::max (0.0f, f.bodyShare) : 0.0,
                                     std::isfinite (f.tailShare) ? std::max (0.0f, f.tailShare) : 0.0 };
            // Shares are divided by their sum, so the stack fills the lane whatever they add up
            // to: 0.2, 0.2 and 0.1 become 40, 40 and 20 % of the height. With a sum of zero there
            // is nothing to divide by.
            const double sum = shares[0] + shares[1] + shares[2];
            if (sum <= 0.0)
                continue;
            // A frame's time marks the end of its block, so its column reaches back by one block:
            // at 48000 Hz and 512 samples the frame at 0.032 s covers about 0.0213 to 0.032 s.
            const float x0 = timeToX (f.timeSeconds - blockSeconds, duration, lane);
            // At least one pixel wide, so short blocks in a long render still leave a mark.
            const float x1 = std::max (x0 + 1.0f, timeToX (f.timeSeconds, duration, lane));

            // Stacked from the bottom: Tail, Body, Attack, as the sound unfolds upwards.
            float y = lane.getBottom();
            for (const int r : { tailRole, bodyRole, attackRole })
            {
                const float h = (float) (shares[r] / sum) * lane.getHeight();
                g.setColour (roleColour (r));
                g.fillRect (juce::Rectangle<float> (x0, y - h, x1 - x0, h));
                y -= h;
            }
        }

        // Half-share line: above it one role holds the majority.
        g.setColour (backgroundColour.withAlpha (0.35f));
        g.drawHorizontalLine ((int) std::round (lane.getCentreY()), lane.getX(), lane.getRight());

        g.setColour (textColour);
        // Drawn after the shares so that they stay visible: a triangle pointing down from the
        // lane's top edge, with a line through the upper quarter of the lane.
        for (const double t : info.onsets)
        {
            const float x = timeToX (t, duration, lane);
            juce::Path marker;
            marker.addTriangle (x - 4.0f, lane.getY(), x + 4.0f, lane.getY(), x, lane.getY() + 7.0f);
            g.fillPath (marker);
            g.drawVerticalLine ((int) std::round (x), lane.getY(), lane.getY() + 0.25f * lane.getHeight());
        }

        g.setColour (gridColour);
        g.drawRect (lane, 1.0f);

        // The layer's caption in the margin: name, what it mostly was, how sure.
        auto caption = juce::Rectangle<float> (12.0f, lane.getY(), plot.getX() - 22.0f, lane.getHeight()).toNearestInt();
        g.setColour (textColour);
        g.setFont (font (15.0f, true));
        g.drawText (info.name, caption.removeFromTop (20), juce::Justification::centredLeft, true);
        g.setFont (font (13.0f));
        // The check must come before the share is looked up, since noRole is not a role with an
        // entry of its own. Each removeFromTop shortens the caption, so the order of these calls
        // is the order of the text lines.
        if (info.dominantRole != noRole)
        {
            g.setColour (roleColour (info.dominantRole));
            g.drawText ("mostly " + juce::String (roleName (info.dominantRole)) + " "
                            + juce::String (juce::roundToInt (100.0 * info.roleShares[(size_t) info.dominantRole])) + " %",
                        caption.removeFromTop (17), juce::Justification::centredLeft, true);
        }
        else
        {
            g.setColour (dimTextColour);
            g.drawText ("no analysis", caption.removeFromTop (17), juce::Justification::centredLeft, true);
        }
        g.setColour (dimTextColour);
        g.drawText ("confidence " + juce::String (info.meanConfidence, 2), caption.removeFromTop (17),
                    juce::Justification::centredLeft, true);
        if (info.isLeader)
            g.drawText ("Leader", caption.removeFromTop (17), juce::Justification::centredLeft, true);
    }

    drawTimeAxis (g, plot, duration);
    return image;
}

//==============================================================================
juce::Image drawSpectra (const ReportData& report)
{
    // Fixed, unlike the other two pictures, because all layers share one plot.
    constexpr int height = 600;
    juce::Image image (juce::Image::ARGB, pictureWidth, height, true);
    juce::Graphics g (image);
    g.fillAll (backgroundColour);

    drawTitle (g, "Member spectra",
               "Each layer's mean published 24-band spectrum over the blocks it was analysed in, after "
                   + juce::String (report.warmUpSeconds, 2) + " s; shaded columns are the twelve cut bands");

    const juce::Rectangle<float> plot (90.0f, 72.0f, (float) pictureWidth - 90.0f - 240.0f, (float) height - 72.0f - 62.0f);
    constexpr double lowHz = 20.0, highHz = 20000.0;
    const auto xOf = [&] (double hz)
    {
        // Equal frequency ratios take equal widths. The range covers three decades, so 200 Hz, one
        // decade above the low end, lies a third of the way across.
        return plot.getX() + (float) (std::log (hz / lowHz) / std::log (highHz / lowHz)) * plot.getWidth();
    };
    // Image coordinates grow downwards, so a level of 1 is at the top of the plot and 0 at the
    // bottom; values outside are pinned to the edge.
    const auto yOf = [&] (double v) { return plot.getBottom() - (float) std::clamp (v, 0.0, 1.0) * plot.getHeight(); };

    // The cut bands as alternating columns: where two lines are high inside one column, the
    // layers compete for that band.
    for (size_t k = 0; k < (size_t) numCutBands; ++k)
    {
        const double lo = k == 0 ? cutBandCentresHz[0] * cutBandCentresHz[0] / cutBandCentresHz[1]
                                 : std::sqrt (cutBandCentresHz[k - 1] * cutBandCentresHz[k]);
        // Neighbouring columns meet at the geometric mean of their centres, which is the midpoint
        // on a logarithmic axis: centres at 100 and 400 Hz would meet at 200 Hz. The last column
        // runs on to the end of the axis.
        const double hi = k + 1 == (size_t) numCutBands ? highHz : std::sqrt (cutBandCentresHz[k] * cutBandCentresHz[k + 1]);
        const float x0 = xOf (std::max (lo, lowHz)), x1 = xOf (std::min (hi, highHz));
        g.setColour (k % 2 == 0 ? juce::Colour (0xff1b1e25) : juce::Colour (0xff20242c));
        g.fillRect (juce::Rectangle<float> (x0, plot.getY(), x1 - x0, plot.getHeight()));
    }

    g.setFont (font (12.0f));
    for (const double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        const float x = xOf (hz);
        g.setColour (gridColour);
        g.drawVerticalLine ((int) std::round (x), plot.getY(), plot.getBottom() + 5.0f);
        g.setColour (dimTextColour);
        g.drawText (hz < 1000.0 ? juce::String ((int) hz) : juce::String ((int) (hz / 1000.0)) + "k",
                    juce::Rectangle<float> (x - 30.0f, plot.getBottom() + 6.0f, 60.0f, 16.0f), juce::Justification::centred, false);
    }
    for (int i = 0; i <= 5; ++i)
    {
        const double v = 0.2 * i;
        const float y = yOf (v);
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) std::round (y), plot.getX() - 5.0f, plot.getRight());
        g.setColour (dimTextColour);
        g.drawText (juce::String (v, 1), juce::Rectangle<float> (plot.getX() - 50.0f, y - 8.0f, 40.0f, 16.0f),
                    juce::Justification::centredRight, false);
    }

    g.setColour (textColour);
    g.setFont (font (13.0f));
    g.drawText ("frequency (Hz)", juce::Rectangle<float> (plot.getCentreX() - 100.0f, plot.getBottom() + 26.0f, 200.0f, 18.0f),
                juce::Justification::centred, false);
    {
        // Restores the unrotated state at the end of the block; without it everything drawn later
        // would be turned as well. The text box is laid out flat around the pivot and then turned
        // a quarter, so it reads upwards.
        juce::Graphics::ScopedSaveState saved (g);
        const float cx = 24.0f, cy = plot.getCentreY();
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, cx, cy));
        g.drawText ("mean level (1 = the layer's loudest band)", juce::Rectangle<float> (cx - 170.0f, cy - 9.0f, 340.0f, 18.0f),
                    juce::Justification::centred, false);
    }

    int legendY = (int) plot.getY();
    const int legendX = (int) plot.getRight() + 24;
    for (size_t i = 0; i < report.layers.size(); ++i)
    {
        const auto& info = report.layers[i];
        // The colours start over after eight layers, so the ninth shares its colour with the
        // first.
        const auto colour = layerColours[i % std::size (layerColours)];

        juce::Path line;
        for (size_t k = 0; k < (size_t) numAnalysisBands; ++k)
        {
            const juce::Point<float> p (xOf (analysisBandCentresHz[k]), yOf (info.meanSpectrum[k]));
            if (k == 0)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }
        g.setColour (colour);
        // Curved refers to the joints of the stroke only. The line runs straight from band to
        // band, and the dots below mark the actual values.
        g.strokePath (line, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        for (size_t k = 0; k < (size_t) numAnalysisBands; ++k)
            g.fillEllipse (xOf (analysisBandCentresHz[k]) - 3.0f, yOf (info.meanSpectrum[k]) - 3.0f, 6.0f, 6.0f);

        // Entries start at 72 and take 42 pixels, so twelve fit, the last at 534. Further layers
        // still get their line and dots but no legend entry.
        if (legendY + 40 < height)
        {
            // Relies on the layer's colour still being set from the dots above, so the swatch has
            // to be drawn before the text changes it.
            g.fillRect (legendX, legendY + 8, 22, 4);
            g.setColour (textColour);
            g.setFont (font (14.0f, true));
            g.drawText (info.name, legendX + 30, legendY, 180, 20, juce::Justification::centredLeft, true);
            g.setColour (dimTextColour);
            g.setFont (font (12.0f));
            g.drawText (info.blocksAnalysed > 0 ? juce::String ("mostly ") + roleName (info.dominantRole) : juce::String ("no analysis"),
                        legendX + 30, legendY + 18, 180, 16, juce::Justification::centredLeft, true);
            legendY += 42;
        }
    }

    g.setColour (gridColour);
    g.drawRect (plot, 1.0f);
    return image;
}

//==============================================================================
juce::Image drawCuts (const ReportData& report)
{
    const int count = (int) report.layers.size();
    const int height = pictureHeight (count);
    juce::Image image (juce::Image::ARGB, pictureWidth, height, true);
    juce::Graphics g (image);
    g.fillAll (backgroundColour);

    drawTitle (g, "Effect per cut band over time",
               "Level of each layer's output against its input in the twelve cut bands, measured from the audio in "
                   + juce::String (juce::roundToInt (1000.0 * bandEffectWindowSeconds)) + " ms windows");

    const juce::Rectangle<float> plot (110.0f, 72.0f, (float) pictureWidth - 110.0f - 160.0f, (float) height - 72.0f - 52.0f);
    const double duration = report.durationSeconds > 0.0 ? report.durationSeconds : 1.0;
    // The 20 pixels above each lane hold its caption, which is drawn upwards from the lane's top
    // edge.
    const auto laneAreas = lanes (plot, count, 10.0f, 20.0f);

    for (int i = 0; i < count; ++i)
    {
        const auto& info = report.layers[(size_t) i];
        const auto lane = laneAreas[(size_t) i];
        const auto& effect = info.bandEffect;
        const float rowHeight = lane.getHeight() / (float) numCutBands;

        g.setColour (silentColour);
        g.fillRect (lane);

        for (size_t w = 0; w < effect.overTime.size(); ++w)
        {
            // The last window may reach past the end of the render and is cut off there. With
            // windows of 0.05 s, window 3 covers 0.15 to 0.2 s.
            const double t0 = (double) w * effect.windowSeconds, t1 = std::min (duration, t0 + effect.windowSeconds);
            // Edges are rounded to whole pixels before filling. The end of one window and the
            // start of the next round to the same pixel, so no seams show between cells; the rows
            // below do the same.
            const int x0 = (int) std::round (timeToX (t0, duration, lane));
            const int x1 = std::max (x0 + 1, (int) std::round (timeToX (t1, duration, lane)));
            for (size_t k = 0; k < (size_t) numCutBands; ++k)
            {
                // The lowest band at the bottom, as on a spectrum turned upright.
                const int y1 = (int) std::round (lane.getBottom() - rowHeight * (float) k);
                const int y0 = (int) std::round (lane.getBottom() - rowHeight * (float) (k + 1));
                g.setColour (effectColour (effect.overTime[w][k]));
                g.fillRect (x0, y0, x1 - x0, y1 - y0);
            }
        }
        g.setColour (gridColour);
        g.drawRect (lane, 1.0f);

        // Caption: the name, and the band the layer gave up most in over the whole render.
        juce::String summary;
        // Index of the band with the lowest average. Bands without an average are passed over, and
        // on a tie the lower band stays.
        std::optional<size_t> deepest;
        for (size_t k = 0; k < (size_t) numCutBands; ++k)
            if (effect.average[k].has_value() && (! deepest.has_value() || *effect.average[k] < *effect.average[*deepest]))
                deepest = k;
        // Still empty means that no band had an average. Otherwise a cut is named only below -0.05
        // dB: an average of -0.04 dB reads as no cut, and so does a layer that was only boosted.
        if (! deepest.has_value())
            summary = "input silent";
        else if (*effect.average[*deepest] < -0.05)
            summary = "deepest average cut " + juce::String (*effect.average[*deepest], 2) + " dB, at "
                    + bandLabel (cutBandCentresHz[*deepest]) + " Hz";
        else
            summary = "no cut on average";
        if (info.isLeader)
            summary += "  (Leader)";
        g.setColour (textColour);
        g.setFont (font (14.0f, true));
        // Measured in the bold font just set, so the smaller summary can start right after the
        // name on the same line.
        const int nameWidth = g.getCurrentFont().getStringWidth (info.name) + 12;
        g.drawText (info.name, (int) lane.getX(), (int) lane.getY() - 19, nameWidth, 18, juce::Justification::centredLeft, true);
        g.setColour (dimTextColour);
        g.setFont (font (12.0f));
        g.drawText (summary, (int) lane.getX() + nameWidth, (int) lane.getY() - 19, (int) lane.getWidth() - nameWidth, 18,
                    juce::Justification::centredLeft, true);

        // Band labels: every band if the rows are tall enough, else every other one.
        g.setFont (font (10.0f));
        // Labels are 12 pixels high and would run into each other on lower rows. With twelve
        // bands, three layers give rows of 11 pixels and a label on each; four give about 7.6
        // pixels and a label on every other row.
        const int every = rowHeight >= 11.0f ? 1 : 2;
        for (size_t k = 0; k < (size_t) numCutBands; k += (size_t) every)
        {
            const float yc = lane.getBottom() - rowHeight * ((float) k + 0.5f);
            g.drawText (bandLabel (cutBandCentresHz[k]), juce::Rectangle<float> (lane.getX() - 56.0f, yc - 6.0f, 50.0f, 12.0f),
                        juce::Justification::centredRight, false);
        }
    }

    g.setColour (textColour);
    g.setFont (font (13.0f));
    {
        juce::Graphics::ScopedSaveState saved (g);
        const float cx = 22.0f, cy = plot.getCentreY();
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, cx, cy));
        g.drawText ("cut band centre (Hz)", juce::Rectangle<float> (cx - 120.0f, cy - 9.0f, 240.0f, 18.0f),
                    juce::Justification::centred, false);
    }

    // The colour scale, top (boost) to bottom (deep cut).
    const juce::Rectangle<int> bar ((int) plot.getRight() + 40, (int) plot.getY() + 24, 22, std::min (300, (int) plot.getHeight() - 80));
    g.setColour (textColour);
    g.setFont (font (13.0f, true));
    g.drawText ("dB", bar.getX() - 10, (int) plot.getY(), 80, 18, juce::Justification::centredLeft, false);
    // One line per pixel, coloured by the same function as the heat map, so the scale cannot drift
    // from what it explains.
    for (int y = bar.getY(); y < bar.getBottom(); ++y)
    {
        // Dividing by the height less one puts exactly +6 dB on the first row and -12 dB on the
        // last.
        const double db = scaleTopDb + (scaleBottomDb - scaleTopDb) * (double) (y - bar.getY()) / (double) (bar.getHeight() - 1);
        g.setColour (effectColour (db));
        g.drawHorizontalLine (y, (float) bar.getX(), (float) bar.getRight());
    }
    g.setColour (gridColour);
    g.drawRect (bar, 1);
    g.setFont (font (12.0f));
    // The tolerance makes sure that the lowest tick is not lost to rounding; the ticks run from +6
    // to -12 in steps of 3 dB, seven in all.
    for (double db = scaleTopDb; db >= scaleBottomDb - 1.0e-9; db -= 3.0)
    {
        // The inverse of the mapping that coloured the bar, so ticks meet their colours: on a bar
        // of 300 pixels, 0 dB lies 6 / 18 of 299, rounded to 100 pixels below the top.
        const int y = bar.getY() + (int) std::round ((scaleTopDb - db) / (scaleTopDb - scaleBottomDb) * (bar.getHeight() - 1));
        g.setColour (dimTextColour);
        g.drawHorizontalLine (y, (float) bar.getRight(), (float) bar.getRight() + 5.0f);
        g.drawText ((db > 0.0 ? "+" : "") + juce::String ((int) db), bar.getRight() + 8, y - 8, 40, 16,
                    juce::Justification::centredLeft, false);
    }
    const int silentY = bar.getBottom() + 20;
    g.setColour (silentColour);
    g.fillRect (bar.getX(), silentY, bar.getWidth(), 14);
    g.setColour (gridColour);
    g.drawRect (bar.getX(), silentY, bar.getWidth(), 14, 1);
    g.setColour (dimTextColour);
    g.drawText ("silent input", bar.getX() - 10, silentY + 16, 100, 16, juce::Justification::centredLeft, false);
    g.drawText ("negative: cut", bar.getX() - 10, silentY + 36, 100, 16, juce::Justification::centredLeft, false);

    drawTimeAxis (g, plot, duration);
    return image;
}

//==============================================================================
std::vector<juce::File> drawPictures (const RenderResult& result, const ReportData& report, const juce::File& folder)
{
    std::vector<juce::File> written;
    // Without a folder nothing can be saved, so the empty list tells the caller that no picture
    // was written.
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return written;

    // Lists a file only once it has been written. A picture that fails is left out and the others
    // are still tried, so the caller can tell from the list which ones exist.
    const auto keep = [&] (const juce::Image& image, const char* name)
    {
        const auto file = folder.getChildFile (name);
        if (image.isValid() && writePng (image, file))
            written.push_back (file);
    };
    keep (drawRoles (result, report), "roles.png");
    keep (drawSpectra (report), "spectra.png");
    keep (drawCuts (report), "cuts.png");
    return written;
}

} // namespace tavrel::render
