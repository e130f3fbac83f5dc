/*
 * Renders a stack of layers offline through one plug-in instance per layer, recording each layer's
 * output and what the group snapshot says of it after each block. Set-up runs in a fixed order,
 * with silent blocks between its stages: load, group and program, individual values, Leader. The
 * instances' state and the group snapshot are then read back, and a mismatch with the request ends
 * the render before any audio is processed. The block loop moves one shared transport, runs the
 * whole stack over the same stretch of time, then reads the snapshot once. A failure passes
 * through one exit that closes the reader and releases the instances.
 */
#include "render/Renderer.h"

#include "hosting/GroupSnapshotReader.h"
#include "hosting/HostedState.h"
#include "hosting/PluginLoader.h"
#include "params/Parameters.h"
#include "untrusted/NumericText.h"

#include <cmath>
#include <memory>

namespace tavrel::render
{

namespace
{
    /** The transport the instances see: a DAW playing from the start of the stack at 120 BPM in
        4/4, or stopped while the instances are set up. */
    class RenderPlayHead : public juce::AudioPlayHead
    {
    public:
        explicit RenderPlayHead (double rate) : sampleRate (rate) {}

        // The instances share this one play head, so a single call before a block moves the time
        // for the whole stack. The position stays put while the layers of that block are
        // processed.
        void moveTo (juce::int64 sample, bool isPlaying)
        {
            position = sample;
            playing = isPlaying;
        }

        juce::Optional<PositionInfo> getPosition() const override
        {
            constexpr double bpm = 120.0;
            const double seconds = (double) position / sampleRate;
            // Quarter notes since the start: at 48000 Hz, sample 120000 is 2.5 s, which at 120 BPM
            // is 5.0.
            const double ppq = seconds * bpm / 60.0;

            PositionInfo info;
            info.setIsPlaying (playing);
            info.setTimeInSamples (position);
            info.setTimeInSeconds (seconds);
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setPpqPosition (ppq);
            // A 4/4 bar is four quarter notes long, so position 5.0 gives a bar start of 4.0.
            info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
            return info;
        }

    private:
        double sampleRate;
        juce::int64 position = 0;
        bool playing = false;
    };

    using hosting::parameterNamed;

    /** A value in real units as the plug-in's own controls would hold it: whole numbers for
        choices and switches, the 0.001 grid for the two amounts, which is also what the plug-in
        snaps a preset's values to. */
    float normalisedFor (const ParameterRange& range, float value)
    {
        // Snapping comes before clamping, so a rounded value still cannot leave the range: 0.1234
        // becomes 0.123, and a choice of 1.6 becomes 2.
        const float snapped = range.wholeNumbers ? std::round (value) : std::round (value * 1000.0f) / 1000.0f;
        const float clamped = juce::jlimit (range.minimum, range.maximum, snapped);
        // Maps the real value onto the host's 0..1 scale; in a range of 0 to 3, the value 2
        // becomes about 0.667. The range must not be empty, since its width is the divisor.
        return (clamped - range.minimum) / (range.maximum - range.minimum);
    }

    struct Layer
    {
        // Null until the plug-in has loaded. A failure part way through loading leaves the later
        // layers null, which the release step has to allow for.
        std::unique_ptr<juce::AudioPluginInstance> instance;
        int numChannels = 2;
        // Zero means not yet known; the real ID is read once the set-up is complete.
        int32_t memberId = 0;
    };

