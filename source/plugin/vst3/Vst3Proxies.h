#pragma once

// The module's VST3 objects are the framework's, each behind a thin proxy that mends one fault
// of the framework's client (see Vst3Entry.cpp). Each function takes over one reference to each
// object it is given and returns an object with one reference for the caller.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace tavrel::vst3
{

inline bool sameId (const void* a, const void* b) noexcept
{
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}

/** A proxy's count of references; the last release deletes the proxy. Any thread, as hosts may
    take and drop references wherever they like. */
template <typename Proxy>
class ReferenceCount
{
public:
    Steinberg::uint32 add() noexcept { return ++count; }

    Steinberg::uint32 drop (Proxy* proxy) noexcept
    {
        const auto left = --count;
        if (left == 0)
            delete proxy;
        return left;
    }

private:
    std::atomic<Steinberg::uint32> count { 1 };
};

/** The part of queryInterface that answers for the proxy itself: when iid is one of ids, hands
    out `self` as that interface, with a reference for the caller. */
template <typename Interface>
bool handsOutItself (const Steinberg::TUID iid, std::initializer_list<const char*> ids, Interface* self, void** object) noexcept
{
    for (const auto* id : ids)
        if (sameId (iid, id))
        {
            self->addRef();
            *object = self;
            return true;
        }
    return false;
}

/** The audio component, never handed more samples per call than it was set up for. */
Steinberg::Vst::IComponent* makeBlockSplittingComponent (Steinberg::Vst::IComponent* component,
                                                         Steinberg::Vst::IAudioProcessor* processor);

/** The edit controller, whose views each show the framework a run loop of their own. */
Steinberg::Vst::IEditController* makeViewGuardingController (Steinberg::Vst::IEditController* controller);

} // namespace tavrel::vst3
