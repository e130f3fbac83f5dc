#pragma once

// The command line of tavrel-render, read into its options. Kept apart from the program so tests
// and the fuzzer read arguments exactly as the tool does.

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tavrel::render
{

// Exit codes, so scripts can tell a mistake in the call from a failure of the render.
enum ExitCode
{
    exitOk = 0,
    exitRenderFailed = 1, // the plug-in misbehaved, or an output could not be written
    exitUsage = 2,        // bad command line, setting, stack file, program name or preset
    exitInput = 3,        // an input file is missing, unreadable, unsupported, or at another rate
    exitPlugin = 4,       // the plug-in bundle could not be found or loaded
    exitInterrupted = 130 // as a shell reports a program stopped by Ctrl-C
};

struct Failure
{
    ExitCode code;
    juce::String message;
};

struct Options
{
    std::vector<juce::String> layers;
    std::optional<juce::File> stackFile, demoFolder, outFolder, plugin, saveStack;
    std::optional<int> group, blockSize;
    std::optional<double> snapshotAt;   // seconds into the stack; implies writeSnapshots
    int snapshotScalePercent = 100;     // the display scale the windows are drawn at; implies writeSnapshots
    bool demoOnly = false, writeDelta = false, writeSnapshots = false, help = false, version = false;
};

/** Reads the arguments (argv[0] is the program and is skipped); relative paths are taken from the
    current folder. A failure says why in one message, with the exit code it calls for. */
std::optional<Failure> parseOptions (int argc, const char* const argv[], Options& o);

} // namespace tavrel::render
