#pragma once

// What a render of a layer stack amounts to, per layer: the role the plug-in read over time, how
// deep it cut, what that did to the audio band by band, and where it heard onsets. Worked out
// once from a RenderResult and then printed as a table, written as JSON and drawn.
//
// The band effect is measured from the audio alone (output against input), not taken from the
// plug-in's own readout, so the report shows what a listener gets even where the readout and the
// equaliser disagree.

#include "render/BandMeter.h"
#include "render/RenderTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

namespace tavrel::render
{

/** Centres of the 24 analysis bands whose normalised levels make up a published spectrum. */
inline constexpr std::array<double, numAnalysisBands> analysisBandCentresHz {
    30.0,   39.62,  52.33,   69.13,   91.31,   120.61,  159.32,  210.45,  277.98,  367.18,  485.0,    640.63,
    846.19, 1117.75, 1476.51, 1950.49, 2576.49, 3403.3, 4495.42, 5938.11, 7843.65, 10360.98, 13685.0, 18075.0
};

/** Roles as indices into share arrays; noRole where a block had no analysis. */
enum RoleIndex : int
{
    noRole = -1,
    attackRole = 0,
    bodyRole = 1,
    tailRole = 2
};

const char* roleName (int role);   // "Attack", "Body", "Tail"; "None" for noRole
char roleLetter (int role);        // 'A', 'B', 'T'; '-' for noRole

/** The role with the largest share in one block's analysis; noRole without an analysis, or when
    it gives no role any share. */
int dominantRoleOf (const LayerFrame& frame);

/** The block at which to draw the windows when no time is asked for: the one where the most
    layers had an analysed role; among those, where their roles were most distinct (the group had
    sorted its layers out), then where the analyses were surest (confidence added up); the
    earliest of equals. -1 when the result has no blocks. */
int busiestBlock (const RenderResult& result);

struct LayerReport
{
    juce::String name;
    juce::String file;                   // the audio file's name, as the stack gave it
    int32_t memberId = 0;
    bool isLeader = false;

    // The role over time: per block, the role with the largest share (noRole without an analysis).
    std::vector<int> dominantPerBlock;

    // Counted over the blocks after the warm-up.
    int blocksCounted = 0, blocksAnalysed = 0;
    std::array<double, 3> roleShares {}; // fraction of analysed blocks each role dominated
    std::array<double, 3> meanShares {}; // mean of the published shares over analysed blocks
    double meanConfidence = 0.0, meanStrength = 0.0;
    double analysedFraction = 0.0;       // analysed blocks / blocks
    int dominantRole = noRole;           // the role that dominated most analysed blocks
    std::array<double, numAnalysisBands> meanSpectrum {}; // mean published spectrum over analysed blocks

    // The deepest cut the plug-in reported (positive dB of cut) and the end of the block where it
    // was first reached; over the whole render.
    double largestCutDb = 0.0;
    std::optional<double> largestCutTime; // empty when the layer was never cut

    BandEffect bandEffect;

    std::vector<double> onsets;          // seconds from the start, when each new onset happened
};

struct ReportData
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int group = 1;
    juce::String groupName;              // "A".."H"
    double durationSeconds = 0.0;        // of the longest layer
    double blockSeconds = 0.0;
    double warmUpSeconds = 0.0;          // roles are counted from here on
    std::vector<LayerReport> layers;
};

/** Role counts skip this much of the start, while the analysis fills its memory; never more
    than half of a short render. */
constexpr double roleWarmUpSeconds = 0.5;
/** Window of the band effect over time. */
constexpr double bandEffectWindowSeconds = 0.1;

ReportData analyse (const RenderResult& result);

/** A fixed-width text table: per layer its role, shares, confidence, deepest cut and onsets,
    then the average band effect per layer. */
void printTable (const ReportData& report, std::ostream& out);

/** The report as a juce::var tree (see writeJson for its shape). */
juce::var toJson (const ReportData& report);

/** Writes the report as JSON, through a temporary file in the same folder that replaces the
    target only once it is complete. Returns false (and leaves any existing file as it was) on
    failure.

    {
      "format": "tavrel-render-report", "version": 1,
      "sampleRate": 48000, "blockSize": 512, "group": "A",
      "durationSeconds": 4.0, "warmUpSeconds": 0.5,
      "bandCentresHz": [12 cut band centres],
      "analysisBandCentresHz": [24 analysis band centres],
      "layers": [ {
          "name": "click", "file": "click.wav", "memberId": 17, "leader": false,
          "dominantRole": "Attack" | "Body" | "Tail" | null,
          "roleShares": { "attack", "body", "tail" },   fraction of analysed blocks after the warm-up
          "meanShares": { "attack", "body", "tail" },   mean published shares over those blocks
          "analysedFraction", "meanConfidence", "meanStrength",
          "largestCutDb": positive dB of cut, "largestCutTime": seconds or null if never cut,
          "bandEffectDb": [12 x dB or null],           output against input; negative is a cut
          "bandEffectOverTime": { "windowSeconds": 0.1, "values": [[12 x dB or null], ...] },
          "roleOverTime": { "blockSeconds": ..., "dominant": ["A" | "B" | "T" | "-", ...] },
                                                        entry i is the block ending at (i + 1) x blockSeconds
          "meanSpectrum": [24 values 0..1],
          "onsets": [seconds, ...]
      } ]
    }
*/
bool writeJson (const ReportData& report, const juce::File& file);

/** Writes a file by handing a stream on a temporary sibling to `write`, then renaming it over
    the target. Nothing is left behind when `write` returns false or the disk fails. */
bool replaceFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);

} // namespace tavrel::render
