// Feeds arbitrary bytes to the support reminder's shared state file, as another instance, a
// crash or a person with an editor could leave it, and checks the reader's promises:
// - the reader takes exactly the bytes of a valid state (five decimal lines, the rules between
//   them) and refuses everything else, without crashing;
// - an invalid file is never rewritten, whatever the panel is asked to do;
// - a valid one is only ever replaced by another valid one.
//
// The first 9 bytes of an input are the clock (8 bytes, little-endian) and the choices (what the
// panel does: show, then answer "Not now" or "Don't show again"); the rest is the file.
//
//   tavrel_support_state_fuzzer --write-seeds DIR    writes the seed corpus and exits
//   tavrel_support_state_fuzzer [libFuzzer flags] CORPUS...

#include "SeedWriting.h"
#include "support/SupportStore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace quillmerefx::support;

namespace
{
    [[noreturn]] void fail (const char* what, const std::string& file)
    {
        std::fprintf (stderr, "\n==== support state fuzzer: %s\nfile: %s\n", what, juce::String::fromUTF8 (file.data(), (int) file.size()).quoted().toRawUTF8());
        std::abort();
    }

    juce::File scratch()
    {
        static const juce::File folder = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavrel-support-fuzz-" + juce::String ((int) ::getpid()));
            f.createDirectory();
            return f;
        }();
        return folder;
    }

    // As a std::string: the framework's block compares two empty blocks through memcmp of null.
    std::string contents (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block.getSize() == 0 ? std::string() : std::string ((const char*) block.getData(), block.getSize());
    }

    void writeSeeds (const juce::File& folder)
    {
        folder.createDirectory();
        const auto seed = [&] (const char* name, int64_t now, uint8_t choices, const juce::String& file)
        {
            juce::MemoryOutputStream out;
            out.writeInt64 (now);
            out.writeByte ((char) choices);
            out << file;
            folder.getChildFile (name).replaceWithData (out.getData(), out.getDataSize());
        };
        seed ("due", 2000000000000, 1, "1\n1000\n1500\n1500\n0\n");
        seed ("waiting", 1200, 2, "1\n1000\n900000000000\n1100\n0\n");
        seed ("stopped", 5000, 3, "1\n1000\n2000\n3000\n1\n");
        seed ("crlf", 5000, 1, "1\r\n1000\n2000\n3000\n0\n");
        seed ("plus", 5000, 1, "1\n+1000\n2000\n3000\n0\n");
        seed ("empty", 5000, 1, "");
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    tavrel::fuzz::writeSeedsIfAsked (*argc, *argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    int64_t now = 0;
    std::memcpy (&now, data, 8);
    const uint8_t choices = data[8];
    const char* bytes = reinterpret_cast<const char*> (data + 9);
    const size_t length = size - 9;

    const auto folder = scratch();
    SupportStore store (folder);
    store.stateFile().deleteFile();
    if (length > 0)
        store.stateFile().replaceWithData (bytes, length);
    const auto written = contents (store.stateFile());

    // The reader and the parser agree; a state it takes writes text that reads back as the same state.
    const auto parsed = parseSupportState (bytes, length);
    const auto read = store.readState();
    if (length > 0 && (parsed.has_value() != read.has_value()))
        fail ("the file reader and the parser disagree", written);
    // Leading zeros and "-0" are valid, so the round trip is of the values, not of the bytes.
    if (parsed)
    {
        const auto text = formatSupportState (*parsed).toStdString();
        const auto again = parseSupportState (text.data(), text.size());
        if (! again || again->firstSeenMs != parsed->firstSeenMs || again->nextShowMs != parsed->nextShowMs
            || again->lastSeenMs != parsed->lastSeenMs || again->dontShowAgain != parsed->dontShowAgain)
            fail ("a state taken does not read back from its own text", written);
    }

    const bool shown = (choices & 1) != 0 && store.tryAcquireShow (now);
    if (shown && (choices & 2) != 0)
        store.recordAnswer (now, (choices & 4) != 0);
    store.releaseVisibleLock();

    const auto after = contents (store.stateFile());
    if (length > 0 && ! parsed && after != written)
        fail ("an invalid state file was rewritten", written);
    if (after != written && ! after.empty() && ! parseSupportState (after.data(), after.size()))
        fail ("the file was replaced by an invalid state", written);
    return 0;
}
