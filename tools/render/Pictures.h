#pragma once

// Pictures of a render, as PNG files for a quick look at what the group did:
//
//   roles.png     the role shares of every layer over time, with its onsets
//   spectra.png   each layer's mean published spectrum on a log-frequency axis
//   cuts.png      the measured effect of the plug-in per cut band over time, per layer
//
// Drawn into software images, so they need no display; the framework's fonts only need a
// juce::ScopedJuceInitialiser_GUI in the process.

#include "Report.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace tavrel::render
{

constexpr int pictureWidth = 1200;

/** Height of the per-layer pictures (roles, cuts): 600, taller when many layers need room. The
    spectra picture is always 600 high. */
int pictureHeight (int numLayers);

/** The colour of a measured band effect in cuts.png; a dark neutral for a silent band. */
juce::Colour effectColour (std::optional<double> db);

/** The colour of each role in roles.png (and wherever roles are drawn). */
juce::Colour roleColour (int role);

juce::Image drawRoles (const RenderResult& result, const ReportData& report);
juce::Image drawSpectra (const ReportData& report);
juce::Image drawCuts (const ReportData& report);

/** Draws every picture into `folder` (created if missing), each written through a temporary
    file and a rename. Returns the files that were written. */
std::vector<juce::File> drawPictures (const RenderResult& result, const ReportData& report, const juce::File& folder);

/** Writes an image as PNG through a temporary sibling and a rename. */
bool writePng (const juce::Image& image, const juce::File& file);

} // namespace tavrel::render
