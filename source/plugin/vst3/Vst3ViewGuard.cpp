// The edit controller behind a guard that keeps every open window responsive.
//
// On Linux the framework's client reads its X connection when the host's run loop reports it
// readable. It keeps the run loops of the open windows in a multiset and attaches to the first;
// when a window closes it erases that window's run loop by value, which erases every copy of it.
// A host with one run loop for all its windows (the usual case) so loses them all when the first
// of two Tavrel windows closes, and the others stop hearing the mouse and the keyboard until a
// window opens again. The guard gives each window's frame a run loop object of its own that
// forwards to the host's: the framework then erases exactly the closing window's entry and keeps
// serving the others through theirs.
//
// Everything else of the controller and its views is the framework's: the proxies forward every
// call, and hand out the framework's objects for every interface they do not need to see.

#include "plugin/vst3/Vst3Proxies.h"


namespace tavrel::vst3
{
namespace
{
using namespace Steinberg;

/** Forwards to the host's run loop; one per view, so the framework can tell them apart. Owned
    by its view proxy, so it outlives every frame the view is given; the framework holds raw
    pointers only, as it does to the host's own run loop. */
class RunLoopOfOneView final : public Linux::IRunLoop
{
public:
    explicit RunLoopOfOneView (Linux::IRunLoop* hostLoop) noexcept : host (hostLoop) {}
    ~RunLoopOfOneView() { host->release(); }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        if (handsOutItself (iid, { FUnknown_iid, Linux::IRunLoop_iid }, static_cast<Linux::IRunLoop*> (this), object))
            return kResultOk;
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        return host->registerEventHandler (handler, fd);
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override { return host->unregisterEventHandler (handler); }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override { return host->registerTimer (handler, ms); }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override { return host->unregisterTimer (handler); }

private:
    Linux::IRunLoop* host;
};

/** The host's frame for one view, as the framework's view sees it: its run loop is the view's
    own, and its resize requests name the view the host knows (the proxy). */
class FrameOfOneView final : public IPlugFrame
{
public:
    FrameOfOneView (IPlugFrame* hostFrame, IPlugView* outerView, RunLoopOfOneView* viewLoop) noexcept
        : host (hostFrame), view (outerView), runLoop (viewLoop)
    {
        host->addRef();
    }

    ~FrameOfOneView() { host->release(); }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        if (handsOutItself (iid, { FUnknown_iid, IPlugFrame_iid }, static_cast<IPlugFrame*> (this), object))
            return kResultOk;
        if (sameId (iid, Linux::IRunLoop_iid))
        {
            *object = runLoop;
            return runLoop != nullptr ? kResultOk : kNoInterface;
        }
        return host->queryInterface (iid, object);
    }
    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return references.drop (this); }

    tresult PLUGIN_API resizeView (IPlugView*, ViewRect* newSize) override { return host->resizeView (view, newSize); }

private:
    ReferenceCount<FrameOfOneView> references;
    IPlugFrame* host;
    IPlugView* view; // the proxy, which owns this frame
    RunLoopOfOneView* runLoop; // the view's, or none when the host offers no run loop
};

/** One of the framework's views, with the frame it is given replaced by a FrameOfOneView. */
class GuardedView final : public IPlugView
{
public:
    explicit GuardedView (IPlugView* frameworkView) noexcept : inner (frameworkView) {}

