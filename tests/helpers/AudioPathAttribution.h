#pragma once

// Whose code did what the audio thread must never do, when the code is a hosted plug-in module.

#include "helpers/RealtimeGuard.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tavrel::test
{
/** The audio thread's call sites sorted by owner: the host's (the test executable and the
    libraries it loaded, the framework's hosting among them), the framework's plug-in client
    inside the module, or ours. Each format's client in JUCE 7.0.5 does such things itself on
    calls that reach the module (its callback lock, a channel map copied per block, a
    parameter's listener list); they are counted apart, by function name. Everything else in the
    module is ours, and there must be nothing. Under a sanitizer the allocator's hooks do not
    know their caller, so allocations and frees are attributed in the plain build only. */
struct AudioPathAttribution
{
    juce::StringArray ours; // one line per call site of ours, with its count
    long inModule = 0;      // calls made from inside the module, the framework client's included: a
                            // test whose module always locks can tell that the module was found
    juce::String report;    // every owner's counts, one line each, each line starting with `tag`
};

/** `frameworkClient` names the functions (as prefixes of their demangled names) of the
    framework's client that may allocate, free or lock; a sleep is never theirs to make. Reads
    the module's symbols with addr2line. Call it with no guard armed. */
AudioPathAttribution attributeAudioPath (const std::vector<CallSite>& sites, const juce::File& moduleBinary,
                                         const juce::StringArray& frameworkClient, const juce::String& tag);
} // namespace tavrel::test
