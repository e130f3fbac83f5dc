#include "processor/TavrelAudioProcessor.h"
#include "engine/Sanitise.h"
#include "untrusted/NumericText.h"
#include "state/Presets.h"
#include "state/StateFormat.h"
#include "state/StateKeys.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrel
{

namespace PropertyIDs = StateKeys;

namespace
{
    enum RawIndex
    {
        rawComplement,
        rawPreserve,
        rawGroup,
        rawRoleTarget,
        rawGainMatch,
        rawDeltaListen,
        rawRoleLock,
        rawBypass
    };

    bool isOn (float v) noexcept { return std::isfinite (v) && v >= 0.5f; }
}

//==============================================================================
namespace
{
    // Every instance of this module, so that a window can be drawn for one named by its member ID.
    juce::CriticalSection liveInstancesLock;
    std::vector<TavrelAudioProcessor*> liveInstances;
} // namespace

TavrelAudioProcessor* TavrelAudioProcessor::findLiveInstance (int32_t memberId)
{
    const juce::ScopedLock lock (liveInstancesLock);
    for (auto* p : liveInstances)
        if (p->getMemberHandle().memberId == memberId)
            return p;
    return nullptr;
}

TavrelAudioProcessor::TavrelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Tavrel", createParameterLayout())
{
    for (size_t i = 0; i < rawValues.size(); ++i)
        rawValues[i] = apvts.getRawParameterValue (parameterOrder[i]);

    writeMemberIdTo (apvts.state); // nothing else can see this instance yet
    ensureSnapshotsInitialised();
    publishAlias();

    const juce::ScopedLock lock (liveInstancesLock);
    liveInstances.push_back (this);
}

// The slot is given back by `member`'s destructor.
TavrelAudioProcessor::~TavrelAudioProcessor()
{
    const juce::ScopedLock lock (liveInstancesLock);
    liveInstances.erase (std::remove (liveInstances.begin(), liveInstances.end(), this), liveInstances.end());
}

//==============================================================================
bool TavrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

juce::AudioProcessorParameter* TavrelAudioProcessor::getBypassParameter() const
{
    // The framework's LV2 client sets the bypass parameter from the host's "enabled" port before
    // every block, which would undo each change of our own Bypass (from the window, a preset, an
    // A/B slot or the host's automation of it) one block later. Without a bypass parameter the
    // client calls processBlockBypassed while the host's switch is off: the same click-free
    // bypass, and our own switch keeps working.
    if (wrapperType == wrapperType_LV2)
        return nullptr;
    return apvts.getParameter (ParamIDs::bypass);
}

//==============================================================================
EngineParameters TavrelAudioProcessor::captureParameters() const noexcept
{
    const auto read = [this] (RawIndex i, float& out)
    {
        if (rawValues[(size_t) i] == nullptr)
            return false;
        out = rawValues[(size_t) i]->load (std::memory_order_relaxed);
        return true;
    };

    EngineParameters p;
    float v = 0.0f;

    // A missing or broken value falls back to the parameter's default.
    constexpr auto complementDefault = parameterRange (ParamIDs::complement).defaultValue;
    constexpr auto preserveDefault = parameterRange (ParamIDs::preserve).defaultValue;
    p.complement = read (rawComplement, v) ? clampFinite (v, complementDefault, 0.0f, 1.0f) : complementDefault;
    p.preserve = read (rawPreserve, v) ? clampFinite (v, preserveDefault, 0.0f, 1.0f) : preserveDefault;

    p.group = 1;
    if (read (rawGroup, v) && std::isfinite (v))
        p.group = (int32_t) juce::jlimit (0.0f, 7.0f, std::round (juce::jlimit (0.0f, 7.0f, v))) + 1;

    p.roleTarget = 0;
    if (read (rawRoleTarget, v) && std::isfinite (v))
        p.roleTarget = (int32_t) std::round (juce::jlimit (0.0f, 3.0f, v));

    p.gainMatch = read (rawGainMatch, v) ? (! std::isfinite (v) || v >= 0.5f) : true;
    p.deltaListen = read (rawDeltaListen, v) && isOn (v);
    p.roleLock = read (rawRoleLock, v) && isOn (v);
    p.bypass = read (rawBypass, v) && isOn (v);
    return p;
}

bool TavrelAudioProcessor::setParameterById (const juce::String& id, float realValue)
{
    auto* parameter = apvts.getParameter (id);
    if (parameter == nullptr)
        return false;

    const auto& range = parameter->getNormalisableRange();
    const float defaultReal = range.convertFrom0to1 (parameter->getDefaultValue());
    const float value = clampFinite (realValue, defaultReal, range.start, range.end);

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
    return true;
}

bool TavrelAudioProcessor::setParameterValues (const EngineParameters& p, bool includingGroup)
{
    // Every call is made even when one fails, in the parameters' own order.
    bool ok = true;
    ok &= setParameterById (ParamIDs::complement, p.complement);
    ok &= setParameterById (ParamIDs::preserve, p.preserve);
    if (includingGroup)
        ok &= setParameterById (ParamIDs::groupId, (float) (juce::jlimit (1, 8, (int) p.group) - 1));
    ok &= setParameterById (ParamIDs::roleTarget, (float) p.roleTarget);
    ok &= setParameterById (ParamIDs::gainMatch, p.gainMatch ? 1.0f : 0.0f);
    ok &= setParameterById (ParamIDs::deltaListen, p.deltaListen ? 1.0f : 0.0f);
    ok &= setParameterById (ParamIDs::roleLock, p.roleLock ? 1.0f : 0.0f);
    ok &= setParameterById (ParamIDs::bypass, p.bypass ? 1.0f : 0.0f);
    return ok;
}

bool TavrelAudioProcessor::applyParameters (const EngineParameters& p)
{
    return setParameterValues (p, true);
}

bool TavrelAudioProcessor::applyFactoryProgram (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return false;

    // A program never moves the instance to another group.
    return setParameterValues (factoryPrograms()[(size_t) index].parameters, false);
}

void TavrelAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return;
    if (applyFactoryProgram (index))
        currentProgram.store (index);
}

