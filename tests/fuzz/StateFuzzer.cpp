// Feeds arbitrary bytes to the processor's state reader and arbitrary text to the user-preset
// loader. A host hands us whatever a project file holds, and a preset folder holds whatever users
// put there. Besides crashes, hangs and sanitizer reports it checks the promises the readers make:
// - what they refuse leaves the instance exactly as it was;
// - a state block the instance took, it takes back from its own save without any change, and
//   saves again byte for byte;
// - a preset that is taken moves its seven values and nothing else.
//
// The first byte of an input says what the rest is:
//   bits 0-1  0: a state block exactly as a host hands it over
//             1: the XML text of a state block, wrapped here in a valid block header, so the
//                mutations work on the document instead of mostly breaking the header
//             2: the text of a preset file, parsed and applied as a tree
//             3: the text of a preset file, written to disk and loaded as the preset menu does
//   bit 2     state blocks: through setStateInformation, the host's call, before readStateBlob
//   bits 3-4  what the instance holds before: defaults, or one of three blocks made at start-up
//             (non-default settings; the same with distinct A/B slots; an old version 0 block)
//
// A fresh processor is made for every input, so a failing input reproduces on its own; only the
// registry's group names are process-wide and carry over from one input to the next.
//
//   tavrel_state_fuzzer --write-seeds DIR    writes the seed corpus (made by this code) and exits
//   tavrel_state_fuzzer [libFuzzer flags] CORPUS...

#include "SeedWriting.h"
#include "params/Parameters.h"
#include "processor/TavrelAudioProcessor.h"
#include "state/Presets.h"
#include "untrusted/UntrustedXml.h"
#include "state/StateFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
using tavrel::TavrelAudioProcessor;

enum Path
{
    stateBlock = 0,
    wrappedStateText = 1,
    presetTree = 2,
    presetFile = 3
};

constexpr uint8_t viaHostCallBit = 1u << 2;
constexpr int startStateShift = 3;

//==============================================================================
[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "\n==== state fuzzer: %s\n%s\n", what, detail.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }

bool sameSlot (const tavrel::EngineParameters& a, const tavrel::EngineParameters& b) noexcept
{
    return sameBits (a.complement, b.complement) && sameBits (a.preserve, b.preserve) && a.group == b.group
        && a.roleTarget == b.roleTarget && a.gainMatch == b.gainMatch && a.deltaListen == b.deltaListen
        && a.roleLock == b.roleLock && a.bypass == b.bypass;
}

juce::String describeSlot (const tavrel::EngineParameters& s)
{
    return juce::String::formatted ("complement %.9g preserve %.9g group %d role %d gain %d delta %d lock %d bypass %d",
                                    (double) s.complement, (double) s.preserve, (int) s.group, (int) s.roleTarget,
                                    (int) s.gainMatch, (int) s.deltaListen, (int) s.roleLock, (int) s.bypass);
}

/** A tree as text, its properties sorted by name: two trees give the same text exactly when
    they hold the same properties with the same text in the same shape. Property order is not
    part of it; a refused block that only reordered properties has not changed the state. */
void appendCanonical (juce::String& out, const juce::ValueTree& tree, bool withParameterChildren)
{
    out << "<" << tree.getType().toString();

    juce::StringArray properties;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto text = tree.getProperty (name).toString();
        // Length-prefixed, so no text can pass itself off as a separator.
        properties.add (name.toString() + "=" + juce::String (text.length()) + ":" + text);
    }
    properties.sort (false);
    for (const auto& p : properties)
        out << " " << p;
    out << ">";

    for (const auto& child : tree)
        if (withParameterChildren || ! child.hasType (tavrel::StateFormat::param))
            appendCanonical (out, child, withParameterChildren);

    out << "</>";
}

/** Everything a refused block or preset must leave alone. */
struct Fingerprint
{
    std::array<float, tavrel::numParameters> normalised {};
    std::array<float, tavrel::numParameters> raw {};
    std::array<tavrel::EngineParameters, 2> slots {};
    int activeSlot = 0;
    int program = 0;

    tavrel::MemberHandle handle;
    int registeredGroup = 0;
    std::array<int32_t, tavrel::numGroups + 1> leaders {}, solos {}, memberCounts {};
    std::array<tavrel::SharedText, tavrel::numGroups + 1> groupNames {};
    tavrel::SharedText alias {};

