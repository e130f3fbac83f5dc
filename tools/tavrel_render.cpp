// Renders a stack of layers through Tavrel, as a DAW would play them with one Tavrel on each
// layer, all in one group: one hosted instance per layer in this process, the transport running,
// the layers processed block by block in lock step. Writes each processed layer, a report of the
// roles and cuts the group worked out, and pictures of them.
//
// Run with --help for the usage; the tool itself is render/RenderTool.

#include "platform/ProgramArguments.h"
#include "render/RenderTool.h"

#include <csignal>

#if JUCE_WINDOWS
 #define NOMINMAX
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#endif

namespace
{
    // Ctrl-C, a hang-up or a kill request during a render or while the outputs are written only
    // raises a flag: the render stops at the next block and outputs not yet in place are
    // removed, so an interrupted run leaves no temporary behind either.
   #if JUCE_WINDOWS
    // The console calls this on a thread of its own; Ctrl-C, Ctrl-Break and closing the console.
    BOOL WINAPI requestInterrupt (DWORD)
    {
        tavrel::render::renderInterruptRequested = 1;
        return TRUE;
    }

    void catchInterrupts() { SetConsoleCtrlHandler (requestInterrupt, TRUE); }
   #else
    void requestInterrupt (int) { tavrel::render::renderInterruptRequested = 1; }

    void catchInterrupts()
    {
        struct sigaction action {};
        action.sa_handler = requestInterrupt;
        sigemptyset (&action.sa_mask);
        for (const int s : { SIGINT, SIGTERM, SIGHUP })
            ::sigaction (s, &action, nullptr);
    }
   #endif
} // namespace

int main (int argc, char* argv[])
{
    // Hosting, the plug-in's preset loader and the pictures' fonts need the framework's message
    // thread; this thread is it.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    catchInterrupts();
    const quillmerefx::platform::ProgramArguments arguments (argc, argv);
    return tavrel::render::runRenderTool (arguments.count(), arguments.values());
}