const juce::String TavrelAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return {};
    return factoryPrograms()[(size_t) index].name;
}

//==============================================================================
void TavrelAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, std::max (1, getTotalNumOutputChannels()));
    setLatencySamples (0); // tells the host only when the reported latency actually changes
    prepared.store (true);
}

void TavrelAudioProcessor::releaseResources()
{
    prepared.store (false);
    reset();
}

void TavrelAudioProcessor::reset()
{
    engine.reset();

    // Peers stop using this member at once: the neutral record is not a valid role.
    member.resetExchange();

    processedSinceReset.store (false);
}

void TavrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    audioCallback (buffer, midi, false);
}

void TavrelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    audioCallback (buffer, midi, true);
}

void TavrelAudioProcessor::audioCallback (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool forceBypass)
{
    const juce::ScopedNoDenormals noDenormals;

    midi.clear();

    const int numSamples = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    for (int c = numInputs; c < std::min (numOutputs, buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, numSamples);

    if (numSamples <= 0 || numOutputs <= 0 || buffer.getNumChannels() <= 0 || ! prepared.load())
        return;

    bool known = false, playing = false;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            known = true;
            playing = position->getIsPlaying();
        }
    }
    transportKnown.store (known, std::memory_order_relaxed);
    transportPlaying.store (playing, std::memory_order_relaxed);

    processedSinceReset.store (true, std::memory_order_relaxed);

    auto parameters = captureParameters();

    syncGroup (parameters.group);

    const double rate = getSampleRate();
    const float blockMs = rate > 0.0 ? (float) ((double) numSamples / rate * 1000.0) : 0.0f;

    const auto exchange = member.exchangeForBlock (blockMs);

    if (forceBypass)
        parameters.bypass = true;

    engine.setParameters (parameters);
    engine.setPeers (exchange.peers.data(), exchange.taken);
    engine.setGroupState (exchange.flags.isLeader, exchange.flags.otherMemberSoloed);
    engine.process (buffer);

    publishToGroup();
}