    juce::String treeOutsideParameters; // the live tree without its PARAM children
    juce::String parameterChildren;     // the live tree with them

    static Fingerprint of (TavrelAudioProcessor& p)
    {
        Fingerprint f;
        auto& apvts = p.getValueTreeState();
        for (size_t i = 0; i < tavrel::parameterOrder.size(); ++i)
        {
            f.normalised[i] = apvts.getParameter (tavrel::parameterOrder[i])->getValue();
            f.raw[i] = apvts.getRawParameterValue (tavrel::parameterOrder[i])->load();
        }

        f.slots = { p.getCompareSlot (0), p.getCompareSlot (1) };
        f.activeSlot = p.getActiveSlot();
        f.program = p.getCurrentProgram();

        // Straight from the registry: the processor's own getGroupView would first move the
        // registration to the group the parameter asks for, which is a change in itself.
        f.handle = p.getMemberHandle();
        f.registeredGroup = p.getRegisteredGroup();
        const auto census = tavrel::GroupRegistry::readGroupCensus();
        f.groupNames = census.names;
        f.memberCounts = census.memberCounts;
        for (int g = 1; g <= tavrel::numGroups; ++g)
        {
            const auto view = tavrel::GroupRegistry::readGroupView (f.handle, g);
            f.leaders[(size_t) g] = view.leaderId;
            f.solos[(size_t) g] = view.soloId;
            for (int m = 0; m < std::min ((int) view.memberCount, tavrel::processedGroupSize); ++m)
                if (view.members[(size_t) m].isSelf)
                    f.alias = view.members[(size_t) m].alias;
        }

        appendCanonical (f.treeOutsideParameters, apvts.state, false);
        appendCanonical (f.parameterChildren, apvts.state, true);
        return f;
    }

    /** What differs from `other`; empty when nothing does. With `exceptRecalledValues`, the
        seven parameters a preset recalls and the tree's PARAM children are left out. */
    juce::String differencesFrom (const Fingerprint& other, bool exceptRecalledValues, bool withTree = true) const
    {
        juce::String d;
        const auto note = [&d] (const juce::String& name, const juce::String& before, const juce::String& after)
        {
            d << "  " << name << ": before " << before << "\n" << "  " << juce::String().paddedLeft (' ', name.length())
              << "  after  " << after << "\n";
        };

        for (size_t i = 0; i < normalised.size(); ++i)
        {
            const bool recalled = juce::String (tavrel::parameterOrder[i]) != tavrel::ParamIDs::groupId;
            if (exceptRecalledValues && recalled)
                continue;
            if (! sameBits (normalised[i], other.normalised[i]) || ! sameBits (raw[i], other.raw[i]))
                note (juce::String ("parameter ") + tavrel::parameterOrder[i],
                      juce::String (other.raw[i], 9) + " (" + juce::String (other.normalised[i], 9) + ")",
                      juce::String (raw[i], 9) + " (" + juce::String (normalised[i], 9) + ")");
        }
        for (size_t k = 0; k < 2; ++k)
            if (! sameSlot (slots[k], other.slots[k]))
                note (k == 0 ? "slot A" : "slot B", describeSlot (other.slots[k]), describeSlot (slots[k]));
        if (activeSlot != other.activeSlot)
            note ("active slot", juce::String (other.activeSlot), juce::String (activeSlot));
        if (program != other.program)
            note ("current program", juce::String (other.program), juce::String (program));

        if (handle.slotIndex != other.handle.slotIndex || handle.memberId != other.handle.memberId)
            note ("registry slot/member ID", juce::String (other.handle.slotIndex) + "/" + juce::String (other.handle.memberId),
                  juce::String (handle.slotIndex) + "/" + juce::String (handle.memberId));
        if (registeredGroup != other.registeredGroup)
            note ("registered group", juce::String (other.registeredGroup), juce::String (registeredGroup));
        for (size_t g = 1; g < leaders.size(); ++g)
        {
            const auto group = juce::String ((int) g);
            if (leaders[g] != other.leaders[g])
                note ("Leader of group " + group, juce::String (other.leaders[g]), juce::String (leaders[g]));
            if (solos[g] != other.solos[g])
                note ("Solo of group " + group, juce::String (other.solos[g]), juce::String (solos[g]));
            if (memberCounts[g] != other.memberCounts[g])
                note ("members in group " + group, juce::String (other.memberCounts[g]), juce::String (memberCounts[g]));
            if (groupNames[g] != other.groupNames[g])
                note ("name of group " + group, juce::String::fromUTF8 (other.groupNames[g].data()).quoted(),
                      juce::String::fromUTF8 (groupNames[g].data()).quoted());
        }
        if (alias != other.alias)
            note ("alias in the registry", juce::String::fromUTF8 (other.alias.data()).quoted(),
                  juce::String::fromUTF8 (alias.data()).quoted());

        if (! withTree)
            return d;
        if (treeOutsideParameters != other.treeOutsideParameters)
            note ("live tree", other.treeOutsideParameters, treeOutsideParameters);
        else if (! exceptRecalledValues && parameterChildren != other.parameterChildren)
            note ("live tree PARAM children", other.parameterChildren, parameterChildren);
        return d;
    }
};

