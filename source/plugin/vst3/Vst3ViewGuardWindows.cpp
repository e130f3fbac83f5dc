// On Windows a window gets its mouse and keyboard from the system's own message queue, not from a
// run loop the host hands the framework's client, so closing one window cannot deafen another:
// the controller is handed out as the framework made it.

#include "plugin/vst3/Vst3Proxies.h"

namespace tavrel::vst3
{

Steinberg::Vst::IEditController* makeViewGuardingController (Steinberg::Vst::IEditController* controller)
{
    return controller;
}

} // namespace tavrel::vst3