void TavrelAudioProcessor::publishToGroup()
{
    const auto meters = engine.getMeters();

    PublishedAnalysis analysis;
    analysis.role = engine.getPublishedRole();
    analysis.spectrum = engine.getSpectrum();
    analysis.onsetAgeMs = engine.getOnsetAgeMs();
    analysis.peak = std::max (meters.peakLeft, meters.peakRight);
    analysis.rms = std::max (meters.rmsLeft, meters.rmsRight);
    analysis.maxCutDb = engine.getMaxCutDb();

    member.publish (analysis);
}

void TavrelAudioProcessor::syncGroup (int requestedGroup) noexcept
{
    // A change of the groupId parameter made by the host meanwhile is followed in a second pass.
    member.syncGroup (requestedGroup, [this] { return captureParameters().group; });
}

GroupView TavrelAudioProcessor::getGroupView()
{
    syncGroup (captureParameters().group);
    return member.readView();
}

//==============================================================================
juce::String TavrelAudioProcessor::getMemberAlias() const
{
    const juce::ScopedLock lock (stateMutex);
    if (storedFlag (apvts.state.getProperty (PropertyIDs::memberAliasManual, false)))
        return sanitiseAlias (apvts.state.getProperty (PropertyIDs::memberAlias, "LOCAL").toString());

    const auto trackName = std::atomic_load (&hostTrackName);
    if (trackName != nullptr && trackName->isNotEmpty())
        return sanitiseAlias (*trackName);

    return "MEMBER " + juce::String (member.handle().memberId);
}

void TavrelAudioProcessor::setMemberAlias (const juce::String& text)
{
    {
        const juce::ScopedLock lock (stateMutex);
        apvts.state.setProperty (PropertyIDs::memberAlias, sanitiseAlias (text), nullptr);
        apvts.state.setProperty (PropertyIDs::memberAliasManual, true, nullptr);
        publishAlias();
    }
    notifyHostOfStateChange();
}

void TavrelAudioProcessor::publishAlias()
{
    member.publishAlias (getMemberAlias().toRawUTF8());
}

void TavrelAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // JUCE 7 reports a missing name as an empty string, so an empty name changes nothing.
    if (properties.name.isEmpty())
        return;

    std::atomic_store (&hostTrackName, std::make_shared<const juce::String> (properties.name));
    publishAlias();
}

void TavrelAudioProcessor::setGroupName (int groupNumber, const juce::String& text)
{
    const int g = juce::jlimit (1, numGroups, groupNumber);
    const auto name = cleanDisplayName (text);
    {
        const juce::ScopedLock lock (stateMutex);
        apvts.state.setProperty (PropertyIDs::groupName (g), name, nullptr);
        GroupRegistry::setSharedGroupName (g, name.toRawUTF8());
    }
    notifyHostOfStateChange();
}

void TavrelAudioProcessor::setLeader (bool on)
{
    {
        const juce::ScopedLock lock (stateMutex);
        syncGroup (captureParameters().group);
        apvts.state.setProperty (PropertyIDs::groupLeader, on, nullptr);
        member.claimLeader (on);
    }
    notifyHostOfStateChange();
}

void TavrelAudioProcessor::setSolo (bool on)
{
    syncGroup (captureParameters().group);
    member.claimSolo (on);
}

