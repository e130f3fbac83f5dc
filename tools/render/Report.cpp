/*
 * Turns a finished render into statistics per layer and gives them out as a text table or a JSON
 * file. analyse() does the measuring, and printTable() and toJson() only format the ReportData it
 * returns, so both work from the same numbers. Within analyse() the render's duration comes first,
 * because it fixes the warm-up; then each layer's frames are summed and divided into means.
 * dominantRoleOf() settles the role of a block both for analyse() and for busiestBlock(), which
 * reads the RenderResult directly. No state is kept between calls.
 */
#include "Report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

namespace tavrel::render
{

namespace
{
    // Two onset estimates closer than this are the same onset seen in two blocks. The plug-in's
    // detector holds off for 45 ms after each onset, so real ones are always further apart.
    constexpr double sameOnsetSeconds = 0.005;

    // Keeps NaN and infinity out of the sums: a single NaN added to a running total would make the
    // layer's whole mean NaN.
    double finiteOr (float value, double fallback) { return std::isfinite (value) ? (double) value : fallback; }

    /** Keeps the JSON short and stable: the numbers carry no digits beyond what they mean.
        Dividing by the power of ten (rather than multiplying by its inverse) lands on the double
        nearest the decimal, which the JSON writer then prints without a tail of digits. A
        negative value that rounds to zero is zero, not -0: the C runtimes of Linux and Windows
        differ in the last bits of cos, sin and log10, and a measured effect of -1e-17 dB on one
        system and +1e-17 dB on the other is no effect on both. */
    double rounded (double value, int decimals)
    {
        // With 3 decimals, 0.12345 becomes 123.45, then 123, then 0.123. For -0.0004 the rounding
        // gives -0, and adding 0.0 turns that into plain 0.
        const double scale = std::pow (10.0, decimals);
        return std::round (value * scale) / scale + 0.0;
    }

    juce::var optionalDb (const std::optional<double>& v)
    {
        // An empty value becomes a void var, which the JSON writer prints as null, so "not
        // measurable" stays distinct from 0 dB.
        return v.has_value() ? juce::var (rounded (*v, 3)) : juce::var();
    }

    // Bands without a value keep their place as null, so entry i still belongs to band centre i.
    juce::var bandArray (const BandValues& values)
    {
        juce::Array<juce::var> a;
        for (const auto& v : values)
            a.add (optionalDb (v));
        return a;
    }

    juce::var sharesObject (const std::array<double, 3>& shares)
    {
        auto o = std::make_unique<juce::DynamicObject>();
        o->setProperty ("attack", rounded (shares[attackRole], 4));
        o->setProperty ("body", rounded (shares[bodyRole], 4));
        o->setProperty ("tail", rounded (shares[tailRole], 4));
        // The raw pointer becomes a reference-counted var that owns the object from here on. The
        // unique_ptr has to let go of it, or the object would be deleted twice.
        return o.release();
    }

    std::string formatted (const char* format, double value)
    {
        // The format must take exactly one double. Text beyond 63 characters is cut off rather
        // than written past the buffer.
        char text[64];
        std::snprintf (text, sizeof (text), format, value);
        return text;
    }

    juce::String groupNameOf (int group)
    {
        // Groups count from 1, so 3 gives 'A' + 2 = "C". Numbers without a letter, such as 0 or
        // 27, are shown as digits.
        if (group < 1 || group > 26)
            return juce::String (group);
        return juce::String::charToString ((juce::juce_wchar) ('A' + group - 1));
    }

