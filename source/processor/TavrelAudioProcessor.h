#pragma once

#include "engine/LayerEngine.h"
#include "group/GroupMember.h"
#include "processor/InstanceStatus.h"
#include "params/Parameters.h"
#include "state/CompareSlots.h"
#include "state/PropertyRules.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace tavrel
{

/** The plug-in's audio processor: parameters and their state tree, the signal engine, the
    registration in the group registry and the host program interface.

    Threads: audioCallback (processBlock, processBlockBypassed) runs on the host's audio thread and
    never locks, allocates or blocks. prepareToPlay, releaseResources and reset are called by the
    host while it does not process. The property operations run on the message thread; the host
    may make state and program calls on other threads. */
class TavrelAudioProcessor : public juce::AudioProcessor
{
public:
    TavrelAudioProcessor();
    ~TavrelAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tavrel"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool supportsDoublePrecisionProcessing() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    juce::AudioProcessorParameter* getBypassParameter() const override;

    int getNumPrograms() override { return numFactoryPrograms; }
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;

    //==============================================================================
    /** The live parameters as one sanitised record; safe on any thread, no lookups. */
    EngineParameters captureParameters() const noexcept;

    bool applyParameters (const EngineParameters& p);
    bool setParameterById (const juce::String& id, float realValue);
    bool applyFactoryProgram (int index);

    juce::String getMemberAlias() const;
    void setMemberAlias (const juce::String& text);
    void setGroupName (int group, const juce::String& text);
    void setLeader (bool on);
    void setSolo (bool on);

    RolePoint getRoleTarget() const;
    void setRoleTarget (double x, double y);
    void setRoleTargetFromRole (int role);

    float getUiScale() const;
    void setUiScale (double scale);

    void setRoleConfidence (float confidence);
    void setSuggestionAccepted (bool accepted);

    void writeMemberIdTo (juce::ValueTree& state) const;
    void restoreMemberIdFromState();

    GroupView getGroupView();

    //==============================================================================
    // A/B snapshots. Message thread or the host's state thread; serialised by stateMutex.
    void ensureSnapshotsInitialised();
    void captureActiveSnapshot();
    bool selectSnapshot (int slot);
    bool copyActiveSnapshot();
    EngineParameters getCompareSlot (int slot) const;
    int getActiveSlot() const noexcept { return compareSlots.active(); }

    //==============================================================================
    // Project state. writeStateBlob is the last step of getStateInformation; readStateBlob checks
    // and installs a block, true when it was accepted (a refused block changes nothing).
    void writeStateBlob (juce::ValueTree& state, juce::MemoryBlock& destData);
    bool readStateBlob (const void* data, int sizeInBytes);

    /** Applies the seven recalled values of a user preset tree (never the group). */
    bool applyPresetTree (const juce::ValueTree& tree);

    //==============================================================================
    /** The instance's condition for its status badge; message thread. */
    InstanceStatus currentStatus();
    juce::String statusText() { return statusShortText (currentStatus()); }
    juce::String statusLongText() { return tavrel::statusLongText (currentStatus(), engine.getMaxCutDb()); }

    //==============================================================================
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }
    const LayerEngine& getEngine() const noexcept { return engine; }
    LayerEngine& getEngine() noexcept { return engine; }
    MemberHandle getMemberHandle() const noexcept { return member.handle(); }
    int getRegisteredGroup() const noexcept { return member.group(); }

    /** The live instance of this module with that member ID, or null. Message thread; the
        instance must not be destroyed while the caller uses it. */
    static TavrelAudioProcessor* findLiveInstance (int32_t memberId);

    bool isPrepared() const noexcept { return prepared.load (std::memory_order_relaxed); }
    bool hasProcessedSinceReset() const noexcept { return processedSinceReset.load (std::memory_order_relaxed); }
    bool isTransportKnown() const noexcept { return transportKnown.load (std::memory_order_relaxed); }
    bool isTransportPlaying() const noexcept { return transportPlaying.load (std::memory_order_relaxed); }

private:
    void audioCallback (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool forceBypass);
    bool setParameterValues (const EngineParameters& p, bool includingGroup);
    void syncGroup (int requestedGroup) noexcept;
    void publishToGroup();
    void notifyHostOfStateChange();
    void publishAlias();

    juce::AudioProcessorValueTreeState apvts;
    std::array<std::atomic<float>*, numParameters> rawValues {};
    LayerEngine engine;
    GroupMember member; // registers in the group registry; after the parameters, which it reads
    std::shared_ptr<const juce::String> hostTrackName; // read and replaced with std::atomic_load/store

    CompareSlots compareSlots;
    // Recursive; taken before the tree's or the registry's lock, never after. Hosts call the state
    // operations from any thread, so every read and write of the state tree outside the
    // parameters takes it, the const readers included.
    mutable juce::CriticalSection stateMutex;

    // The window's decoded images, kept from the first window on so the next one opens at once.
    std::shared_ptr<const void> editorArtwork;

    std::atomic<int> currentProgram { 0 };
    std::atomic<bool> prepared { false };
    std::atomic<bool> processedSinceReset { false };
    std::atomic<bool> transportKnown { false };
    std::atomic<bool> transportPlaying { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrelAudioProcessor)
};

} // namespace tavrel
