// The module's VST3 factory: the framework's own, handing out its classes behind thin proxies
// that mend two faults of its client (JUCE 7.0.5) which a host must never be exposed to:
// - a block larger than the host announced overflows the client's scratch buffers
//   (Vst3BlockSplitting.cpp);
// - closing one of several windows leaves the others deaf to the mouse and the keyboard on Linux
//   (Vst3ViewGuard.cpp).
// Everything else is the framework's, reached through the proxies' queryInterface.

#include "plugin/ModuleExport.h"
#include "plugin/vst3/Vst3Proxies.h"

#include <atomic>
#include <cstring>

// The framework's factory function, renamed where its VST3 client is compiled (Vst3Client.cpp),
// so that the module's exported GetPluginFactory is the one below.
extern "C" Steinberg::IPluginFactory* PLUGIN_API juceGetPluginFactory();

namespace tavrel::vst3
{
namespace
{
using namespace Steinberg;

/** The framework's factory, with its audio component and its edit controller behind proxies. */
class Factory final : public IPluginFactory3
{
public:
    explicit Factory (IPluginFactory* frameworkFactory) noexcept : inner (frameworkFactory)
    {
        void* object = nullptr;
        if (inner->queryInterface (IPluginFactory2_iid, &object) == kResultOk)
            inner2 = static_cast<IPluginFactory2*> (object);
        object = nullptr;
        if (inner->queryInterface (IPluginFactory3_iid, &object) == kResultOk)
            inner3 = static_cast<IPluginFactory3*> (object);

        for (int32 i = 0; i < inner->countClasses(); ++i)
        {
            PClassInfo info;
            if (inner->getClassInfo (i, &info) != kResultOk)
                continue;
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                std::memcpy (componentClass, info.cid, sizeof (TUID));
            else if (std::strcmp (info.category, kVstComponentControllerClass) == 0)
                std::memcpy (controllerClass, info.cid, sizeof (TUID));
        }
    }

    ~Factory()
    {
        if (inner3 != nullptr)
            inner3->release();
        if (inner2 != nullptr)
            inner2->release();
        inner->release();
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        auto* self = static_cast<IPluginFactory3*> (this);
        if (handsOutItself (iid, { FUnknown_iid, IPluginFactory_iid }, self, object)
            || (inner2 != nullptr && handsOutItself (iid, { IPluginFactory2_iid }, self, object))
            || (inner3 != nullptr && handsOutItself (iid, { IPluginFactory3_iid }, self, object)))
            return kResultOk;
        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return inner2 != nullptr ? inner2->getClassInfo2 (index, info) : kNotImplemented;
    }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented;
    }
    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString iid, void** object) override
    {
        if (object == nullptr || cid == nullptr || iid == nullptr)
            return kInvalidArgument;
        *object = nullptr;
        if (sameId (cid, componentClass))
            return createComponent (cid, iid, object);
        if (sameId (cid, controllerClass))
            return createController (cid, iid, object);
        return inner->createInstance (cid, iid, object);
    }

private:
    tresult createComponent (FIDString cid, FIDString iid, void** object)
    {
        void* created = nullptr;
        if (inner->createInstance (cid, Vst::IComponent_iid, &created) != kResultOk || created == nullptr)
            return kResultFalse;
        auto* component = static_cast<Vst::IComponent*> (created);
        void* processor = nullptr;
        if (component->queryInterface (Vst::IAudioProcessor_iid, &processor) != kResultOk || processor == nullptr)
        {
            // No audio processor after all: nothing to guard.
            const auto result = component->queryInterface (iid, object);
            component->release();
            return result;
        }
        return handOut (makeBlockSplittingComponent (component, static_cast<Vst::IAudioProcessor*> (processor)), iid, object);
    }

    tresult createController (FIDString cid, FIDString iid, void** object)
    {
        void* created = nullptr;
        if (inner->createInstance (cid, Vst::IEditController_iid, &created) != kResultOk || created == nullptr)
            return inner->createInstance (cid, iid, object);
        return handOut (makeViewGuardingController (static_cast<Vst::IEditController*> (created)), iid, object);
    }

    static tresult handOut (FUnknown* proxy, FIDString iid, void** object)
    {
        const auto result = proxy->queryInterface (iid, object);
        proxy->release();
        return result;
    }

    std::atomic<uint32> references { 1 };
    IPluginFactory* inner;
    IPluginFactory2* inner2 = nullptr;
    IPluginFactory3* inner3 = nullptr;
    TUID componentClass {}, controllerClass {};
};

// Hosts ask for the factory on their main thread; like the framework's, it lives while any
// reference to it does and is made again on the next request after that.
Factory* factory = nullptr;

uint32 PLUGIN_API Factory::release()
{
    const auto left = --references;
    if (left == 0)
    {
        if (factory == this)
            factory = nullptr;
        delete this;
    }
    return left;
}
} // namespace
} // namespace tavrel::vst3

TAVREL_MODULE_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    using tavrel::vst3::factory;
    if (factory != nullptr)
    {
        factory->addRef();
        return factory;
    }
    auto* frameworkFactory = juceGetPluginFactory();
    if (frameworkFactory == nullptr)
        return nullptr;
    factory = new tavrel::vst3::Factory (frameworkFactory);
    return factory;
}
