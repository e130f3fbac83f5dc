#pragma once

// Another program run to its end, its output (stdout and stderr together) and exit code kept.

#include "helpers/Environment.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

namespace tavrel::test
{

struct ChildRun
{
    int exitCode = -1; // -1 when it could not start or did not end in time
    juce::String output;
};

/** Runs the command with these variables added to this process's environment (the child
    inherits them; they are put back as they were once it has started). */
inline ChildRun runChild (const juce::StringArray& command, const std::map<juce::String, juce::String>& environment = {},
                          int timeoutMs = 30000)
{
    juce::ChildProcess process;
    bool started = false;
    {
        std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables;
        for (const auto& [name, value] : environment)
            variables.push_back (std::make_unique<ScopedEnvironmentVariable> (name, value));
        started = process.start (command);
    }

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
