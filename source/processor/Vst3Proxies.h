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

#include <cstring>

namespace tavrel::vst3
{

inline bool sameId (const void* a, const void* b) noexcept
{
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}

/** The audio component, never handed more samples per call than it was set up for. */
Steinberg::Vst::IComponent* makeBlockSplittingComponent (Steinberg::Vst::IComponent* component,
                                                         Steinberg::Vst::IAudioProcessor* processor);

/** The edit controller, whose views each show the framework a run loop of their own. */
Steinberg::Vst::IEditController* makeViewGuardingController (Steinberg::Vst::IEditController* controller);

} // namespace tavrel::vst3