    /** The settings an instance really holds, from the PARAM values of its own state. */
    bool readEffectiveSettings (juce::AudioPluginInstance& instance, LayerSettings& settings, int& group,
                                juce::String& error)
    {
        hosting::HostedState state;
        if (! state.read (instance, error))
            return false;

        // Finds the first child element whose id matches and parses its value. A missing parameter
        // gives an empty optional, which stays distinct from a parameter that holds 0.
        const auto valueOf = [&] (const char* id) -> std::optional<double>
        {
            for (auto* child : state.plugin->getChildIterator())
                if (child->getStringAttribute ("id") == id)
                    return numericValue (child->getStringAttribute ("value"));
            return std::nullopt;
        };

        const auto complement = valueOf (ParamIDs::complement), preserve = valueOf (ParamIDs::preserve),
                   groupIndex = valueOf (ParamIDs::groupId), role = valueOf (ParamIDs::roleTarget),
                   gainMatch = valueOf (ParamIDs::gainMatch), delta = valueOf (ParamIDs::deltaListen),
                   roleLock = valueOf (ParamIDs::roleLock), bypass = valueOf (ParamIDs::bypass);
        // Tests that each value is present, not that it is non-zero. Nothing has been assigned
        // yet, so on this failure the caller's settings and group stay as they were.
        if (! (complement && preserve && groupIndex && role && gainMatch && delta && roleLock && bypass))
        {
            error = "the plug-in's state lacks a parameter value";
            return false;
        }
        settings.complement = (float) *complement;
        settings.preserve = (float) *preserve;
        settings.manualRole = (int) std::lround (*role);
        // The state keeps switches as numbers, so 0.5 is the dividing line between off and on.
        settings.gainMatch = *gainMatch >= 0.5;
        settings.delta = *delta >= 0.5;
        settings.roleLock = *roleLock >= 0.5;
        settings.bypass = *bypass >= 0.5;
        // The state counts groups from 0 while the stack counts from 1: a stored 2 is group 3,
        // shown as Group C.
        group = 1 + (int) std::lround (*groupIndex);
        return true;
    }