    std::string bandHeading (double hz)
    {
        // 250 Hz reads "250" and 2500 Hz reads "2.5k", which keeps the column headings short.
        return hz < 1000.0 ? formatted ("%.0f", hz) : formatted ("%.1fk", hz / 1000.0);
    }
} // namespace

//==============================================================================
const char* roleName (int role)
{
    // These words also go into the JSON as dominantRole, so changing one changes the file format
    // as well.
    switch (role)
    {
        case attackRole: return "Attack";
        case bodyRole: return "Body";
        case tailRole: return "Tail";
        default: return "None";
    }
}

char roleLetter (int role)
{
    switch (role)
    {
        case attackRole: return 'A';
        case bodyRole: return 'B';
        case tailRole: return 'T';
        default: return '-';
    }
}

int dominantRoleOf (const LayerFrame& f)
{
    if (! f.hasAnalysis)
        return noRole;
    // The order must match RoleIndex, since the loop uses the role as the index. A broken share
    // counts as 0; a NaN left in the first place would win, because every comparison with NaN is
    // false.
    const double shares[3] { finiteOr (f.attackShare, 0.0), finiteOr (f.bodyShare, 0.0), finiteOr (f.tailShare, 0.0) };
    int best = attackRole;
    // Only a strictly larger share takes over, so ties go to the earlier role: 0.4, 0.4, 0.2 gives
    // attack.
    for (int r = bodyRole; r <= tailRole; ++r)
        if (shares[r] > shares[best])
            best = r;
    // An analysis that gives no role any share names none.
    return shares[best] > 0.0 ? best : noRole;
}

int busiestBlock (const RenderResult& result)
{
    size_t blockCount = 0;
    for (const auto& layer : result.layers)
        blockCount = std::max (blockCount, layer.frames.size());

    // Compared in this order; a later block wins only when it is better.
    struct Score
    {
        // Starting at -1 lets the first block win even when no layer has a role in it, so the
        // result is -1 only when there are no blocks at all.
        int withRole = -1, distinctRoles = 0;
        double confidence = 0.0;
        bool operator> (const Score& o) const
        {
            // The tuples compare field by field, and a later field matters only when the earlier
            // ones are equal: 3 layers with 2 distinct roles beat 3 layers with 1, whatever the
            // confidence.
            return std::tie (withRole, distinctRoles, confidence) > std::tie (o.withRole, o.distinctRoles, o.confidence);
        }
    };

    int best = -1;
    Score bestScore;
    for (size_t b = 0; b < blockCount; ++b)
    {
        Score score;
        score.withRole = 0;
        std::array<bool, 3> seen {};
        for (const auto& layer : result.layers)
        {
            // Layers may have different numbers of frames; one that has already ended adds nothing
            // to this block's score.
            if (b >= layer.frames.size())
                continue;
            const auto& frame = layer.frames[b];
            const int role = dominantRoleOf (frame);
            if (role == noRole)
                continue;
            ++score.withRole;
            seen[(size_t) role] = true;
            // What the module published is outside data: a broken confidence counts as none.
            score.confidence += std::clamp (finiteOr (frame.confidence, 0.0), 0.0, 1.0);
        }
        score.distinctRoles = (int) std::count (seen.begin(), seen.end(), true);
        if (score > bestScore)
        {
            best = (int) b;
            bestScore = score;
        }
    }
    return best;
}


//==============================================================================
//==============================================================================
ReportData analyse (const RenderResult& result)
{
    ReportData report;
    report.sampleRate = result.sampleRate;
    report.blockSize = result.blockSize;
    report.group = result.group;
    report.groupName = groupNameOf (result.group);
    report.blockSeconds = result.sampleRate > 0.0 ? (double) result.blockSize / result.sampleRate : 0.0;

    // This needs a pass of its own: the warm-up depends on the longest layer and has to be known
    // before the first block is counted.
    for (const auto& layer : result.layers)
    {
        double seconds = result.sampleRate > 0.0 ? (double) std::max (layer.input.getNumSamples(), layer.output.getNumSamples()) / result.sampleRate : 0.0;
        if (! layer.frames.empty())
            seconds = std::max (seconds, layer.frames.back().timeSeconds);
        report.durationSeconds = std::max (report.durationSeconds, seconds);
    }
    // A 4 s render skips 0.5 s, a 0.6 s render only 0.3 s, so a short render still has blocks left
    // to count.
    report.warmUpSeconds = std::min (roleWarmUpSeconds, 0.5 * report.durationSeconds);

    for (const auto& layer : result.layers)
    {
        LayerReport l;
        l.name = layer.settings.name.isNotEmpty() ? layer.settings.name : layer.settings.file.getFileNameWithoutExtension();
        l.file = layer.settings.file.getFileName();
        l.memberId = layer.memberId;
        l.isLeader = layer.isLeader;

        std::array<int, 3> dominantCounts {};
        std::array<double, 3> shareSums {};
        double confidenceSum = 0.0, strengthSum = 0.0;
        std::array<double, numAnalysisBands> spectrumSum {};
        std::optional<double> lastOnset;

        l.dominantPerBlock.reserve (layer.frames.size());
        for (const auto& f : layer.frames)
        {
            const int dominant = dominantRoleOf (f);
            // Recorded before the warm-up check, so the index into this list stays the block
            // number.
            l.dominantPerBlock.push_back (dominant);

            // The time is that of the block's end, and a block ending exactly at the warm-up is
            // left out; the small margin keeps rounding errors from letting it in. At 48000 Hz
            // with blocks of 512, the first block counted after 0.5 s is the 47th, ending at about
            // 0.5013 s.
            if (f.timeSeconds > report.warmUpSeconds + 1.0e-9)
            {
                ++l.blocksCounted;
                if (f.hasAnalysis)
                {
                    // Counted even when the analysis names no role, so the three role shares can
                    // add up to less than 1.
                    ++l.blocksAnalysed;
                    if (dominant != noRole)
                        ++dominantCounts[(size_t) dominant];
                    shareSums[attackRole] += finiteOr (f.attackShare, 0.0);
                    shareSums[bodyRole] += finiteOr (f.bodyShare, 0.0);
                    shareSums[tailRole] += finiteOr (f.tailShare, 0.0);
                    confidenceSum += finiteOr (f.confidence, 0.0);
                    strengthSum += finiteOr (f.strength, 0.0);
                    for (size_t k = 0; k < spectrumSum.size(); ++k)
                        spectrumSum[k] += finiteOr (f.spectrum[k], 0.0);
                }
            }

            // Cuts and onsets are taken from the warm-up blocks too. Only a strictly deeper cut
            // replaces the last, so the time is that of the first block to reach the maximum, and
            // it stays empty if no cut exceeds 0.
            const double cut = finiteOr (f.maxCutDb, 0.0);
            if (cut > l.largestCutDb)
            {
                l.largestCutDb = cut;
                l.largestCutTime = f.timeSeconds;
            }

            // The published age counts up from the last onset; a new onset shows as an age that
            // places the onset later than the one before. Comparing the implied onset times
            // rather than consecutive ages also keeps an onset seen again after a block without
            // a readout from counting twice.
            const float age = f.onsetAgeMs;
            if (std::isfinite (age) && age >= 0.0f && age < 65535.0f)
            {
                // A block ending at 1.000 s with an age of 20 ms puts the onset at 0.980 s. If the
                // next block ends at 1.011 s with an age of 31 ms, it gives 0.980 s again and is
                // not a new onset.
                const double at = std::max (0.0, f.timeSeconds - (double) age / 1000.0);
                if (! lastOnset.has_value() || at > *lastOnset + sameOnsetSeconds)
                    l.onsets.push_back (at);
                // Moves forward even when nothing was added to the list, and never back. Estimates
                // that creep later by less than the tolerance each time therefore stay one onset.
                if (! lastOnset.has_value() || at > *lastOnset)
                    lastOnset = at;
            }
        }

        if (l.blocksCounted > 0)
            l.analysedFraction = (double) l.blocksAnalysed / (double) l.blocksCounted;
        if (l.blocksAnalysed > 0)
        {
            const double n = (double) l.blocksAnalysed;
            for (size_t r = 0; r < 3; ++r)
            {
                // With 200 analysed blocks of which 120 were attack, 50 body and 20 tail, the
                // shares are 0.6, 0.25 and 0.1; the other 10 blocks named no role.
                l.roleShares[r] = (double) dominantCounts[r] / n;
                l.meanShares[r] = shareSums[r] / n;
            }
            l.meanConfidence = confidenceSum / n;
            l.meanStrength = strengthSum / n;
            for (size_t k = 0; k < spectrumSum.size(); ++k)
                l.meanSpectrum[k] = spectrumSum[k] / n;

            // The first of equal counts wins, so ties go to attack, then body. With all counts at
            // zero, dominantRole keeps its default of noRole.
            const auto most = std::max_element (dominantCounts.begin(), dominantCounts.end());
            if (*most > 0)
                l.dominantRole = (int) (most - dominantCounts.begin());
        }

        // Gets the complete buffers, warm-up included, unlike the role figures above.
        l.bandEffect = measureBandEffect (layer.input, layer.output, result.sampleRate, bandEffectWindowSeconds);
        report.layers.push_back (std::move (l));
    }
    return report;
}

//==============================================================================
void printTable (const ReportData& report, std::ostream& out)
{
    char line[512];
    std::snprintf (line, sizeof (line), "Tavrel render: Group %s, %.0f Hz, blocks of %d, %.2f s; roles counted after %.2f s\n\n",
                   report.groupName.toRawUTF8(), report.sampleRate, report.blockSize, report.durationSeconds,
                   report.warmUpSeconds);
    out << line;

    // The minimum of 5 is the length of the word "layer", which heads the column in both tables.
    // Names are held to 24 columns below, so one long name cannot push the figures far to the
    // right.
    size_t nameWidth = 5;
    for (const auto& l : report.layers)
        nameWidth = std::max (nameWidth, (size_t) l.name.length() + (l.isLeader ? 2 : 0));
    nameWidth = std::min (nameWidth, (size_t) 24);
    const int w = (int) nameWidth;

    std::snprintf (line, sizeof (line), "%-*s  %-6s %6s  %6s %6s %6s  %8s  %5s  %-20s %6s\n", w, "layer", "role", "share",
                   "attack", "body", "tail", "analysed", "conf", "largest cut", "onsets");
    out << line;
    for (const auto& l : report.layers)
    {
        // The leader's mark takes two of the columns, so its name is cut two characters sooner: 22
        // instead of 24 at full width.
        const auto name = (l.isLeader ? "* " : "") + l.name.substring (0, w - (l.isLeader ? 2 : 0));
        // noRole is -1 and must not be used as an index, so a layer without a dominant role shows
        // 0 %.
        const double share = l.dominantRole != noRole ? 100.0 * l.roleShares[(size_t) l.dominantRole] : 0.0;
        // The two parts normally take 8 and 12 characters, which together fill the 20 columns of
        // "largest cut".
        const std::string cut = l.largestCutTime.has_value()
                                  ? formatted ("%5.2f dB", l.largestCutDb) + formatted (" at %6.2f s", *l.largestCutTime)
                                  : "none";
        std::snprintf (line, sizeof (line), "%-*s  %-6s %5.0f%%  %5.0f%% %5.0f%% %5.0f%%  %7.0f%%  %5.2f  %-20s %6zu\n", w,
                       name.toRawUTF8(), roleName (l.dominantRole), share, 100.0 * l.roleShares[attackRole],
                       100.0 * l.roleShares[bodyRole], 100.0 * l.roleShares[tailRole], 100.0 * l.analysedFraction,
                       l.meanConfidence, cut.c_str(), l.onsets.size());
        out << line;
    }

    out << "\nEffect on each layer's audio, dB per cut band (output against input over the whole render;\n"
           "negative is a cut, - where the input is silent in that band)\n";
    std::string heading (nameWidth, ' ');
    heading.replace (0, 5, "layer");
    for (const double hz : cutBandCentresHz)
    {
        const auto label = bandHeading (hz);
        // Pads each label to the 7 columns of the values below it: "250" gets four spaces. A label
        // of 7 or more characters still gets one space, so neighbours never run together.
        heading += std::string (label.size() < 7 ? 7 - label.size() : 1, ' ') + label;
    }
    out << heading << "\n";
    for (const auto& l : report.layers)
    {
        std::string row = (l.isLeader ? "* " : "") + l.name.substring (0, w - (l.isLeader ? 2 : 0)).toStdString();
        row.resize (nameWidth, ' ');
        // Values that would round to zero are set to 0.0 first, as -0.004 would otherwise print as
        // "-0.00". The dash is padded to the same 7 columns.
        for (const auto& v : l.bandEffect.average)
            row += v.has_value() ? formatted ("%7.2f", std::abs (*v) < 0.005 ? 0.0 : *v) : std::string ("      -");
        out << row << "\n";
    }

    bool anyLeader = false;
    for (const auto& l : report.layers)
        anyLeader = anyLeader || l.isLeader;
    if (anyLeader)
        out << "\n* Leader: its own sound is kept, the others make room for it.\n";
    out.flush();
}

//==============================================================================
juce::var toJson (const ReportData& report)
{
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("format", "tavrel-render-report");
    root->setProperty ("version", 1);
    root->setProperty ("sampleRate", report.sampleRate);
    root->setProperty ("blockSize", report.blockSize);
    root->setProperty ("group", report.groupName);
    root->setProperty ("durationSeconds", rounded (report.durationSeconds, 4));
    root->setProperty ("warmUpSeconds", rounded (report.warmUpSeconds, 4));

    juce::Array<juce::var> centres, analysisCentres;
    for (const double hz : cutBandCentresHz)
        centres.add (hz);
    for (const double hz : analysisBandCentresHz)
        analysisCentres.add (hz);
    root->setProperty ("bandCentresHz", centres);
    root->setProperty ("analysisBandCentresHz", analysisCentres);

    juce::Array<juce::var> layers;
    for (const auto& l : report.layers)
    {
        auto o = std::make_unique<juce::DynamicObject>();
        o->setProperty ("name", l.name);
        o->setProperty ("file", l.file);
        o->setProperty ("memberId", (int) l.memberId);
        o->setProperty ("leader", l.isLeader);
        // The file holds null rather than the word "None" when no role dominated.
        o->setProperty ("dominantRole", l.dominantRole != noRole ? juce::var (roleName (l.dominantRole)) : juce::var());
        o->setProperty ("roleShares", sharesObject (l.roleShares));
        o->setProperty ("meanShares", sharesObject (l.meanShares));
        o->setProperty ("analysedFraction", rounded (l.analysedFraction, 4));
        o->setProperty ("meanConfidence", rounded (l.meanConfidence, 4));
        o->setProperty ("meanStrength", rounded (l.meanStrength, 4));
        o->setProperty ("largestCutDb", rounded (l.largestCutDb, 3));
        o->setProperty ("largestCutTime", l.largestCutTime.has_value() ? juce::var (rounded (*l.largestCutTime, 4)) : juce::var());
        o->setProperty ("bandEffectDb", bandArray (l.bandEffect.average));

        auto overTime = std::make_unique<juce::DynamicObject>();
        overTime->setProperty ("windowSeconds", l.bandEffect.windowSeconds);
        juce::Array<juce::var> rows;
        for (const auto& values : l.bandEffect.overTime)
            rows.add (bandArray (values));
        overTime->setProperty ("values", rows);
        o->setProperty ("bandEffectOverTime", overTime.release());

        auto roles = std::make_unique<juce::DynamicObject>();
        roles->setProperty ("blockSeconds", report.blockSeconds);
        juce::Array<juce::var> letters;
        // There is one entry per block, warm-up included, with '-' where no role was found.
        // Leaving those out would break the link between an entry's index and its time.
        for (const int r : l.dominantPerBlock)
            letters.add (juce::String::charToString ((juce::juce_wchar) roleLetter (r)));
        roles->setProperty ("dominant", letters);
        o->setProperty ("roleOverTime", roles.release());

        juce::Array<juce::var> spectrum;
        for (const double v : l.meanSpectrum)
            spectrum.add (rounded (v, 4));
        o->setProperty ("meanSpectrum", spectrum);

        juce::Array<juce::var> onsets;
        for (const double t : l.onsets)
            onsets.add (rounded (t, 4));
        o->setProperty ("onsets", onsets);

        layers.add (o.release());
    }
    root->setProperty ("layers", layers);
    return root.release();
}

bool replaceFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    // An unset path or a folder is refused before anything is written.
    if (target == juce::File() || target.isDirectory())
        return false;
    const auto folder = target.getParentDirectory();
    // A missing folder is a failure; it is not created here.
    if (! folder.isDirectory())
        return false;

