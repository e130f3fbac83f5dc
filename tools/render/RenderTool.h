#pragma once

// The whole of tavrel-render except its process: the command line, the stack, the checks, the
// render and the outputs. Kept apart from main() so tests and the fuzzer run the tool exactly as
// a user does, in process, with the render itself replaceable.

#include "render/Renderer.h"

#include <csignal>
#include <functional>
#include <ostream>

namespace tavrel::render
{

/** What the tool reaches outside itself; each default is what the program uses. */
struct RenderToolHooks
{
    /** Where the one line of a failure goes (default: standard error, prefixed "tavrel-render: "). */
    std::function<void (const juce::String& line)> errorLine;

    /** Where the report and the list of outputs go (default: standard output). */
    std::ostream* out = nullptr;

    /** The render (default: renderStack, through the real bundle). */
    std::function<bool (const RenderInput&, const juce::File& bundle, RenderResult&, juce::String& error, RenderFailure&,
                        const std::function<bool (double)>& progress)> render;

    /** The bundle used without --plugin (default: the installed one, else the one built with
        the tool). */
    std::function<juce::File()> defaultBundle;
};

/** Set from a signal handler: the render stops at the next block and nothing is written. */
extern volatile std::sig_atomic_t renderInterruptRequested;

/** Runs the tool on its arguments (argv[0] is the program) and returns its exit code. Message
    thread: a ScopedJuceInitialiser_GUI must exist. */
int runRenderTool (int argc, const char* const argv[], const RenderToolHooks& hooks = {});

} // namespace tavrel::render