/** The parameter state writes parameter values into its tree lazily (on a timer, or when
    copied); bringing the tree up to date first means a later difference in it is the reader's
    doing and not a pending write. */
Fingerprint settledFingerprint (TavrelAudioProcessor& p)
{
    p.getValueTreeState().copyState();
    return Fingerprint::of (p);
}

void requireUnchanged (const Fingerprint& before, TavrelAudioProcessor& p, const char* what, bool exceptRecalledValues = false)
{
    const auto diff = Fingerprint::of (p).differencesFrom (before, exceptRecalledValues);
    if (diff.isNotEmpty())
        fail (what, diff);
}

//==============================================================================
juce::MemoryBlock wrapInBlockHeader (const uint8_t* text, size_t size)
{
    // As the framework writes one: magic, the text's length, the text, a terminating zero.
    juce::MemoryOutputStream out;
    out.writeInt ((int) tavrel::StateFormat::magic);
    out.writeInt ((int) size);
    out.write (text, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The text of a block, as the framework's reader gets it; for reports and seeds. */
juce::String stateText (const juce::MemoryBlock& block)
{
    if (block.getSize() <= 8)
        return {};
    const auto* text = static_cast<const char*> (block.getData()) + 8;
    const auto* end = std::find (text, text + (block.getSize() - 8), '\0');
    return juce::String::fromUTF8 (text, (int) (end - text));
}

juce::MemoryBlock blockFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

struct StartState
{
    juce::MemoryBlock configured;   // non-default parameters, program, alias, group name, Leader
    juce::MemoryBlock withCompare;  // the same with two distinct A/B slots, B active
    juce::MemoryBlock versionZero;  // an old block: no stateVersion, two PARAM children missing
    juce::String presetText;        // a preset file saved from the configured instance
};

juce::ScopedJuceInitialiser_GUI* juceInitialiser = nullptr;
StartState* startState = nullptr;
juce::File presetScratchFile;

const juce::MemoryBlock* startBlock (int index)
{
    switch (index)
    {
        case 1: return &startState->configured;
        case 2: return &startState->withCompare;
        case 3: return &startState->versionZero;
        default: return nullptr;
    }
}

void install (TavrelAudioProcessor& p, const juce::MemoryBlock& block, const char* what)
{
    if (! p.readStateBlob (block.getData(), (int) block.getSize()))
        fail (what, "the block was refused");
}

StartState makeStartState()
{
    StartState s;
    TavrelAudioProcessor p;

    p.setCurrentProgram (3);
    p.setParameterById (tavrel::ParamIDs::complement, 0.72f);
    p.setParameterById (tavrel::ParamIDs::preserve, 0.4f);
    p.setParameterById (tavrel::ParamIDs::groupId, 2.0f);
    p.setParameterById (tavrel::ParamIDs::roleTarget, 2.0f);
    p.setParameterById (tavrel::ParamIDs::gainMatch, 0.0f);
    p.setParameterById (tavrel::ParamIDs::deltaListen, 1.0f);
    p.setParameterById (tavrel::ParamIDs::roleLock, 1.0f);
    p.setMemberAlias ("KICK BODY");
    p.setGroupName (3, "DRUMS");
    p.setLeader (true);
    p.setRoleTarget (0.3, 0.7);
    p.setUiScale (1.25);
    p.setRoleConfidence (0.6f);
    p.setSuggestionAccepted (true);
    p.getStateInformation (s.configured);

    const auto configuredXml = juce::AudioProcessor::getXmlFromBinary (s.configured.getData(), (int) s.configured.getSize());
    if (configuredXml == nullptr)
        fail ("a block written by getStateInformation holds no XML");
    const auto configuredTree = juce::ValueTree::fromXml (*configuredXml);

    {
        auto tree = configuredTree.createCopy();
        tree.removeChild (tree.getChildWithName (tavrel::StateFormat::compare), nullptr);
        auto slotB = p.captureParameters();
        slotB.complement = 0.25f;
        slotB.preserve = 0.9f;
        slotB.group = 5;
        slotB.roleTarget = 1;
        slotB.gainMatch = true;
        slotB.bypass = true;
        tree.appendChild (tavrel::StateFormat::makeCompareTree ({ p.captureParameters(), slotB }, 1), nullptr);
        s.withCompare = blockFromXml (*tree.createXml());
    }
    {
        auto tree = configuredTree.createCopy();
        tree.removeProperty (tavrel::StateFormat::stateVersion, nullptr);
        tree.removeChild (tree.getChildWithName (tavrel::StateFormat::compare), nullptr);
        for (const char* id : { tavrel::ParamIDs::preserve, tavrel::ParamIDs::bypass })
            tree.removeChild (tree.getChildWithProperty (tavrel::StateFormat::id, id), nullptr);
        s.versionZero = blockFromXml (*tree.createXml());
    }

    const auto presetFolder = juce::File::createTempFile ("");
    const auto presetTarget = presetFolder.getChildFile ("Fuzz seed.tavrelpreset");
    presetFolder.createDirectory();
    if (const auto message = tavrel::Presets::savePresetTo (p.getValueTreeState().copyState(), presetTarget))
        fail ("the seed preset could not be saved", message->title + ": " + message->text);
    s.presetText = presetTarget.loadFileAsString();
    presetFolder.deleteRecursively();
    if (s.presetText.isEmpty())
        fail ("the seed preset is empty");

    // Every start state must be one a fresh instance takes.
    for (const auto* block : { &s.configured, &s.withCompare, &s.versionZero })
    {
        TavrelAudioProcessor q;
        install (q, *block, "a start block made from getStateInformation was refused");
    }
    return s;
}

//==============================================================================
void fuzzStateBlock (TavrelAudioProcessor& p, const void* data, int size, bool viaHostCall)
{
    const auto before = settledFingerprint (p);

    bool accepted;
    if (viaHostCall)
    {
        p.setStateInformation (data, size);
        const auto afterHostCall = Fingerprint::of (p).differencesFrom (before, false);

        // The host's call and readStateBlob must agree on what they take.
        accepted = p.readStateBlob (data, size);
        if (! accepted && afterHostCall.isNotEmpty())
            fail ("setStateInformation changed the instance with a block that readStateBlob refuses", afterHostCall);
    }
    else
    {
        accepted = p.readStateBlob (data, size);
    }

    if (! accepted)
    {
        requireUnchanged (before, p, "a refused state block changed the instance");
        return;
    }

    // Whatever the instance took, it must take back from itself, and taking it back must change
    // nothing it runs with: a host saves the project next and reloads it later, and the reloaded
    // instance has to sound and behave as this one does now.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto beforeReload = settledFingerprint (p);
    if (! p.readStateBlob (saved.getData(), (int) saved.getSize()))
        fail ("the instance refused the block it had just written", stateText (saved));
    const auto diff = Fingerprint::of (p).differencesFrom (beforeReload, false, false);
    if (diff.isNotEmpty())
        fail ("reloading the block the instance had just written changed it", diff + "  block: " + stateText (saved));

    // And the next save writes the same bytes: a project reopened and saved again is unchanged.
    juce::MemoryBlock savedAgain;
    p.getStateInformation (savedAgain);
    if (savedAgain != saved)
        fail ("saving, reloading and saving again wrote a different block",
              "  first:  " + stateText (saved) + "\n  second: " + stateText (savedAgain));
}

void fuzzPreset (TavrelAudioProcessor& p, const uint8_t* data, size_t size, bool fromFile)
{
    auto& apvts = p.getValueTreeState();
    const auto before = settledFingerprint (p);

    bool accepted;
    if (fromFile)
    {
        if (! presetScratchFile.replaceWithData (data, size))
            fail ("could not write the scratch preset file", presetScratchFile.getFullPathName());
        accepted = ! tavrel::Presets::loadPresetFile (apvts, presetScratchFile).has_value();
        // Gone before any check can abort, so failing runs leave no files behind.
        presetScratchFile.deleteFile();
    }
    else
    {
        // Any bytes become some text here (byte-order marks, UTF-16, Windows-1252 for what is not
        // UTF-8), so every input reaches the tree check; the file path above goes through the
        // preset reader's own, stricter decoding. Decoded from a heap block: the decoder reads
        // UTF-16 in place, which wants the alignment an allocation has and the input (one byte
        // past the selector) lacks. Parsed the way the plug-in parses any text from outside: the
        // framework's parser alone never returns from some documents (an instruction inside an
        // element), which the plug-in refuses before parsing.
        const juce::MemoryBlock bytes (data, size);
        const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
        juce::ValueTree tree;
        if (const auto xml = tavrel::UntrustedXml::parse (text))
            tree = juce::ValueTree::fromXml (*xml);
        accepted = tavrel::Presets::applyPresetTree (apvts, tree);
    }

    if (! accepted)
    {
        requireUnchanged (before, p, "a refused preset changed the instance");
        return;
    }

    // A preset recalls seven values and nothing else: never the group, the A/B slots, the
    // program, the registry or any other part of the state.
    apvts.copyState();
    requireUnchanged (before, p, "an applied preset changed more than its seven values", true);
}

bool writeSeeds (const juce::File& folder)
{
    if (! folder.createDirectory())
        return false;

    const auto write = [&folder] (const char* name, uint8_t selector, const void* data, size_t size)
    {
        juce::MemoryBlock seed (&selector, 1);
        seed.append (data, size);
        return folder.getChildFile (name).replaceWithData (seed.getData(), seed.getSize());
    };
    const auto writeBlock = [&write] (const char* name, uint8_t selector, const juce::MemoryBlock& block)
    {
        return write (name, selector, block.getData(), block.getSize());
    };
    const auto writeText = [&write] (const char* name, uint8_t selector, const juce::String& text)
    {
        return write (name, selector, text.toRawUTF8(), text.getNumBytesAsUTF8());
    };
    const auto start = [] (int index) { return (uint8_t) (index << startStateShift); };

    const auto& s = *startState;
    bool ok = true;
    ok &= writeBlock ("state-configured", stateBlock, s.configured);
    ok &= writeBlock ("state-compare-host", stateBlock | viaHostCallBit | start (1), s.withCompare);
    ok &= writeBlock ("state-version0", stateBlock | start (2), s.versionZero);
    ok &= writeText ("text-configured", wrappedStateText | start (2), stateText (s.configured));
    ok &= writeText ("text-compare", wrappedStateText | viaHostCallBit, stateText (s.withCompare));
    ok &= writeText ("text-version0", wrappedStateText | start (1), stateText (s.versionZero));
    ok &= writeText ("preset-tree", presetTree | start (2), s.presetText);
    ok &= writeText ("preset-file", presetFile, s.presetText);
    return ok;
}
} // namespace

//==============================================================================
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    // Made once and never taken down: every input runs on this thread, which is the message
    // thread, as a host's state calls are.
    juceInitialiser = new juce::ScopedJuceInitialiser_GUI();

    startState = new StartState (makeStartState());

    tavrel::fuzz::writeSeedsIfAsked (*argc, *argv, writeSeeds);

    // A name of its own for each process (libFuzzer's fork and jobs modes run several).
    presetScratchFile = juce::File::createTempFile (tavrel::Presets::fileExtension);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const uint8_t selector = data[0];
    ++data;
    --size;

    TavrelAudioProcessor p;
    if (const auto* block = startBlock ((selector >> startStateShift) & 3))
        install (p, *block, "a start block was refused by a fresh instance");

    const bool viaHostCall = (selector & viaHostCallBit) != 0;
    switch (selector & 3)
    {
        case stateBlock:
            fuzzStateBlock (p, data, (int) size, viaHostCall);
            break;
        case wrappedStateText:
        {
            const auto block = wrapInBlockHeader (data, size);
            fuzzStateBlock (p, block.getData(), (int) block.getSize(), viaHostCall);
            break;
        }
        case presetTree:
            fuzzPreset (p, data, size, false);
            break;
        case presetFile:
            fuzzPreset (p, data, size, true);
            break;
    }
    return 0;
}
