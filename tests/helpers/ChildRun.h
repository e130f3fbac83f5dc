#pragma once

// Another program run to its end, its output (stdout and stderr together) and exit code kept.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>

namespace tavrel::test
{

struct ChildRun
{
    int exitCode = -1; // -1 when it could not start or did not end in time
    juce::String output;
};

/** Runs the command with these variables added to this process's environment (the child
    inherits them; they are taken back once it has started). */
inline ChildRun runChild (const juce::StringArray& command, const std::map<juce::String, juce::String>& environment = {},
                          int timeoutMs = 30000)
{
    for (const auto& [name, value] : environment)
        ::setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
    juce::ChildProcess process;
    const bool started = process.start (command);
    for (const auto& entry : environment)
        ::unsetenv (entry.first.toRawUTF8());

    ChildRun r;
    if (! started)
    {
        r.output = "cannot start " + command[0];
        return r;
    }
    r.output = process.readAllProcessOutput();
    r.exitCode = process.waitForProcessToFinish (timeoutMs) ? (int) process.getExitCode() : -1;
    return r;
}

} // namespace tavrel::test