void TavrelAudioProcessor::notifyHostOfStateChange()
{
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

RolePoint TavrelAudioProcessor::getRoleTarget() const
{
    const juce::ScopedLock lock (stateMutex);
    return clampRolePoint (storedNumber (apvts.state.getProperty (PropertyIDs::roleTargetX, neutralRolePoint.x)),
                           storedNumber (apvts.state.getProperty (PropertyIDs::roleTargetY, neutralRolePoint.y)));
}

void TavrelAudioProcessor::setRoleTarget (double x, double y)
{
    const auto p = clampRolePoint (x, y);
    const juce::ScopedLock lock (stateMutex);
    apvts.state.setProperty (PropertyIDs::roleTargetX, p.x, nullptr);
    apvts.state.setProperty (PropertyIDs::roleTargetY, p.y, nullptr);
}

void TavrelAudioProcessor::setRoleTargetFromRole (int role)
{
    const auto p = rolePoint (role);
    setRoleTarget (p.x, p.y);
}

float TavrelAudioProcessor::getUiScale() const
{
    const juce::ScopedLock lock (stateMutex);
    return snapUiScale (storedNumber (apvts.state.getProperty (PropertyIDs::uiScale, 1.0)));
}

void TavrelAudioProcessor::setUiScale (double scale)
{
    const juce::ScopedLock lock (stateMutex);
    apvts.state.setProperty (PropertyIDs::uiScale, (double) snapUiScale (scale), nullptr);
}

void TavrelAudioProcessor::setRoleConfidence (float confidence)
{
    const juce::ScopedLock lock (stateMutex);
    apvts.state.setProperty (PropertyIDs::roleConfidence, (double) clampFinite (confidence, 0.0f, 0.0f, 1.0f), nullptr);
}

void TavrelAudioProcessor::setSuggestionAccepted (bool accepted)
{
    const juce::ScopedLock lock (stateMutex);
    apvts.state.setProperty (PropertyIDs::suggestionAccepted, accepted, nullptr);
}

void TavrelAudioProcessor::writeMemberIdTo (juce::ValueTree& state) const
{
    const int32_t current = member.handle().memberId;
    const int id = current < 0 ? std::numeric_limits<int32_t>::max() : current;
    state.setProperty (PropertyIDs::memberId, id, nullptr);
}

void TavrelAudioProcessor::restoreMemberIdFromState()
{
    // A whole decimal integer ("7", "007", "+7"); anything else, or a value outside 1..2^31-1,
    // asks for no particular ID.
    const auto stored = wholeNumberValue (apvts.state.getProperty (PropertyIDs::memberId).toString());
    const int32_t requested = stored && *stored >= 1 && *stored <= std::numeric_limits<int32_t>::max() ? (int32_t) *stored : 0;

    member.changeMemberId (requested);
    // The ID it got goes into every saved state (getStateInformation); the live tree is left
    // alone here, as the host may restore from any thread.
}

void TavrelAudioProcessor::ensureSnapshotsInitialised()
{
    const juce::ScopedLock lock (stateMutex);
    if (! compareSlots.isInitialised())
        compareSlots.initialise (captureParameters());
}

void TavrelAudioProcessor::captureActiveSnapshot()
{
    // The live parameters are what the active slot holds; they reach the slot here.
    const juce::ScopedLock lock (stateMutex);
    ensureSnapshotsInitialised();
    compareSlots.storeLive (captureParameters());
}

bool TavrelAudioProcessor::selectSnapshot (int slot)
{
    if (slot != 0 && slot != 1)
        return false;

    const juce::ScopedLock lock (stateMutex);
    ensureSnapshotsInitialised();
    captureActiveSnapshot(); // the slot being left keeps the live values
    if (slot == compareSlots.active())
        return true;

    if (! applyParameters (compareSlots.slot (slot)))
        return false;
    compareSlots.setActive (slot);
    return true;
}

bool TavrelAudioProcessor::copyActiveSnapshot()
{
    const juce::ScopedLock lock (stateMutex);
    ensureSnapshotsInitialised();
    captureActiveSnapshot();
    compareSlots.copyActiveToOther();
    return true;
}

EngineParameters TavrelAudioProcessor::getCompareSlot (int slot) const
{
    const juce::ScopedLock lock (stateMutex);
    return compareSlots.slot (juce::jlimit (0, 1, slot));
}

//==============================================================================
void TavrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateMutex);

    // Everything below goes onto a copy, never the live tree: the host may ask from any thread,
    // while the parameter tree's own timer writes changed values into the live tree on the message
    // thread under a lock of its own, which only copyState and replaceState take. Writing the live
    // tree here raced with it.
    auto state = apvts.copyState();
    writeMemberIdTo (state);

    // Group names and the Leader role as the registry holds them now.
    const auto census = GroupRegistry::readGroupCensus();
    for (int g = 1; g <= numGroups; ++g)
        state.setProperty (PropertyIDs::groupName (g), juce::String::fromUTF8 (census.names[(size_t) g].data()), nullptr);
    syncGroup (captureParameters().group);
    const auto view = member.readView();
    state.setProperty (PropertyIDs::groupLeader, view.leaderId != 0 && view.leaderId == member.handle().memberId, nullptr);

    captureActiveSnapshot();
    const auto compare = StateFormat::makeCompareTree (compareSlots.both(), compareSlots.active());
    const auto existing = state.getChildWithName (StateFormat::compare);
    if (existing.isValid())
        state.removeChild (existing, nullptr);
    state.appendChild (compare, nullptr);

    state.setProperty (PropertyIDs::currentProgram, currentProgram.load(), nullptr);

    writeStateBlob (state, destData);
}

