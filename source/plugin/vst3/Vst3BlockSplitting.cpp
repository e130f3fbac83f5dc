// The audio component behind a guard against blocks larger than the host announced.
//
// A VST3 host promises never to process more samples per call than it announced in
// setupProcessing, and the framework's client relies on it: it copies every block into scratch
// buffers of exactly that size. Some hosts break the promise (offline renders, freezes, bridges),
// and then the copy runs past the end of the scratch buffers and corrupts the heap of the whole
// host. So the processor the host receives is a thin proxy: a block within the announced size
// goes through untouched, a larger one goes through in pieces of at most that size, each with
// its own offset into the host's buffers and a process context advanced to its first sample.
// Parameter changes and events go with the first piece, which is where the framework's client
// applies them anyway (it takes each parameter's last value for the whole block).

#include "plugin/vst3/Vst3Proxies.h"

#include <algorithm>
#include <atomic>

namespace tavrel::vst3
{
namespace
{
using namespace Steinberg;

/** The framework's audio component, seen through a proxy that never hands it more samples per
    call than it was set up for. Audio thread for process(); the host's threads for the rest, as
    the framework's component itself allows. */
class BlockSplittingComponent final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    /** Takes a reference to each of the two interfaces of the same object. */
    BlockSplittingComponent (Vst::IComponent* componentToUse, Vst::IAudioProcessor* processorToUse) noexcept
        : component (componentToUse), processor (processorToUse)
    {
    }

    ~BlockSplittingComponent()
    {
        processor->release();
        component->release();
    }

    //==============================================================================
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        if (handsOutItself (iid, { FUnknown_iid, IPluginBase_iid, Vst::IComponent_iid }, static_cast<Vst::IComponent*> (this), object)
            || handsOutItself (iid, { Vst::IAudioProcessor_iid }, static_cast<Vst::IAudioProcessor*> (this), object))
            return kResultOk;
        return component->queryInterface (iid, object);
    }

    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return references.drop (this); }

    //==============================================================================
    tresult PLUGIN_API initialize (FUnknown* context) override { return component->initialize (context); }
    tresult PLUGIN_API terminate() override { return component->terminate(); }

    tresult PLUGIN_API getControllerClassId (TUID classId) override { return component->getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return component->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override { return component->getBusCount (type, dir); }
    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return component->getBusInfo (type, dir, index, bus);
    }
    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override { return component->getRoutingInfo (in, out); }
    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        return component->activateBus (type, dir, index, state);
    }
    tresult PLUGIN_API setActive (TBool state) override { return component->setActive (state); }
    tresult PLUGIN_API setState (IBStream* state) override { return component->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return component->getState (state); }

    //==============================================================================
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
    }
    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arrangement) override
    {
        return processor->getBusArrangement (dir, index, arrangement);
    }
    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return processor->canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }
    tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }
    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        const auto result = processor->setupProcessing (setup);
        if (result == kResultOk || result == kResultTrue)
            largestBlock.store (setup.maxSamplesPerBlock);
        return result;
    }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        const int32 limit = largestBlock.load (std::memory_order_relaxed);
        if (limit <= 0 || data.numSamples <= limit)
            return processor->process (data);
        return processInPieces (data, limit);
    }

