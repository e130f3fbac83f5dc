#pragma once

// Every fuzz target writes its own seed corpus on request, so the seeds always match the formats
// of the code under test instead of going stale in the repository.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace tavrel::fuzz
{
/** Called from LLVMFuzzerInitialize: when the command line holds `--write-seeds DIR`, writes the
    seeds into DIR (relative to the working directory) with `write (folder)`, says so and ends the
    process, with status 1 if `write` returned false. libFuzzer leaves flags it does not know alone,
    so anything else on the command line is libFuzzer's. */
template <typename WriteSeeds>
void writeSeedsIfAsked (int argc, char** argv, WriteSeeds&& write)
{
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp (argv[i], "--write-seeds") != 0)
            continue;
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        bool ok = folder.createDirectory().wasOk();
        if constexpr (std::is_same_v<decltype (write (folder)), bool>)
            ok = ok && write (folder);
        else if (ok)
            write (folder);
        std::fprintf (ok ? stdout : stderr, "%s seeds in %s\n", ok ? "Wrote" : "Could not write", folder.getFullPathName().toRawUTF8());
        std::exit (ok ? 0 : 1);
    }
}
} // namespace tavrel::fuzz