    // A hidden sibling, so that the rename stays within one file system and a crash leaves
    // nothing that looks like a finished file.
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + ".partial", {}, false);
    bool ok = false;
    {
        // The inner scope closes the stream before the rename and the clean-up below, since
        // Windows does not normally let an open file be replaced or deleted.
        juce::FileOutputStream stream (temporary);
        if (stream.openedOk())
        {
            // The framework's default line ending is CR LF; these files are read on Unix first.
            stream.setNewLineString ("\n");
            ok = write (stream);
            // The stream buffers its output, so a full disk may show only at the flush. The status
            // is therefore read after it, and counts as much as the result of write().
            stream.flush();
            ok = ok && stream.getStatus().wasOk();
        }
    }
    // The target is touched only when everything before succeeded; otherwise the rename is skipped
    // and the old file stays as it was.
    ok = ok && temporary.replaceFileIn (target);
    // Also covers a rename that failed after a complete write.
    if (! ok)
        temporary.deleteFile();
    return ok;
}

bool writeJson (const ReportData& report, const juce::File& file)
{
    // The whole tree is built before a file is opened, and the callback runs within this call, so
    // capturing it by reference is enough.
    const auto json = toJson (report);
    return replaceFileAtomically (file, [&json] (juce::OutputStream& out)
    {
        juce::JSON::writeToStream (out, json, false);
        out << juce::newLine;
        // Write errors are not reported here; replaceFileAtomically() finds them in the stream's
        // status.
        return true;
    });
}

} // namespace tavrel::render
