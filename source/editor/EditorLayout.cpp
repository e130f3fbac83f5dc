#include "editor/EditorLayout.h"

#include <algorithm>

namespace tavrel
{

namespace
{
    using Rect = EditorLayout::Rect;

    /** A column of rows cut from the top of an area, with the remaining height tracked. Taking
        or skipping more than remains takes or skips what remains. */
    struct Rows
    {
        int x, y, width, remaining;

        Rect take (int n)
        {
            const int h = std::min (n, remaining);
            const Rect r (x, y, width, h);
            y += h;
            remaining -= h;
            return r;
        }

        void skip (int n) { take (n); }
    };

    /** A float product rounded as the framework rounds it (half to even). */
    int roundedShare (int length, float share) { return std::max (0, juce::roundToInt ((float) length * share)); }
} // namespace

EditorLayout computeEditorLayout (int W, int H, bool advancedOpen)
{
    EditorLayout l;

    // Bars across the top; when the window is lower than both, the bars shrink first.
    l.header = { 0, 0, W, std::max (0, std::min (H, 66)) };
    l.groupBar = { 0, 66, W, std::max (0, std::min (H - 66, 56)) };

    // The content below the bars, 12 in from every side.
    Rect content (12, 134, std::max (0, W - 24), std::max (0, H - 66 - 56 - 24));
    l.bottomBar = content.removeFromBottom (64);
    content.removeFromBottom (10);
    l.spectra = content.removeFromBottom (144);
    content.removeFromBottom (10);
    l.roleField = content.removeFromLeft (roundedShare (content.getWidth(), 0.44f));
    content.removeFromLeft (10);
    l.members = content.removeFromLeft (roundedShare (W - 24, 0.265f));
    content.removeFromLeft (10);
    l.complement = content;

    l.rolePicker = { l.roleField.getX() + 50, l.roleField.getY() + 86, std::max (0, l.roleField.getWidth() - 100),
                     std::max (0, l.roleField.getHeight() - 154) };

    // The complement column: the knob, its value, the range chips and (when open) the ADVANCED
    // section. The knob gives way first when the window is low or the section is open.
    {
        const auto& area = l.complement;
        const int c = std::min (std::max (0, area.getWidth() - 48), 280);
        l.columnX = area.getX() + 24 + (area.getWidth() - 48 - c) / 2;
        l.columnWidth = c;
        l.columnHeight = std::max (0, area.getHeight() - 36);

        Rows rows { l.columnX, area.getY() + 18, c, l.columnHeight };
        rows.skip (46); // the two title lines
        if (! advancedOpen)
            rows.skip (8);

        const int k = std::min ({ 174, c, std::max (advancedOpen ? 88 : 100, rows.remaining - (advancedOpen ? 224 : 180)) });
        const auto knobRow = rows.take (std::min (k, rows.remaining));
        l.complementSlider = { l.columnX + (c - k) / 2, knobRow.getY() + (knobRow.getHeight() - k) / 2, k, k };
        l.valueRow = rows.take (28);
        rows.skip (8);
        l.chipRow = rows.take (28);
        rows.skip (10);
        l.advanced = advancedOpen ? rows.take (rows.remaining) : Rect();
    }

    // Header buttons, right to left, and the preset box filling the space before them.
    {
        const int y = l.header.getY() + 14, h = 34;
        l.settingsButton = { W - 68, y, 50, h };
        l.helpButton = { l.settingsButton.getX() - 50, y, 40, h };
        l.copyButton = { l.helpButton.getX() - 74, y, 64, h };
        l.compareBButton = { l.copyButton.getX() - 48, y, 38, h };
        l.compareAButton = { l.compareBButton.getX() - 46, y, 38, h };
        const int x0 = W < 1100 ? 420 : 500;
        l.presetBox = { x0, y, l.compareAButton.getX() - x0 - 12, h };
    }

    {
        const int w = std::min (W - 80, 680), h = std::min (H - 120, 560);
        l.helpCard = { (W - w) / 2, (H - h) / 2, w, h };
    }

    // The settings card and what lies on it.
    l.settings = { W - 360, l.header.getBottom() + 14, 338, 208 };
    {
        const int iw = std::max (0, 338 - 36);
        Rows rows { l.settings.getX() + 18, l.settings.getY() + 16, iw, std::max (0, l.settings.getHeight() - 32) };
        rows.skip (30); // title
        rows.skip (28); // the UI SCALE line
        const auto buttonRow = rows.take (36);
        const int bw = (iw - 24) / 5;
        int x = buttonRow.getX(), remaining = iw;
        for (auto& b : l.scaleButtons)
        {
            const int w = std::min (bw, remaining);
            b = { x, buttonRow.getY(), w, 36 };
            remaining -= w;
            const int gap = std::min (6, remaining);
            remaining -= gap;
            x += w + gap;
        }
        rows.skip (12);
        l.savePresetButton = { l.settings.getX() + 18, rows.y, iw, std::min (32, rows.remaining) };
    }

    // Group bar controls.
    {
        const int y = l.groupBar.getY() + 12, h = 32;
        l.groupBox = { 88, y, 172, h };
        l.groupRenameButton = { l.groupBox.getRight() + 6, y, 54, h };
        l.groupNameEditor = l.groupBox;
        l.analyzeButton = { W - 166, y, 146, h };
        l.roleBox = { l.analyzeButton.getX() - 156, y, 142, h };
    }

    // The ADVANCED section's controls (laid out open or not; shown only while open).
    {
        const auto inner = l.advanced.reduced (10, 6);
        Rows rows { inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight() };
        rows.skip (18);
        rows.skip (2);
        const auto preserveRow = rows.take (26);
        l.preserveSlider = preserveRow.withTrimmedLeft (70).withTrimmedRight (48);
        rows.skip (4);
        for (auto& label : l.analysisLabels)
            label = rows.take (17);
        rows.skip (4);
        l.roleLockButton = { inner.getX(), rows.y, std::min (inner.getWidth(), 130), std::min (rows.remaining, 22) };
    }

    // Bottom bar.
    {
        const auto inner = l.bottomBar.reduced (18, 14);
        const int b = std::clamp ((W - 420) / 3, 120, 178);
        int x = inner.getX(), remaining = inner.getWidth();
        for (auto* button : { &l.gainMatchButton, &l.deltaButton, &l.bypassButton })
        {
            const int w = std::min (b, remaining);
            *button = { x, inner.getY(), w, 36 };
            remaining -= w;
            const int gap = std::min (18, remaining);
            remaining -= gap;
            x += w + gap;
        }
        l.advancedButton = { W - 350, l.bottomBar.getY() + 14, 154, 36 };
        l.statusBadge = { W - 184, l.bottomBar.getY() + 14, 154, 36 };
    }

    // Member rows; row 0 is this layer's, with its S and L buttons and its rename field.
    {
        const auto& m = l.members;
        const int innerHeight = std::max (0, m.getHeight() - 36 - 48);
        Rows rows { m.getX() + 10, m.getY() + 18 + 48, std::max (0, m.getWidth() - 20), innerHeight };
        const int r = std::max (0, (innerHeight - 24) / 4);
        for (size_t i = 0; i < l.memberRows.size(); ++i)
        {
            if (i > 0)
                rows.skip (8);
            l.memberRows[i] = rows.take (r);
        }
        const auto& row0 = l.memberRows[0];
        l.leaderButton = { row0.getRight() - 32, row0.getY() + 7, 24, 22 };
        l.soloButton = { l.leaderButton.getX() - 30, row0.getY() + 7, 24, 22 };
        l.nameEditor = { row0.getX() + 8, row0.getY() + 7, std::max (60, row0.getWidth() - 78), 22 };
    }

    return l;
}

} // namespace tavrel
