// Renders Tavrel's own artwork in the product's palette, into the folder given on the command
// line: the complement knob filmstrip, the preserve fader filmstrip, the lit and unlit lamps and
// the maker's wordmark. The build runs it and embeds what it writes into the plug-in, so the
// window carries no artwork, font or logo of anyone else's.
//
//   tavrel-artwork OUTPUT-FOLDER
//   tavrel-artwork --sheet SHEET.png     one picture of it all on the window's background, to look at
//
// Everything is drawn with the framework's software renderer from fixed numbers (no random, no
// clock, no font), so the files are the same bytes on every build.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>

namespace
{
    using juce::Colour;

    // The palette of the window.
    const Colour black (0xff000000), base (0xff0b0b0c), raised (0xff141416), pressed (0xff1c1c1f);
    const Colour line (0xff2a2a2e), outline (0xff3a3a40), grey (0xffa0a0a6), white (0xfff4f5f6);
    const Colour orange (0xfff8701c);

    constexpr float pi = juce::MathConstants<float>::pi;

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out) && out.getStatus().wasOk();
    }

    //==============================================================================
    // Knob: 128 frames of 250 x 250, minimum to maximum over the complement knob's rotary range
    // (1.18 pi to 2.82 pi, clockwise from twelve o'clock). The window draws the value arc around
    // the strip itself, so a frame holds the knob only: a machined dark cap on a soft shadow, a
    // knurled rim that turns with the value, and an orange pointer.
    constexpr int knobFrames = 128, knobSize = 250;
    constexpr float knobStart = 1.18f * pi, knobEnd = 2.82f * pi;

    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        return centre.translated (radius * std::sin (angle), -radius * std::cos (angle));
    }

    void drawKnobFrame (juce::Graphics& g, float position)
    {
        const juce::Point<float> c (knobSize * 0.5f, knobSize * 0.5f);
        const float angle = knobStart + position * (knobEnd - knobStart);
        const float rim = 104.0f, cap = 82.0f;

        // Shadow beneath the knob, offset down a little as if lit from above.
        for (int i = 12; i > 0; --i)
        {
            const float r = rim + (float) i * 1.6f;
            g.setColour (black.withAlpha (0.045f));
            g.fillEllipse (c.x - r, c.y - r + 5.0f, 2.0f * r, 2.0f * r);
        }

        // Rim: a dark ring with a vertical sheen.
        {
            juce::ColourGradient sheen (Colour (0xff2c2c31), c.x, c.y - rim, Colour (0xff0d0d0f), c.x, c.y + rim, false);
            g.setGradientFill (sheen);
            g.fillEllipse (c.x - rim, c.y - rim, 2.0f * rim, 2.0f * rim);
            g.setColour (outline);
            g.drawEllipse (c.x - rim + 0.5f, c.y - rim + 0.5f, 2.0f * rim - 1.0f, 2.0f * rim - 1.0f, 1.0f);
        }

        // Knurling: short grooves around the rim that turn with the knob.
        for (int i = 0; i < 60; ++i)
        {
            const float a = angle + (float) i * 2.0f * pi / 60.0f;
            // Grooves facing the light read brighter.
            const float light = 0.5f + 0.5f * std::cos (a);
            g.setColour (Colour (0xff050506).interpolatedWith (Colour (0xff3c3c43), 0.25f + 0.5f * light));
            g.drawLine (juce::Line<float> (onCircle (c, cap + 5.0f, a), onCircle (c, rim - 4.0f, a)), 2.2f);
        }

        // Cap: a radial gradient, brighter towards the top left.
        {
            juce::ColourGradient face (Colour (0xff303036), c.x - cap * 0.45f, c.y - cap * 0.55f, Colour (0xff101012), c.x + cap * 0.5f,
                                       c.y + cap * 0.7f, true);
            g.setGradientFill (face);
            g.fillEllipse (c.x - cap, c.y - cap, 2.0f * cap, 2.0f * cap);
            g.setColour (Colour (0xff46464e).withAlpha (0.9f));
            g.drawEllipse (c.x - cap, c.y - cap, 2.0f * cap, 2.0f * cap, 1.5f);
            // A faint concentric lathe pattern.
            for (float r = 12.0f; r < cap - 4.0f; r += 7.0f)
            {
                g.setColour (white.withAlpha (0.018f));
                g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 1.0f);
            }
        }

        // Pointer: an orange bar from near the centre to the cap's edge, with a soft glow.
        {
            const auto from = onCircle (c, cap * 0.30f, angle), to = onCircle (c, cap - 9.0f, angle);
            for (int i = 4; i > 0; --i)
            {
                g.setColour (orange.withAlpha (0.07f));
                g.drawLine (juce::Line<float> (from, to), 7.0f + (float) i * 4.0f);
            }
            juce::Path p;
            p.startNewSubPath (from);
            p.lineTo (to);
            g.setColour (orange);
            g.strokePath (p, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // Centre dimple.
        g.setColour (Colour (0xff08080a));
        g.fillEllipse (c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f);
    }

    /** Frames stacked top to bottom, frame f drawn for the position f / (frames - 1). */
    template <typename DrawFrame>
    juce::Image renderStrip (int frames, int width, int height, DrawFrame drawFrame)
    {
        juce::Image strip (juce::Image::ARGB, width, height * frames, true);
        juce::Graphics g (strip);
        for (int f = 0; f < frames; ++f)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (0, f * height);
            g.reduceClipRegion (0, 0, width, height);
            drawFrame (g, (float) f / (float) (frames - 1));
        }
        return strip;
    }

    juce::Image renderKnob() { return renderStrip (knobFrames, knobSize, knobSize, drawKnobFrame); }

    //==============================================================================
    // Fader: 150 frames of 522 x 102, minimum (left) to maximum (right): a recessed track with
    // scale marks, its orange fill up to the cap, and a dark cap with a white centre line.
    constexpr int faderFrames = 150, faderWidth = 522, faderHeight = 102;

    void drawFaderFrame (juce::Graphics& g, float position)
    {
        const float capWidth = 56.0f, capHeight = 76.0f;
        const float left = 16.0f + capWidth * 0.5f, right = (float) faderWidth - 16.0f - capWidth * 0.5f;
        const float x = left + position * (right - left);
        const float cy = faderHeight * 0.5f;

        // Scale marks above and below the track.
        for (int i = 0; i <= 20; ++i)
        {
            const float mx = left + (float) i / 20.0f * (right - left);
            const bool major = i % 5 == 0;
            g.setColour (major ? grey.withAlpha (0.55f) : line.brighter (0.3f));
            const float len = major ? 12.0f : 7.0f;
            g.fillRect (mx - 1.0f, cy - 22.0f - len, 2.0f, len);
            g.fillRect (mx - 1.0f, cy + 22.0f, 2.0f, len);
        }

        // Recessed track with its fill.
        const juce::Rectangle<float> track (left - 6.0f, cy - 7.0f, right - left + 12.0f, 14.0f);
        g.setColour (black);
        g.fillRoundedRectangle (track, 7.0f);
        g.setColour (outline);
        g.drawRoundedRectangle (track.reduced (0.5f), 7.0f, 1.0f);
        if (x > track.getX() + 2.0f)
        {
            const auto fill = track.reduced (3.0f).withRight (x);
            juce::ColourGradient glow (orange.darker (0.35f), fill.getX(), cy, orange, fill.getRight(), cy, false);
            g.setGradientFill (glow);
            g.fillRoundedRectangle (fill, 4.0f);
        }

        // Cap: shadow, body with a sheen, grip lines and a white index line.
        const juce::Rectangle<float> capArea (x - capWidth * 0.5f, cy - capHeight * 0.5f, capWidth, capHeight);
        for (int i = 6; i > 0; --i)
        {
            g.setColour (black.withAlpha (0.08f));
            g.fillRoundedRectangle (capArea.expanded ((float) i).translated (0.0f, 3.0f), 8.0f + (float) i);
        }
        juce::ColourGradient body (Colour (0xff33333a), capArea.getX(), capArea.getY(), Colour (0xff111114), capArea.getX(),
                                   capArea.getBottom(), false);
        g.setGradientFill (body);
        g.fillRoundedRectangle (capArea, 8.0f);
        g.setColour (Colour (0xff4a4a52));
        g.drawRoundedRectangle (capArea.reduced (0.75f), 8.0f, 1.5f);
        for (int i = -3; i <= 3; ++i)
        {
            if (i == 0)
                continue;
            const float gy = cy + (float) i * 8.0f;
            g.setColour (black.withAlpha (0.55f));
            g.fillRect (capArea.getX() + 10.0f, gy - 1.0f, capWidth - 20.0f, 2.0f);
            g.setColour (white.withAlpha (0.06f));
            g.fillRect (capArea.getX() + 10.0f, gy + 1.0f, capWidth - 20.0f, 1.0f);
        }
        g.setColour (white);
        g.fillRoundedRectangle (capArea.getX() + 8.0f, cy - 2.0f, capWidth - 16.0f, 4.0f, 2.0f);
    }

    juce::Image renderFader() { return renderStrip (faderFrames, faderWidth, faderHeight, drawFaderFrame); }

    //==============================================================================
    // Lamps: 155 x 52, three identical round lamps side by side; the window uses the leftmost.
    // Lit is orange with a glow and a highlight; unlit a dark red glass.
    void drawLamp (juce::Graphics& g, juce::Point<float> c, bool lit)
    {
        const float r = 18.0f;
        const Colour glass = lit ? orange : Colour (0xff4a1410);

        if (lit)
            for (int i = 8; i > 0; --i)
            {
                const float gr = r + (float) i * 0.9f;
                g.setColour (orange.withAlpha (0.05f));
                g.fillEllipse (c.x - gr, c.y - gr, 2.0f * gr, 2.0f * gr);
            }

        // Bezel.
        g.setColour (Colour (0xff050506));
        g.fillEllipse (c.x - r - 3.0f, c.y - r - 3.0f, 2.0f * (r + 3.0f), 2.0f * (r + 3.0f));
        g.setColour (outline);
        g.drawEllipse (c.x - r - 3.0f, c.y - r - 3.0f, 2.0f * (r + 3.0f), 2.0f * (r + 3.0f), 1.2f);

        // Glass with a radial gradient, bright in the middle when lit.
        juce::ColourGradient light (lit ? Colour (0xffff9a4a) : glass.brighter (0.25f), c.x - r * 0.2f, c.y - r * 0.25f,
                                    lit ? Colour (0xffc24a0c) : glass.darker (0.6f), c.x + r, c.y + r, true);
        g.setGradientFill (light);
        g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

        // Highlight.
        g.setColour (white.withAlpha (lit ? 0.38f : 0.16f));
        g.fillEllipse (c.x - r * 0.55f, c.y - r * 0.7f, r * 0.7f, r * 0.42f);
    }

    juce::Image renderLamps (bool lit)
    {
        juce::Image image (juce::Image::ARGB, 155, 52, true);
        juce::Graphics g (image);
        for (int i = 0; i < 3; ++i)
            drawLamp (g, { 26.0f + 52.0f * (float) i - (i == 2 ? 1.0f : 0.0f), 26.0f }, lit);
        return image;
    }

    //==============================================================================
    // Wordmark: the maker's name in geometric stroked capitals, white, with its two-letter suffix
    // in orange, on a 1240 x 120 view box. Each letter is drawn from straight strokes and arcs on
    // a 100-unit cap height, so no typeface is involved.
    struct Glyph
    {
        char letter;
        float width;
        const char* path; // SVG path data in the letter's own box, y from 0 (top) to 100 (baseline)
    };

    const Glyph glyphs[] = {
        { 'Q', 96.0f, "M48 0 A48 50 0 0 0 48 100 A48 50 0 0 0 48 0 Z M62 70 L96 100" },
        { 'U', 76.0f, "M0 0 V62 A38 38 0 0 0 76 62 V0" },
        { 'I', 0.0f, "M0 0 V100" },
        { 'L', 58.0f, "M0 0 V100 H58" },
        { 'M', 92.0f, "M0 100 V0 L46 64 L92 0 V100" },
        { 'E', 62.0f, "M62 0 H0 V100 H62 M0 50 H52" },
        { 'R', 70.0f, "M0 100 V0 H42 A26 25 0 0 1 42 50 H0 M34 50 L70 100" },
        { 'F', 62.0f, "M62 0 H0 V100 M0 50 H52" },
        { 'X', 74.0f, "M0 0 L74 100 M74 0 L0 100" },
    };

    const Glyph* glyphFor (char letter)
    {
        for (const auto& g : glyphs)
            if (g.letter == letter)
                return &g;
        return nullptr;
    }

    juce::String wordmarkSvg()
    {
        const juce::String name = "QUILLMERE", suffix = "FX";
        constexpr float stroke = 14.0f, gap = 30.0f, suffixGap = 16.0f;

        // Total width of the letters, to centre the word on the view box.
        float width = 0.0f;
        const auto text = name + suffix;
        for (int i = 0; i < text.length(); ++i)
            width += glyphFor ((char) text[i])->width + (i > 0 ? gap : 0.0f);
        width += suffixGap;

        // Cap height 100 with the stroke inside the box: scale so the strokes fit 120 high.
        const float scale = 96.0f / (100.0f + stroke);
        const float x0 = (1240.0f - (width + stroke) * scale) * 0.5f + 0.5f * stroke * scale;
        const float y0 = (120.0f - 100.0f * scale) * 0.5f;

        juce::String svg;
        svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1240 120\" width=\"1240\" height=\"120\">\n";
        float x = 0.0f;
        for (int i = 0; i < text.length(); ++i)
        {
            const auto* glyph = glyphFor ((char) text[i]);
            if (i > 0)
                x += gap + (i == name.length() ? suffixGap : 0.0f);
            const bool inSuffix = i >= name.length();
            svg << "  <path transform=\"translate(" << juce::String (x0 + x * scale, 2) << " " << juce::String (y0, 2)
                << ") scale(" << juce::String (scale, 5) << ")\" d=\"" << glyph->path << "\" fill=\"none\" stroke=\""
                << (inSuffix ? "#F8701C" : "#F4F5F6") << "\" stroke-width=\"" << juce::String (stroke, 1)
                << "\" stroke-linecap=\"square\" stroke-linejoin=\"miter\"/>\n";
            x += glyph->width;
        }
        svg << "</svg>\n";
        return svg;
    }

    /** Knob frames at five positions, fader frames at three, both lamps and the wordmark, on
        the window's panel colours, at the sizes the window draws them and at full size. */
    /** The product's icon, for Windows (the tools, the installer, the entry in Apps): the knob at
        three quarters, on nothing, at the sizes Windows shows. An ICO file of 32-bit entries, the
        small ones as plain bitmaps (which every reader of icons takes) and the largest as PNG. */
    juce::MemoryBlock renderIcon()
    {
        const int sizes[] { 16, 24, 32, 48, 256 };
        juce::Image knob (juce::Image::ARGB, knobSize, knobSize, true);
        {
            juce::Graphics g (knob);
            drawKnobFrame (g, 0.75f);
        }
        std::vector<juce::MemoryBlock> entries;
        for (const int size : sizes)
        {
            const auto image = knob.rescaled (size, size, juce::Graphics::highResamplingQuality);
            juce::MemoryOutputStream entry;
            if (size >= 256)
            {
                juce::PNGImageFormat png;
                png.writeImageToStream (image, entry);
            }
            else
            {
                // BITMAPINFOHEADER with the height of colour and mask together, then the rows
                // bottom up in BGRA (straight alpha), then the 1-bit mask, all clear.
                entry.writeInt (40);
                entry.writeInt (size);
                entry.writeInt (2 * size);
                entry.writeShort (1);
                entry.writeShort (32);
                for (int i = 0; i < 6; ++i)
                    entry.writeInt (0);
                for (int y = size - 1; y >= 0; --y)
                    for (int x = 0; x < size; ++x)
                    {
                        const auto c = image.getPixelAt (x, y);
                        entry.writeByte ((char) c.getBlue());
                        entry.writeByte ((char) c.getGreen());
                        entry.writeByte ((char) c.getRed());
                        entry.writeByte ((char) c.getAlpha());
                    }
                const int maskRow = ((size + 31) / 32) * 4;
                entry.writeRepeatedByte (0, (size_t) (maskRow * size));
            }
            entries.push_back (entry.getMemoryBlock());
        }

        juce::MemoryOutputStream ico;
        ico.writeShort (0);
        ico.writeShort (1); // an icon
        ico.writeShort ((short) entries.size());
        int offset = 6 + 16 * (int) entries.size();
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const int size = sizes[i];
            ico.writeByte ((char) (size >= 256 ? 0 : size));
            ico.writeByte ((char) (size >= 256 ? 0 : size));
            ico.writeByte (0);
            ico.writeByte (0);
            ico.writeShort (1);
            ico.writeShort (32);
            ico.writeInt ((int) entries[i].getSize());
            ico.writeInt (offset);
            offset += (int) entries[i].getSize();
        }
        for (const auto& e : entries)
            ico.write (e.getData(), e.getSize());
        return ico.getMemoryBlock();
    }

    juce::Image contactSheet()
    {
        const auto knob = renderKnob(), fader = renderFader();
        const auto lit = renderLamps (true), unlit = renderLamps (false);
        juce::Image sheet (juce::Image::ARGB, 1400, 760, true);
        juce::Graphics g (sheet);
        g.fillAll (black);
        g.setGradientFill (juce::ColourGradient (raised, 0.0f, 0.0f, base, 1400.0f, 760.0f, false));
        g.fillRoundedRectangle (10.0f, 10.0f, 1380.0f, 740.0f, 8.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        const int knobFramesShown[] { 0, 32, 64, 96, 127 };
        for (int i = 0; i < 5; ++i)
        {
            g.drawImage (knob, 30 + i * 270, 30, 250, 250, 0, knobFramesShown[i] * knobSize, knobSize, knobSize);
            g.drawImage (knob, 30 + i * 270 + 60, 300, 139, 139, 0, knobFramesShown[i] * knobSize, knobSize, knobSize);
        }
        const int faderFramesShown[] { 0, 97, 149 };
        for (int i = 0; i < 3; ++i)
        {
            g.drawImage (fader, 30, 470 + i * 70, faderWidth / 2, faderHeight / 2, 0, faderFramesShown[i] * faderHeight, faderWidth, faderHeight);
            g.drawImage (fader, 320, 480 + i * 70, 133, 26, 0, faderFramesShown[i] * faderHeight, faderWidth, faderHeight);
        }
        g.drawImageAt (lit, 520, 470);
        g.drawImageAt (unlit, 520, 540);
        g.drawImage (lit, 700, 480, 18, 18, 0, 0, 52, 52);
        g.drawImage (unlit, 730, 480, 18, 18, 0, 0, 52, 52);

        const auto svg = wordmarkSvg();
        if (auto logo = juce::Drawable::createFromImageData (svg.toRawUTF8(), svg.getNumBytesAsUTF8()))
        {
            g.setColour (base);
            g.fillRect (780, 460, 600, 120);
            logo->drawWithin (g, { 794.0f, 472.0f, 210.0f, 34.0f }, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
            logo->drawWithin (g, { 794.0f, 520.0f, 560.0f, 54.0f }, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
        }
        return sheet;
    }
} // namespace

int main (int argc, char* argv[])
{
    if (argc == 3 && juce::String (argv[1]) == "--sheet")
    {
        const juce::ScopedJuceInitialiser_GUI gui; // the SVG parser needs the framework's GUI classes
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
        return writePng (contactSheet(), file) ? 0 : 1;
    }
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: tavrel-artwork OUTPUT-FOLDER | --sheet SHEET.png\n");
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "tavrel-artwork: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    bool ok = writePng (renderKnob(), folder.getChildFile ("big_knob.png"))
           && writePng (renderFader(), folder.getChildFile ("fader_horizontal.png"))
           && writePng (renderLamps (true), folder.getChildFile ("Switch-on.png"))
           && writePng (renderLamps (false), folder.getChildFile ("Switch-off.png"))
           && folder.getChildFile ("Logo_WhiteOrange_TEXT.svg").replaceWithText (wordmarkSvg(), false, false, "\n");
    const auto icon = renderIcon();
    ok = ok && folder.getChildFile ("Tavrel.ico").replaceWithData (icon.getData(), icon.getSize());
    if (! ok)
    {
        std::fprintf (stderr, "tavrel-artwork: cannot write the artwork into %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