void TavrelAudioProcessor::writeStateBlob (juce::ValueTree& state, juce::MemoryBlock& destData)
{
    // The version stamp goes on the saved copy only.
    state.setProperty (StateFormat::stateVersion, 1, nullptr);
    destData.reset();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TavrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readStateBlob (data, sizeInBytes);
}

bool TavrelAudioProcessor::readStateBlob (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (stateMutex);

    // Everything that can refuse the block runs on a tree of its own, so a refused block leaves
    // the parameters, the slots, the program, the registry and the live tree as they were.
    const auto text = StateFormat::unwrap (data, sizeInBytes);
    if (! text)
        return false;
    auto tree = StateFormat::parse (*text);
    if (! tree.isValid() || tree.getType() != apvts.state.getType())
        return false;
    if (! StateFormat::isStateVersionSupported (tree) || ! StateFormat::validateCompareTree (tree)
        || ! StateFormat::repairParameterChildren (tree))
        return false;

    apvts.replaceState (tree);

    // Accepted: the rest always runs.
    const auto live = captureParameters();
    const auto slots = StateFormat::readCompareSlots (apvts.state, live);
    compareSlots.restore (slots.slots, slots.active, live);

    currentProgram.store (StateFormat::readCurrentProgram (apvts.state));

    // Solo is never restored; the instance joins its stored group, takes its member ID back,
    // then its Leader role, so the claim lands in the right group under the right ID.
    member.claimSolo (false);
    syncGroup (captureParameters().group);
    restoreMemberIdFromState();
    // Off clears the claim only if this instance holds it.
    member.claimLeader (storedFlag (apvts.state.getProperty (PropertyIDs::groupLeader, false)));

    publishAlias();

    for (int g = 1; g <= numGroups; ++g)
        if (apvts.state.hasProperty (PropertyIDs::groupName (g)))
            GroupRegistry::setSharedGroupName (g, apvts.state.getProperty (PropertyIDs::groupName (g)).toString().toRawUTF8());
    return true;
}

bool TavrelAudioProcessor::applyPresetTree (const juce::ValueTree& tree)
{
    return Presets::applyPresetTree (apvts, tree);
}

//==============================================================================
InstanceStatus TavrelAudioProcessor::currentStatus()
{
    const auto parameters = captureParameters();
    const auto view = getGroupView();
    const auto role = engine.getPublishedRole();

    StatusInputs in;
    in.nonFiniteInput = engine.getMeters().nonFiniteInput;
    in.offlineRender = isNonRealtime();
    in.bypass = parameters.bypass;
    in.deltaListen = parameters.deltaListen;
    in.memberCount = view.memberCount;
    in.groupUnavailable = view.unavailable;
    in.transportKnown = isTransportKnown();
    in.transportPlaying = isTransportPlaying();
    in.processedSinceReset = hasProcessedSinceReset();
    in.roleValid = role.valid;
    in.confidence = role.confidence;
    in.hasOthers = view.hasOthers;
    for (const auto& m : view.members)
        if (m.slotIndex >= 0 && ! m.isSelf && m.hasAnalysis)
            in.anotherMemberHasAnalysis = true;
    return evaluateStatus (in);
}

} // namespace tavrel
