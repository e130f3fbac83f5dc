/*
 * Runs the band filters over the incoming channels and the level followers over the dry copy, span
 * by span or over a whole stereo stretch. After a span, a hop reads the banks and followers as
 * they stand; after a stretch, it reads the snapshot taken at its own end.
 */
#include "engine/AnalysisFrontEnd.h"
#include "engine/OnePole.h"

namespace tavrel
{

void AnalysisFrontEnd::design (double sampleRate) noexcept
{
    for (auto& bank : banks)
        bank.design (sampleRate);
    // The level falls in 80 ms; the phase level (for the role tracker's phases only) in 15 ms.
    followers.attack = (float) onePoleCoefficient (0.005, sampleRate);
    followers.release = (float) onePoleCoefficient (0.08, sampleRate);
    followers.phaseRelease = (float) onePoleCoefficient (0.015, sampleRate);
}

void AnalysisFrontEnd::clear() noexcept
{
    for (auto& bank : banks)
        bank.clear();
    clearLevels();
}

// The attack and release coefficients stay, so the followers restart from zero without a new
// design.
void AnalysisFrontEnd::clearLevels() noexcept
{
    followers.level = 0.0f;
    followers.phaseLevel = 0.0f;
}

void AnalysisFrontEnd::analyseSpan (float* const* channels, const float* const* dry, int numChannels, int offset, int n) noexcept
{
    // Beyond two channels the banks take the first two and the levels all of them.
    if (numChannels == 2)
    {
        // With no hop ends and a null destination, the snapshots of the last stretch are left as
        // they were.
        kernels->stereoBanksWithLevels (banks[0], banks[1], channels[0] + offset, channels[1] + offset, n, dry[0] + offset,
                                        dry[1] + offset, followers, nullptr, 0, nullptr);
        return;
    }
    // For other channel counts filters and levels are separate steps: with six channels the banks
    // get channels 0 and 1, followChannels all six.
    if (numChannels == 1)
        kernels->monoBank (banks[0], channels[0] + offset, n);
    else
        kernels->stereoBanks (banks[0], banks[1], channels[0] + offset, channels[1] + offset, n);
    followers.followChannels (dry, numChannels, offset, n);
}

void AnalysisFrontEnd::analyseStretch (float* const* channels, const float* const* dry, int start, const StretchSchedule& schedule) noexcept
{
    int length = 0;
    // The spans go to the kernel as one block: lengths of 64, 32 and 96 make a single call over
    // 192 samples.
    for (int i = 0; i < schedule.numSpans; ++i)
        length += schedule.spans[(size_t) i].length;
    // Reads channels 0 and 1 unconditionally, so the caller must have two. The AtHop getters then
    // hold for j below numHops, until the next stretch.
    kernels->stereoBanksWithLevels (banks[0], banks[1], channels[0] + start, channels[1] + start, length, dry[0] + start, dry[1] + start,
                                    followers, schedule.hopEnds.data(), schedule.numHops, snapshots.data());
}

} // namespace tavrel
