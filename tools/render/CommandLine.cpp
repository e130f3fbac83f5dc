/*
 * Turns the argument list into an Options value in one left-to-right pass, then checks that the
 * options make sense together. Each turn of the loop splits off an inline value, finds the branch
 * for the name, and fetches a value through small closures that share the loop index. The first
 * problem ends the parse with a Failure holding the exit code and message; an empty result means
 * success. UTF-8 validity has to be checked before the pass, because every later step builds
 * framework strings from the raw bytes.
 */
#include "render/CommandLine.h"

#include "render/StackFile.h"
#include "untrusted/NumericText.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tavrel::render
{

// Fields of o are filled as the arguments are met, so after a failure o may hold the options that
// came before the bad one. Callers should look at the returned Failure first.
std::optional<Failure> parseOptions (int argc, const char* const argv[], Options& o)
{
    // Arguments are bytes (file names on Linux need not be text), but the framework's strings
    // assume valid UTF-8 and read past the end of a broken sequence.
    for (int i = 1; i < argc; ++i)
        if (! juce::CharPointer_UTF8::isValidString (argv[i], (int) std::min (std::strlen (argv[i]), (size_t) std::numeric_limits<int>::max())))
            return Failure { exitUsage, "argument " + juce::String (i) + " is not valid UTF-8 text" };

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 1; i < argc; ++i)
    {
        juce::String arg = juce::String::fromUTF8 (argv[i]);
        std::optional<juce::String> inlineValue;
        // Only the first '=' separates name and value, so "--out=a=b" gives "--out" and "a=b".
        // Without the leading "--" an argument is left whole.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
        }

        // Advances i when the value is a separate argument, so a branch must call this once only
        // and keep the result. The next argument is taken whatever it looks like: in "--out
        // --delta" the folder is named "--delta".
        const auto value = [&]() -> std::optional<juce::String>
        {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < argc)
                return juce::String::fromUTF8 (argv[++i]);
            return std::nullopt;
        };
        const auto needsValue = [&] (const juce::String& what)
        {
            return Failure { exitUsage, arg + " needs " + what + " (see --help)" };
        };
        // For options without a value: "--delta=on" is refused instead of having its "on" silently
        // dropped.
        const auto flag = [&]() -> std::optional<Failure>
        {
            if (inlineValue)
                return Failure { exitUsage, arg + " takes no value" };
            return std::nullopt;
        };

        if (arg == "--help" || arg == "-h")
        {
            o.help = true;
        }
        else if (arg == "--version")
        {
            if (auto f = flag())
                return f;
            o.version = true;
        }
        else if (arg == "--layer")
        {
            const auto v = value();
            if (! v)
                return needsValue ("a file");
            o.layers.push_back (*v);
        }
        else if (arg == "--stack" || arg == "--demo" || arg == "--out" || arg == "--plugin" || arg == "--save-stack")
        {
            const auto v = value();
            // An empty value, as in "--out=", is refused as well, since it would otherwise resolve
            // to the current folder itself.
            if (! v || v->isEmpty())
                return needsValue (arg == "--stack" || arg == "--save-stack" ? "a file" : "a folder");
            const auto file = cwd.getChildFile (*v);
            // A reference to the chosen optional, so the check for a repeated option and the
            // assignment serve all five. The other valued options have no such check: a repeated
            // --group or --block replaces the earlier one, and --layer adds to the list.
            auto& target = arg == "--stack" ? o.stackFile
                         : arg == "--demo"  ? o.demoFolder
                         : arg == "--out"   ? o.outFolder
                         : arg == "--plugin" ? o.plugin
                                             : o.saveStack;
            if (target)
                return Failure { exitUsage, arg + " is given twice" };
            target = file;
        }
        else if (arg == "--group")
        {
            const auto v = value();
            if (! v)
                return needsValue ("a group, A to H");
            // Zero is the result for text that names no group, so it never reaches o.group.
            const int g = parseGroup (juce::var (*v));
            if (g == 0)
                return Failure { exitUsage, "bad group \"" + *v + "\": A to H" };
            o.group = g;
        }
        else if (arg == "--block")
        {
            const auto v = value();
            if (! v)
                return needsValue ("a block size");
            const auto size = wholeNumberValue (*v);
            // The range is tested on the parsed value before it is narrowed to int below.
            if (! size || *size < minimumBlockSize || *size > maximumBlockSize)
                return Failure { exitUsage, "bad block size \"" + *v + "\": a whole number from "
                                                + juce::String (minimumBlockSize) + " to " + juce::String (maximumBlockSize) };
            o.blockSize = (int) *size;
        }
        else if (arg == "--snapshot-at")
        {
            const auto v = value();
            if (! v)
                return needsValue ("a time in seconds");
            const auto seconds = numericValue (*v);
            if (! seconds || *seconds < 0.0)
                return Failure { exitUsage, "bad time \"" + *v + "\" for --snapshot-at: seconds from the start, e.g. 1.5" };
            o.snapshotAt = *seconds;
            o.writeSnapshots = true;
        }
        else if (arg == "--snapshot-scale")
        {
            const auto v = value();
            if (! v)
                return needsValue ("a scale in percent");
            // Both "200" and "200%" give 200; the message below still quotes the text as it was
            // typed.
            const auto percent = wholeNumberValue (v->trimCharactersAtEnd ("%"));
            if (! percent || *percent < 100 || *percent > 300)
                return Failure { exitUsage, "bad scale \"" + *v + "\" for --snapshot-scale: a whole percentage from 100 to 300, e.g. 200" };
            o.snapshotScalePercent = (int) *percent;
            o.writeSnapshots = true;
        }
        else if (arg == "--delta" || arg == "--demo-only" || arg == "--snapshots")
        {
            if (auto f = flag())
                return f;
            (arg == "--delta" ? o.writeDelta : arg == "--snapshots" ? o.writeSnapshots : o.demoOnly) = true;
        }
        else
        {
            return Failure { exitUsage, "unknown argument \"" + arg + "\" (see --help)" };
        }
    }

    // Counts kinds of source, not files: three --layer arguments count as 1, and adding --stack
    // makes 2, which is refused below.
    const int sources = (o.layers.empty() ? 0 : 1) + (o.stackFile ? 1 : 0) + (o.demoFolder ? 1 : 0);
    // Must come before the source checks, or "--help" alone would fail with "nothing to render". A
    // malformed argument anywhere on the line has already been reported by then.
    if (o.help || o.version)
        return std::nullopt;
    if (sources == 0)
        return Failure { exitUsage, "nothing to render: give --layer files, a --stack file or --demo DIR (see --help)" };
    if (sources > 1)
        return Failure { exitUsage, "give either --layer files, a --stack file or --demo DIR, not more than one of them" };
    if (o.demoOnly && ! o.demoFolder)
        return Failure { exitUsage, "--demo-only goes with --demo DIR" };
    return std::nullopt;
}

} // namespace tavrel::render
