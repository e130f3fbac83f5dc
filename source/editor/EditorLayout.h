#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tavrel
{

/** Every rectangle of the plug-in window, in logical units (the 1200 x 800 canvas and its
    resizes), for one window size and one state of the ADVANCED section. A pure function of
    those three values, so the editor, its painters and the tests all read the same numbers. */
struct EditorLayout
{
    using Rect = juce::Rectangle<int>;

    // Panels and areas
    Rect header, groupBar, roleField, members, complement, spectra, bottomBar;
    Rect rolePicker, valueRow, chipRow, advanced, helpCard, settings, statusBadge;
    std::array<Rect, 4> memberRows;

    // The complement column inside the complement panel, and its height after the margins.
    int columnX = 0, columnWidth = 0, columnHeight = 0;

    // Controls
    Rect complementSlider, preserveSlider;
    Rect settingsButton, helpButton, copyButton, compareBButton, compareAButton, presetBox;
    Rect groupBox, groupRenameButton, groupNameEditor, analyzeButton, roleBox;
    std::array<Rect, 5> scaleButtons;
    Rect savePresetButton;
    std::array<Rect, 3> analysisLabels; // confidence, sync, timing
    Rect roleLockButton;
    Rect gainMatchButton, deltaButton, bypassButton, advancedButton;
    Rect leaderButton, soloButton, nameEditor;

    static constexpr int defaultWidth = 1200, defaultHeight = 800;
    static constexpr int minimumWidth = 1000, minimumHeight = 760;
    static constexpr int maximumWidth = 1600, maximumHeight = 1100;
};

EditorLayout computeEditorLayout (int width, int height, bool advancedOpen);

} // namespace tavrel