    ~GuardedView()
    {
        inner->release();
        if (frame != nullptr)
            frame->release();
        delete runLoop;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        if (handsOutItself (iid, { FUnknown_iid, IPlugView_iid }, static_cast<IPlugView*> (this), object))
            return kResultOk;
        return inner->queryInterface (iid, object); // content scale support and the like
    }
    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return references.drop (this); }

    tresult PLUGIN_API isPlatformTypeSupported (FIDString type) override { return inner->isPlatformTypeSupported (type); }
    tresult PLUGIN_API attached (void* parent, FIDString type) override { return inner->attached (parent, type); }
    tresult PLUGIN_API removed() override { return inner->removed(); }
    tresult PLUGIN_API onWheel (float distance) override { return inner->onWheel (distance); }
    tresult PLUGIN_API onKeyDown (char16 key, int16 keyCode, int16 modifiers) override { return inner->onKeyDown (key, keyCode, modifiers); }
    tresult PLUGIN_API onKeyUp (char16 key, int16 keyCode, int16 modifiers) override { return inner->onKeyUp (key, keyCode, modifiers); }
    tresult PLUGIN_API getSize (ViewRect* size) override { return inner->getSize (size); }
    tresult PLUGIN_API onSize (ViewRect* newSize) override { return inner->onSize (newSize); }
    tresult PLUGIN_API onFocus (TBool state) override { return inner->onFocus (state); }
    tresult PLUGIN_API canResize() override { return inner->canResize(); }
    tresult PLUGIN_API checkSizeConstraint (ViewRect* rect) override { return inner->checkSizeConstraint (rect); }

    tresult PLUGIN_API setFrame (IPlugFrame* hostFrame) override
    {
        // The framework's view keeps using the old frame until this call returns, so the old
        // proxy goes only afterwards.
        if (hostFrame != nullptr && runLoop == nullptr)
        {
            void* loop = nullptr;
            if (hostFrame->queryInterface (Linux::IRunLoop_iid, &loop) == kResultOk && loop != nullptr)
                runLoop = new RunLoopOfOneView (static_cast<Linux::IRunLoop*> (loop));
        }
        auto* old = frame;
        frame = hostFrame != nullptr ? new FrameOfOneView (hostFrame, this, runLoop) : nullptr;
        const auto result = inner->setFrame (frame);
        if (old != nullptr)
            old->release();
        return result;
    }

private:
    ReferenceCount<GuardedView> references;
    IPlugView* inner;
    FrameOfOneView* frame = nullptr;
    RunLoopOfOneView* runLoop = nullptr;
};

/** The framework's edit controller, whose views come behind GuardedView. */
class ViewGuardingController final : public Vst::IEditController
{
public:
    explicit ViewGuardingController (Vst::IEditController* frameworkController) noexcept : inner (frameworkController) {}
    ~ViewGuardingController() { inner->release(); }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        if (handsOutItself (iid, { FUnknown_iid, IPluginBase_iid, Vst::IEditController_iid }, static_cast<Vst::IEditController*> (this), object))
            return kResultOk;
        return inner->queryInterface (iid, object);
    }
    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return references.drop (this); }

    tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }
    tresult PLUGIN_API terminate() override { return inner->terminate(); }

    tresult PLUGIN_API setComponentState (IBStream* state) override { return inner->setComponentState (state); }
    tresult PLUGIN_API setState (IBStream* state) override { return inner->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }
    int32 PLUGIN_API getParameterCount() override { return inner->getParameterCount(); }
    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override { return inner->getParameterInfo (index, info); }
    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override
    {
        return inner->getParamStringByValue (id, value, text);
    }
    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override
    {
        return inner->getParamValueByString (id, text, value);
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value) override { return inner->normalizedParamToPlain (id, value); }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value) override { return inner->plainParamToNormalized (id, value); }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return inner->getParamNormalized (id); }
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override { return inner->setParamNormalized (id, value); }
    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override { return inner->setComponentHandler (handler); }

    IPlugView* PLUGIN_API createView (FIDString name) override
    {
        auto* view = inner->createView (name);
        return view != nullptr ? new GuardedView (view) : nullptr;
    }

private:
    ReferenceCount<ViewGuardingController> references;
    Vst::IEditController* inner;
};
} // namespace

Vst::IEditController* makeViewGuardingController (Vst::IEditController* controller)
{
    return new ViewGuardingController (controller);
}

} // namespace tavrel::vst3