private:
    // This plug-in has one input and one output bus of at most two channels; a host that offers
    // more (it may add buses it does not use) still fits.
    static constexpr int maxBuses = 4, maxChannels = 8;

    /** One bus of the host's buffers seen from a sample offset on. */
    struct BusView
    {
        void* pointers[maxChannels] {};

        void point (Vst::AudioBusBuffers& view, const Vst::AudioBusBuffers& host, int32 offset, bool doubles) noexcept
        {
            view = host;
            if (host.channelBuffers32 == nullptr)
                return;
            for (int32 c = 0; c < host.numChannels; ++c)
            {
                if (doubles)
                    pointers[c] = host.channelBuffers64[c] != nullptr ? host.channelBuffers64[c] + offset : nullptr;
                else
                    pointers[c] = host.channelBuffers32[c] != nullptr ? host.channelBuffers32[c] + offset : nullptr;
            }
            if (doubles)
                view.channelBuffers64 = reinterpret_cast<Vst::Sample64**> (pointers);
            else
                view.channelBuffers32 = reinterpret_cast<Vst::Sample32**> (pointers);
        }
    };

    static bool fits (const Vst::AudioBusBuffers* buses, int32 count) noexcept
    {
        if (count < 0 || count > maxBuses || (count > 0 && buses == nullptr))
            return false;
        for (int32 b = 0; b < count; ++b)
            if (buses[b].numChannels < 0 || buses[b].numChannels > maxChannels)
                return false;
        return true;
    }

    static void silence (Vst::ProcessData& data) noexcept
    {
        const bool doubles = data.symbolicSampleSize == Vst::kSample64;
        for (int32 b = 0; data.outputs != nullptr && b < data.numOutputs; ++b)
            for (int32 c = 0; data.outputs[b].channelBuffers32 != nullptr && c < data.outputs[b].numChannels; ++c)
            {
                if (doubles && data.outputs[b].channelBuffers64[c] != nullptr)
                    std::fill_n (data.outputs[b].channelBuffers64[c], data.numSamples, 0.0);
                else if (! doubles && data.outputs[b].channelBuffers32[c] != nullptr)
                    std::fill_n (data.outputs[b].channelBuffers32[c], data.numSamples, 0.0f);
            }
    }

    tresult processInPieces (Vst::ProcessData& data, int32 limit) noexcept
    {
        if (! fits (data.inputs, data.numInputs) || ! fits (data.outputs, data.numOutputs))
        {
            // Too strange a layout to cut up here: better silence than a corrupted heap.
            silence (data);
            return kResultOk;
        }

        const bool doubles = data.symbolicSampleSize == Vst::kSample64;
        Vst::AudioBusBuffers inputs[maxBuses], outputs[maxBuses];
        BusView inputViews[maxBuses], outputViews[maxBuses];
        Vst::ProcessContext context {};
        if (data.processContext != nullptr)
            context = *data.processContext;

        tresult result = kResultOk;
        for (int32 offset = 0; offset < data.numSamples; offset += limit)
        {
            Vst::ProcessData piece = data;
            piece.numSamples = std::min (limit, data.numSamples - offset);
            for (int32 b = 0; b < data.numInputs; ++b)
                inputViews[b].point (inputs[b], data.inputs[b], offset, doubles);
            for (int32 b = 0; b < data.numOutputs; ++b)
                outputViews[b].point (outputs[b], data.outputs[b], offset, doubles);
            piece.inputs = data.numInputs > 0 ? inputs : nullptr;
            piece.outputs = data.numOutputs > 0 ? outputs : nullptr;
            if (offset > 0)
            {
                piece.inputParameterChanges = nullptr;
                piece.inputEvents = nullptr;
            }
            if (data.processContext != nullptr)
            {
                context.projectTimeSamples = data.processContext->projectTimeSamples + offset;
                context.continousTimeSamples = data.processContext->continousTimeSamples + offset;
                piece.processContext = &context;
            }
            result = processor->process (piece);
            for (int32 b = 0; b < data.numOutputs; ++b)
                data.outputs[b].silenceFlags = outputs[b].silenceFlags;
        }
        return result;
    }

    ReferenceCount<BlockSplittingComponent> references;
    std::atomic<int32> largestBlock { 0 };
    Vst::IComponent* component;
    Vst::IAudioProcessor* processor;
};

} // namespace

Vst::IComponent* makeBlockSplittingComponent (Vst::IComponent* component, Vst::IAudioProcessor* processor)
{
    return new BlockSplittingComponent (component, processor);
}

} // namespace tavrel::vst3
