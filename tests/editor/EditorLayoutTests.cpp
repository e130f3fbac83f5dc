// Every rectangle of the window at its default size and at its smallest, with the ADVANCED
// section closed and open. The expected numbers are worked out by hand from the layout rules,
// not taken from the code.

#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavrel;

namespace
{
    using R = juce::Rectangle<int>;

    // One row of a table: a rectangle of the layout, picked by pointer to member, and the value it
    // must have. Such a pointer names a whole field, not an element of an array, so memberRows,
    // scaleButtons and analysisLabels are compared outside the tables.
    struct Expected
    {
        // The failing macro sits in check(), so its line number is the same for each row; this
        // text tells which rectangle is wrong.
        const char* name;
        R EditorLayout::*member;
        R value;
    };

    // EXPECT_EQ carries on after a mismatch, so one run reports each wrong row of a table and not
    // just the first.
    void check (const EditorLayout& l, const std::vector<Expected>& table)
    {
        for (const auto& e : table)
            EXPECT_EQ (l.*(e.member), e.value) << e.name << " is " << (l.*(e.member)).toString() << ", not " << e.value.toString();
    }
} // namespace

// Down the window: the bars end at 122, a margin of 12 follows, the three panels run from 134 to
// 560, and gaps of 10 part them from the spectra and the bottom bar, which ends at 788. Across:
// 517 + 312 + 327 and two gaps of 10 make 1176, the width less a margin of 12 on each side.
TEST (EditorLayout, DefaultSizeWithAdvancedClosed)
{
    const auto l = computeEditorLayout (1200, 800, false);
    // Inner rectangles follow their panel. The value row is the complement panel less 24 on each
    // side: 861 + 24 = 885 and 327 - 48 = 279. The knob ends at 206 + 156 = 362, where that row
    // starts.
    check (l, {
                  { "header", &EditorLayout::header, { 0, 0, 1200, 66 } },
                  { "group bar", &EditorLayout::groupBar, { 0, 66, 1200, 56 } },
                  { "role field", &EditorLayout::roleField, { 12, 134, 517, 426 } },
                  { "members", &EditorLayout::members, { 539, 134, 312, 426 } },
                  { "complement", &EditorLayout::complement, { 861, 134, 327, 426 } },
                  { "spectra", &EditorLayout::spectra, { 12, 570, 1176, 144 } },
                  { "bottom bar", &EditorLayout::bottomBar, { 12, 724, 1176, 64 } },
                  { "role picker", &EditorLayout::rolePicker, { 62, 220, 417, 272 } },
                  { "knob", &EditorLayout::complementSlider, { 946, 206, 156, 156 } },
                  { "value row", &EditorLayout::valueRow, { 885, 362, 279, 28 } },
                  { "chip row", &EditorLayout::chipRow, { 885, 398, 279, 28 } },
                  { "advanced (closed: empty at the origin)", &EditorLayout::advanced, { 0, 0, 0, 0 } },
                  { "help card", &EditorLayout::helpCard, { 260, 120, 680, 560 } },
                  { "settings card", &EditorLayout::settings, { 840, 80, 338, 208 } },
                  { "settings button", &EditorLayout::settingsButton, { 1132, 14, 50, 34 } },
                  { "help button", &EditorLayout::helpButton, { 1082, 14, 40, 34 } },
                  { "copy button", &EditorLayout::copyButton, { 1008, 14, 64, 34 } },
                  { "B", &EditorLayout::compareBButton, { 960, 14, 38, 34 } },
                  { "A", &EditorLayout::compareAButton, { 914, 14, 38, 34 } },
                  { "preset box", &EditorLayout::presetBox, { 500, 14, 402, 34 } },
                  { "group box", &EditorLayout::groupBox, { 88, 78, 172, 32 } },
                  { "group rename", &EditorLayout::groupRenameButton, { 266, 78, 54, 32 } },
                  { "group name editor", &EditorLayout::groupNameEditor, { 88, 78, 172, 32 } },
                  { "analyze", &EditorLayout::analyzeButton, { 1034, 78, 146, 32 } },
                  { "role box", &EditorLayout::roleBox, { 878, 78, 142, 32 } },
                  { "save preset", &EditorLayout::savePresetButton, { 858, 202, 302, 32 } },
                  { "gain match", &EditorLayout::gainMatchButton, { 30, 738, 178, 36 } },
                  { "delta", &EditorLayout::deltaButton, { 226, 738, 178, 36 } },
                  { "bypass", &EditorLayout::bypassButton, { 422, 738, 178, 36 } },
                  { "advanced button", &EditorLayout::advancedButton, { 850, 738, 154, 36 } },
                  { "status badge", &EditorLayout::statusBadge, { 1016, 738, 154, 36 } },
                  { "leader", &EditorLayout::leaderButton, { 809, 207, 24, 22 } },
                  { "solo", &EditorLayout::soloButton, { 779, 207, 24, 22 } },
                  { "name editor", &EditorLayout::nameEditor, { 557, 207, 214, 22 } },
              });

    // Rows are 79 high with gaps of 8, a step of 87. The last ends at 540, 20 above the end of the
    // members panel.
    const R rows[] { { 549, 200, 292, 79 }, { 549, 287, 292, 79 }, { 549, 374, 292, 79 }, { 549, 461, 292, 79 } };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (l.memberRows[i], rows[i]) << "member row " << i;

    // A step of 61 is a button of 55 and a gap of 6. The first starts 18 inside the settings card:
    // 840 + 18 = 858.
    const int scaleX[] { 858, 919, 980, 1041, 1102 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (l.scaleButtons[i], R (scaleX[i], 154, 55, 36)) << "scale button " << i;
}

// The section gets its room from the knob, which shrinks from 156 to 120 and starts 8 higher, so
// the two rows below it move up by 44. The section then runs from 392 to 542, 18 above the end of
// the panel.
TEST (EditorLayout, DefaultSizeWithAdvancedOpen)
{
    const auto l = computeEditorLayout (1200, 800, true);
    check (l, {
                  { "knob", &EditorLayout::complementSlider, { 964, 198, 120, 120 } },
                  { "value row", &EditorLayout::valueRow, { 885, 318, 279, 28 } },
                  { "chip row", &EditorLayout::chipRow, { 885, 354, 279, 28 } },
                  { "local protection", &EditorLayout::advanced, { 885, 392, 279, 150 } },
                  { "preserve fader", &EditorLayout::preserveSlider, { 965, 418, 141, 26 } },
                  { "role lock", &EditorLayout::roleLockButton, { 895, 503, 130, 22 } },
                  // Nothing else moves.
                  { "role field", &EditorLayout::roleField, { 12, 134, 517, 426 } },
                  { "members", &EditorLayout::members, { 539, 134, 312, 426 } },
              });
    // Three lines of 17 without gaps, from 448 to 499, which leaves 4 before the role lock at 503.
    EXPECT_EQ (l.analysisLabels[0], R (895, 448, 259, 17));
    EXPECT_EQ (l.analysisLabels[1], R (895, 465, 259, 17));
    EXPECT_EQ (l.analysisLabels[2], R (895, 482, 259, 17));
}

// The 40 units of lost height all come out of the panels, 426 to 386; the header, group bar,
// spectra and bottom bar keep theirs. The lost width is shared by the three panels.
TEST (EditorLayout, SmallestSizeWithAdvancedClosed)
{
    const auto l = computeEditorLayout (1000, 760, false);
    check (l, {
                  { "header", &EditorLayout::header, { 0, 0, 1000, 66 } },
                  { "group bar", &EditorLayout::groupBar, { 0, 66, 1000, 56 } },
                  { "role field", &EditorLayout::roleField, { 12, 134, 429, 386 } },
                  { "members", &EditorLayout::members, { 451, 134, 259, 386 } },
                  { "complement", &EditorLayout::complement, { 720, 134, 268, 386 } },
                  { "spectra", &EditorLayout::spectra, { 12, 530, 976, 144 } },
                  { "bottom bar", &EditorLayout::bottomBar, { 12, 684, 976, 64 } },
                  { "role picker", &EditorLayout::rolePicker, { 62, 220, 329, 232 } },
                  { "knob", &EditorLayout::complementSlider, { 796, 206, 116, 116 } },
                  { "value row", &EditorLayout::valueRow, { 744, 322, 220, 28 } },
                  { "chip row", &EditorLayout::chipRow, { 744, 358, 220, 28 } },
                  { "help card", &EditorLayout::helpCard, { 160, 100, 680, 560 } },
                  { "settings card", &EditorLayout::settings, { 640, 80, 338, 208 } },
                  { "settings button", &EditorLayout::settingsButton, { 932, 14, 50, 34 } },
                  { "A", &EditorLayout::compareAButton, { 714, 14, 38, 34 } },
                  { "preset box (starts at 420 below 1100 wide)", &EditorLayout::presetBox, { 420, 14, 282, 34 } },
                  { "analyze", &EditorLayout::analyzeButton, { 834, 78, 146, 32 } },
                  { "role box", &EditorLayout::roleBox, { 678, 78, 142, 32 } },
                  { "gain match", &EditorLayout::gainMatchButton, { 30, 698, 178, 36 } },
                  { "bypass", &EditorLayout::bypassButton, { 422, 698, 178, 36 } },
                  { "advanced button", &EditorLayout::advancedButton, { 650, 698, 154, 36 } },
                  { "status badge", &EditorLayout::statusBadge, { 816, 698, 154, 36 } },
                  { "leader", &EditorLayout::leaderButton, { 668, 207, 24, 22 } },
                  { "solo", &EditorLayout::soloButton, { 638, 207, 24, 22 } },
                  { "name editor", &EditorLayout::nameEditor, { 469, 207, 161, 22 } },
              });
    // The rows give up the lost height and the gaps stay at 8: 69 + 8 is the step of 77, and the
    // last row again ends 20 above the end of its panel.
    const int rowY[] { 200, 277, 354, 431 };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (l.memberRows[i], R (461, rowY[i], 239, 69)) << "member row " << i;
}

// The tightest case. The section is 142 high here instead of 150, yet its contents keep their
// distance from its top: 26 for the fader, 56 for the labels, 111 for the role lock, which ends at
// 493, inside the section's end at 502.
TEST (EditorLayout, SmallestSizeWithAdvancedOpen)
{
    const auto l = computeEditorLayout (1000, 760, true);
    check (l, {
                  { "knob", &EditorLayout::complementSlider, { 810, 198, 88, 88 } },
                  { "value row", &EditorLayout::valueRow, { 744, 286, 220, 28 } },
                  { "chip row", &EditorLayout::chipRow, { 744, 322, 220, 28 } },
                  { "local protection", &EditorLayout::advanced, { 744, 360, 220, 142 } },
                  { "preserve fader", &EditorLayout::preserveSlider, { 824, 386, 82, 26 } },
                  { "role lock", &EditorLayout::roleLockButton, { 754, 471, 130, 22 } },
              });
    EXPECT_EQ (l.analysisLabels[0], R (754, 416, 200, 17));
    EXPECT_EQ (l.analysisLabels[2], R (754, 450, 200, 17));
}

// One unit on either side of the step, so moving the limit itself to the narrow side fails here.
TEST (EditorLayout, ThePresetBoxMovesAt1100UnitsWide)
{
    EXPECT_EQ (computeEditorLayout (1099, 800, false).presetBox.getX(), 420);
    EXPECT_EQ (computeEditorLayout (1100, 800, false).presetBox.getX(), 500);
}

// Fixed margins taken from a tiny window would go below zero unless limited: a width of 0 less two
// margins of 12 is -24. Only sizes are checked, and an empty rectangle passes.
TEST (EditorLayout, NothingIsNegativeAtAnySizeWithinTheLimitsOrBelow)
{
    for (int w : { 0, 40, 500, 1000, 1337, 1600 })
        for (int h : { 0, 50, 130, 400, 760, 1100 })
            for (bool open : { false, true })
            {
                const auto l = computeEditorLayout (w, h, open);
                // The first and last member rows stand for all four, and the last scale button for
                // its row.
                for (const auto& r : { l.header, l.groupBar, l.roleField, l.members, l.complement, l.spectra, l.bottomBar, l.rolePicker,
                                       l.complementSlider, l.valueRow, l.chipRow, l.advanced, l.preserveSlider, l.roleLockButton,
                                       l.memberRows[0], l.memberRows[3], l.savePresetButton, l.scaleButtons[4] })
                {
                    EXPECT_GE (r.getWidth(), 0) << w << " x " << h;
                    EXPECT_GE (r.getHeight(), 0) << w << " x " << h;
                }
            }
}