    /** Whether the instance ended up with every value the layer asked for; error names the first
        that it did not take. */
    bool tookSettings (const LayerSettings& asked, const LayerSettings& holds, juce::String& error)
    {
        // The tolerance of 0.0015 is wider than the rounding to the 0.001 grid: a request for
        // 0.1234 that is held as 0.123 passes, but one held as 0.120 fails. An unset request
        // passes without a comparison.
        const auto amount = [&] (const char* name, const std::optional<float>& a, const std::optional<float>& h)
        {
            if (a && std::abs (*a - *h) > 0.0015f)
            {
                error = juce::String (name) + " is " + juce::String (*h) + ", not " + juce::String (*a);
                return false;
            }
            return true;
        };
        // Choices and switches are whole values, so they must match exactly. The held side is
        // dereferenced untested and must therefore come from a successful readEffectiveSettings.
        const auto same = [&] (const char* name, const auto& a, const auto& h)
        {
            if (a && *a != *h)
            {
                error = juce::String (name) + " did not take the value asked for";
                return false;
            }
            return true;
        };
        return amount ("Complement", asked.complement, holds.complement) && amount ("Preserve", asked.preserve, holds.preserve)
               && same ("Manual Role", asked.manualRole, holds.manualRole) && same ("Gain Match", asked.gainMatch, holds.gainMatch)
               && same ("Delta Listen", asked.delta, holds.delta) && same ("Role Lock", asked.roleLock, holds.roleLock)
               && same ("Bypass", asked.bypass, holds.bypass);
    }
    // The length is the longest layer plus the tail: 96000 samples with a tail of 0.5 s at 48000
    // Hz make 120000. Shorter layers are filled up with silence later.
    int totalSamplesOf (const RenderInput& input)
    {
        int longest = 0;
        for (const auto& a : input.audio)
            longest = std::max (longest, a.getNumSamples());
        return longest + (int) std::lround (input.tailSeconds * input.sampleRate);
    }
} // namespace

// Rounds up so that the last partial block is processed too: 120000 samples in blocks of 512 need
// 235 blocks, as 234 would stop at 119808.
int renderBlockCount (const RenderInput& input)
{
    const int blockSize = std::max (1, input.stack.blockSize);
    return (totalSamplesOf (input) + blockSize - 1) / blockSize;
}

// The audio and presets of the input are indexed in step with the stack's layers, so both need an
// entry for each layer. On failure the result may be partly filled and must not be used; error and
// failure then say why.
bool renderStack (const RenderInput& input, const juce::File& bundle, RenderResult& result, juce::String& error,
                  RenderFailure& failure, const std::function<bool (double)>& progress)
{
    const auto& stack = input.stack;
    const double rate = input.sampleRate;
    const int blockSize = stack.blockSize;
    const int layerCount = (int) stack.layers.size();
    failure = RenderFailure::plugin;

    const int totalSamples = totalSamplesOf (input);
    const int blockCount = renderBlockCount (input);
    // A negative block or one past the end selects the last block, so a request for windows is
    // still met when the stack is shorter than expected.
    const int snapshotBlock = input.snapshotBlock < 0 || input.snapshotBlock >= blockCount ? blockCount - 1 : input.snapshotBlock;

    // Declared before the instances because they keep a pointer to it; locals are destroyed in
    // reverse order, so it outlives them.
    RenderPlayHead playHead (rate);
    std::vector<Layer> layers ((size_t) layerCount);
    juce::MidiBuffer midi;

    // Declared after the instances so that it goes first: the reader refers to their module.
    std::unique_ptr<hosting::GroupSnapshotReader> reader;
    // Closes the reader first, then releases the instances that were loaded. The instances
    // themselves are destroyed when the function returns.
    const auto releaseAll = [&]
    {
        reader.reset();
        for (auto& l : layers)
            if (l.instance != nullptr)
                l.instance->releaseResources();
    };

    // Runs the whole stack over one block of silence with the transport stopped at 0, and discards
    // the output. Each instance must already be loaded and prepared.
    const auto silentBlock = [&]
    {
        playHead.moveTo (0, false);
        for (auto& l : layers)
        {
            juce::AudioBuffer<float> silence (l.numChannels, blockSize);
            silence.clear();
            midi.clear();
            l.instance->processBlock (silence, midi);
        }
    };

    // Always returns false, so a caller can release, report and leave in one statement.
    const auto fail = [&] (RenderFailure kind, const juce::String& message)
    {
        releaseAll();
        failure = kind;
        error = message;
        return false;
    };

    //==============================================================================
    // Load one instance per layer, in the layer's own layout.
    for (int i = 0; i < layerCount; ++i)
    {
        auto& l = layers[(size_t) i];
        const auto& settings = stack.layers[(size_t) i];
        juce::String loadError;
        l.instance = hosting::loadVst3 (bundle, rate, blockSize, loadError);
        if (l.instance == nullptr)
            return fail (RenderFailure::pluginLoad, "could not load the plug-in " + bundle.getFullPathName() + ": " + loadError);

        l.numChannels = input.audio[(size_t) i].getNumChannels();
        // A layer with one channel gets a mono instance; other channel counts ask for stereo.
        // Input and output use the same set because processing happens in place in one buffer.
        const auto set = l.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (set);
        buses.outputBuses.add (set);
        // The layout has to be settled before prepareToPlay, which prepares the instance for the
        // channels it will be given.
        if (! l.instance->setBusesLayout (buses))
            return fail (RenderFailure::pluginLoad, "the plug-in refused the " + set.getDescription() + " layout of " + settings.name);

        l.instance->setPlayHead (&playHead);
        // Tells the plug-in that this is an offline render, so a block may take longer to compute
        // than it lasts.
        l.instance->setNonRealtime (true);
        l.instance->prepareToPlay (rate, blockSize);

        // The layer's name as a DAW gives its track's name: the instance shows it as its name in
        // the group unless the project renamed the member.
        juce::AudioProcessor::TrackProperties track;
        track.name = settings.name;
        l.instance->updateTrackProperties (track);
    }

    //==============================================================================
    // Group and program first: a program sets the amounts, which the layer's own settings may
    // then change.
    for (int i = 0; i < layerCount; ++i)
    {
        auto& instance = *layers[(size_t) i].instance;
        const auto& settings = stack.layers[(size_t) i];

        auto* group = parameterNamed (instance, "Group");
        if (group == nullptr)
            return fail (RenderFailure::plugin, "the plug-in offers no Group parameter");
        // Spreads the eight groups over 0..1 in sevenths: group 1 gives 0, group 3 about 0.286 and
        // group 8 gives 1.
        group->setValueNotifyingHost ((float) (stack.group - 1) / 7.0f);

        if (settings.program.isNotEmpty())
        {
            // Stays at -1 when no name matches. The names are gathered along the way so that the
            // failure message can list what the plug-in does offer.
            int index = -1;
            juce::StringArray names;
            for (int p = 0; p < instance.getNumPrograms(); ++p)
            {
                names.add (instance.getProgramName (p));
                // Case and the spaces around the requested name don't matter. The search runs on
                // after a match, so the last of several equal names is taken.
                if (names[p].equalsIgnoreCase (settings.program.trim()))
                    index = p;
            }
            if (index < 0)
                return fail (RenderFailure::setting, "unknown program \"" + settings.program + "\" for " + settings.name
                                                         + " (the plug-in offers: " + names.joinIntoString (", ") + ")");
            instance.setCurrentProgram (index);
        }
    }
    // Lets the instances process the group and program before individual values are laid over
    // them.
    silentBlock();

    for (int i = 0; i < layerCount; ++i)
    {
        auto& instance = *layers[(size_t) i].instance;
        const auto& settings = stack.layers[(size_t) i];

        // The range is looked up by ID and the parameter by its host-visible name, and both must
        // be found. The change is wrapped in a gesture, as a host expects of a user's edit.
        const auto setReal = [&] (const char* id, const char* name, float value)
        {
            auto* p = parameterNamed (instance, name);
            const auto* range = findParameterRange (id);
            if (p == nullptr || range == nullptr)
            {
                error = juce::String ("the plug-in offers no parameter named ") + name;
                return false;
            }
            p->beginChangeGesture();
            p->setValueNotifyingHost (normalisedFor (*range, value));
            p->endChangeGesture();
            return true;
        };

        // Once a value fails, the later ones are skipped, so error still describes the first
        // failure.
        bool ok = true;
        // Preset values go in before the layer's own settings, which then win: a preset Complement
        // of 0.8 with a layer setting of 0.5 ends at 0.5.
        if (const auto& preset = input.presets[(size_t) i])
            for (size_t k = 0; k < PresetValues::ids.size() && ok; ++k)
                ok = setReal (PresetValues::ids[k], PresetValues::parameterNames[k], preset->values[k]);

        // Dereferences without a test, so it may be called only after the setting is known to be
        // present.
        const auto flag = [] (const std::optional<bool>& b) { return *b ? 1.0f : 0.0f; };
        if (ok && settings.complement)
            ok = setReal (ParamIDs::complement, "Complement", *settings.complement);
        if (ok && settings.preserve)
            ok = setReal (ParamIDs::preserve, "Preserve", *settings.preserve);
        if (ok && settings.manualRole)
            ok = setReal (ParamIDs::roleTarget, "Manual Role", (float) *settings.manualRole);
        if (ok && settings.gainMatch)
            ok = setReal (ParamIDs::gainMatch, "Gain Match", flag (settings.gainMatch));
        if (ok && settings.delta)
            ok = setReal (ParamIDs::deltaListen, "Delta Listen", flag (settings.delta));
        if (ok && settings.roleLock)
            ok = setReal (ParamIDs::roleLock, "Role Lock", flag (settings.roleLock));
        if (ok && settings.bypass)
            ok = setReal (ParamIDs::bypass, "Bypass", flag (settings.bypass));
        if (! ok)
            return fail (RenderFailure::plugin, error);
    }
    silentBlock();

    // Leader is no host parameter: a user sets it in the window and a project keeps it in the
    // state, so a host without the window hands the instance such a state. The other settings
    // are in that state already, after the silent block above.
    bool anyLeader = false;
    for (int i = 0; i < layerCount; ++i)
    {
        if (! stack.layers[(size_t) i].leader)
            continue;
        anyLeader = true;
        juce::String stateError;
        if (! hosting::setLeaderThroughState (*layers[(size_t) i].instance, true, stateError))
            return fail (RenderFailure::plugin, "could not make " + stack.layers[(size_t) i].name + " Leader: " + stateError);
    }
    // Without a Leader no state was handed over since the last silent block, so another one would
    // have nothing to take in.
    if (anyLeader)
        silentBlock();

    //==============================================================================
    // What each instance now holds, and that the whole stack is one group.
    result = {};
    result.sampleRate = rate;
    result.blockSize = blockSize;
    result.group = stack.group;
    // Sized once here, so the references into the layers taken below stay valid.
    result.layers.resize ((size_t) layerCount);

    for (int i = 0; i < layerCount; ++i)
    {
        auto& l = layers[(size_t) i];
        auto& r = result.layers[(size_t) i];
        const auto& asked = stack.layers[(size_t) i];
        juce::String stateError;

        // An ID of 0 counts as failure. This ID is the only link between an instance and its entry
        // in the group snapshot.
        l.memberId = hosting::memberIdOf (*l.instance, stateError);
        if (l.memberId == 0)
            return fail (RenderFailure::plugin, "could not learn the member ID of " + asked.name + ": " + stateError);

        // Starts from the request to keep the name, file, program and preset; the read below then
        // replaces the parameter settings with what the instance really holds.
        r.settings = asked;
        int group = 0;
        if (! readEffectiveSettings (*l.instance, r.settings, group, stateError))
            return fail (RenderFailure::plugin, "could not read the settings of " + asked.name + ": " + stateError);
        if (group != stack.group)
            return fail (RenderFailure::plugin, asked.name + " is in Group " + groupLetter (group) + ", not Group " + groupLetter (stack.group));
        // Catches a value the instance changed or ignored, which would otherwise give a render
        // that doesn't match its description.
        if (! tookSettings (asked, r.settings, stateError))
            return fail (RenderFailure::plugin, asked.name + ": " + stateError);
        r.memberId = l.memberId;
    }

    juce::String readerError;
    reader = hosting::GroupSnapshotReader::open (hosting::moduleBinaryOfBundle (bundle), readerError);
    if (reader == nullptr)
        return fail (RenderFailure::plugin, "cannot watch the group: " + readerError);

    // Allocated once and refilled after each block.
    auto snapshot = std::make_unique<TavrelGroupSnapshot>();
    if (! reader->read (stack.group, *snapshot))
        return fail (RenderFailure::plugin, "the plug-in module refused to report Group " + groupLetter (stack.group));
    for (int i = 0; i < layerCount; ++i)
    {
        bool found = false;
        for (int m = 0; m < snapshot->memberCount && ! found; ++m)
            found = snapshot->members[m].memberId == layers[(size_t) i].memberId;
        if (! found)
            return fail (RenderFailure::plugin, stack.layers[(size_t) i].name + " did not join Group " + groupLetter (stack.group));
        // Leadership is checked both ways: a layer that asked must lead, and one that didn't must
        // not. The snapshot has a single leader ID, so two layers with different IDs cannot both
        // pass as Leader.
        result.layers[(size_t) i].isLeader = snapshot->leaderId == layers[(size_t) i].memberId;
        if (result.layers[(size_t) i].isLeader != stack.layers[(size_t) i].leader)
            return fail (RenderFailure::plugin, stack.layers[(size_t) i].name
                                                    + (stack.layers[(size_t) i].leader ? " did not become Leader" : " became Leader unasked"));
    }

    //==============================================================================
    // The render: block b of every layer, then the group's snapshot, then block b + 1.
    std::vector<juce::AudioBuffer<float>> scratch;
    for (int i = 0; i < layerCount; ++i)
    {
        auto& r = result.layers[(size_t) i];
        const auto& audio = input.audio[(size_t) i];
        const int channels = audio.getNumChannels();
        // Sized in whole blocks so that the loop can always copy a full one: 235 blocks of 512
        // make 120320 samples. Clearing first leaves silence after the end of the layer's audio.
        r.input.setSize (channels, blockCount * blockSize);
        r.input.clear();
        for (int c = 0; c < channels; ++c)
            r.input.copyFrom (c, 0, audio, c, 0, audio.getNumSamples());
        r.output.setSize (channels, blockCount * blockSize);
        r.output.clear();
        r.frames.reserve ((size_t) blockCount);
        // processBlock overwrites its buffer, so each layer works on a copy and the recorded input
        // stays intact.
        scratch.emplace_back (channels, blockSize);
    }

    for (int b = 0; b < blockCount; ++b)
    {
        const int start = b * blockSize;
        playHead.moveTo (start, true);
        for (int i = 0; i < layerCount; ++i)
        {
            auto& r = result.layers[(size_t) i];
            auto& buffer = scratch[(size_t) i];
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.copyFrom (c, 0, r.input, c, start, blockSize);
            // An instance may leave events in the shared MIDI buffer; clearing it keeps them from
            // reaching the next layer.
            midi.clear();
            layers[(size_t) i].instance->processBlock (buffer, midi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                r.output.copyFrom (c, start, buffer, c, 0, blockSize);
        }

        // Read only after the whole stack has processed the block, so the frames of all layers
        // describe the same moment.
        if (! reader->read (stack.group, *snapshot))
            return fail (RenderFailure::plugin, "the plug-in module refused to report Group " + groupLetter (stack.group));

        const double endSeconds = (double) (start + blockSize) / rate;
        for (int i = 0; i < layerCount; ++i)
        {
            // The frame is stored even if the member isn't in the snapshot, with hasAnalysis false
            // and the default values. Frame b thus always belongs to block b.
            LayerFrame frame;
            frame.timeSeconds = endSeconds;
            for (int m = 0; m < snapshot->memberCount; ++m)
            {
                const auto& member = snapshot->members[m];
                if (member.memberId != layers[(size_t) i].memberId)
                    continue;
                frame.hasAnalysis = member.hasAnalysis == 1;
                frame.attackShare = member.attackShare;
                frame.bodyShare = member.bodyShare;
                frame.tailShare = member.tailShare;
                frame.confidence = member.confidence;
                frame.strength = member.strength;
                frame.maxCutDb = member.maxCutDb;
                frame.onsetAgeMs = member.onsetAgeMs;
                frame.peak = member.peak;
                frame.rms = member.rms;
                for (int k = 0; k < numAnalysisBands; ++k)
                    frame.spectrum[(size_t) k] = member.spectrum[k];
                break;
            }
            result.layers[(size_t) i].frames.push_back (frame);
        }

        // The windows are drawn between two blocks, when each layer has processed the same amount
        // of audio.
        if (input.editorSnapshots && b == snapshotBlock)
        {
            result.editorSnapshotSeconds = endSeconds;
            for (int i = 0; i < layerCount; ++i)
            {
                auto& r = result.layers[(size_t) i];
                r.editorSnapshot = reader->drawEditor (layers[(size_t) i].memberId, editorSnapshotWidth, editorSnapshotHeight,
                                                        input.editorSnapshotScalePercent);
                if (! r.editorSnapshot.isValid())
                    return fail (RenderFailure::plugin, "the plug-in module did not draw the window of " + r.settings.name);
            }
        }

        // Progress is given in seconds and held to the stack's real length: the last block may end
        // at 2.507 s, but 2.5 s is reported. A false return stops the render after this block;
        // without a callback it runs to the end.
        if (progress && ! progress (std::min (endSeconds, (double) totalSamples / rate)))
            return fail (RenderFailure::interrupted, "interrupted");
    }

    // The result holds its own copies of the audio, frames and pictures, so the instances are no
    // longer needed.
    releaseAll();

    // The blocks ran past the end to fill the last one; the stack ends with its tail.
    for (auto& r : result.layers)
    {
        // The third argument keeps the existing samples while the buffer shrinks, for example from
        // 120320 to 120000. The frames aren't trimmed, so the last one may carry a time just past
        // the end.
        r.input.setSize (r.input.getNumChannels(), totalSamples, true);
        r.output.setSize (r.output.getNumChannels(), totalSamples, true);
    }
    failure = RenderFailure::none;
    return true;
}

} // namespace tavrel::render
