// What tavrel-render reads from its user: the JSON of a stack file and the command line. Both are
// read with our own readers, so numbers from outside are exact and never undefined behaviour, and
// a hostile file cannot make the reader misbehave. These tests also run in the sanitizer build of
// the fuzzer.

#include "render/CommandLine.h"
#include "untrusted/JsonReader.h"
#include "render/Report.h"
#include "render/StackFile.h"
#include "helpers/OutsideNumberTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace tavrel::render;
using namespace tavrel::test;

namespace
{
    // Each instance owns one folder of its own, and the destructor removes it with everything the
    // test wrote there, even when a failed ASSERT returns early. Copying one would make two owners
    // that delete the same folder.
    struct ScratchFolder
    {
        // createTempFile only picks an unused name and makes nothing on disk, so the folder has to
        // be created here. The member below is initialised before this body runs, so the name is
        // already set.
        ScratchFolder() { folder.createDirectory(); }
        ~ScratchFolder() { folder.deleteRecursively(); }
        juce::File folder = juce::File::createTempFile ("tavrel-stack-input");
    };

    // Returns what parseOptions returns: an empty optional when the arguments are accepted,
    // otherwise the failure with its exit code and message. The vector is taken by value because
    // the program name is added to it.
    std::optional<Failure> parseArguments (std::vector<std::string> arguments, Options& options)
    {
        // This has to come before the pointers are collected. Inserting moves the strings, and
        // pointers taken earlier with c_str() would then dangle.
        arguments.insert (arguments.begin(), "tavrel-render");
        std::vector<const char*> argv;
        for (const auto& a : arguments)
            argv.push_back (a.c_str());
        // The array has no closing null pointer as the one given to main does, so the count is its
        // only bound. The pointers die with this call.
        return parseOptions ((int) argv.size(), argv.data(), options);
    }

    // Stricter than == for zeros, since 0.0 and -0.0 differ here, and it lets a NaN equal itself
    // when the bits agree.
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
} // namespace

//==============================================================================
TEST (JsonReader, ReadsEveryKindOfValue)
{
    juce::var v;
    ASSERT_TRUE (readJson (R"( { "a": [1, -2, 3000000000, 1.5e3, "x\u00e9\ud83c\udfb5\n", true, false, null, {}, []] } )", v).wasOk());
    const auto* list = v["a"].getArray();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 10);
    EXPECT_TRUE ((*list)[0].isInt());
    EXPECT_EQ ((int) (*list)[1], -2);
    // 3000000000 is above the int limit of 2147483647, so it is widened to 64 bits and not rounded
    // through a double.
    EXPECT_TRUE ((*list)[2].isInt64());
    EXPECT_EQ ((juce::int64) (*list)[2], 3000000000LL);
    // An exponent or a fraction makes a number a double even when its value is whole, as 1.5e3 is.
    EXPECT_TRUE ((*list)[3].isDouble());
    EXPECT_EQ ((double) (*list)[3], 1500.0);
    EXPECT_EQ ((*list)[4].toString(), juce::String (juce::CharPointer_UTF8 ("x\xc3\xa9\xf0\x9f\x8e\xb5\n")));
    EXPECT_TRUE ((*list)[5].isBool() && (bool) (*list)[5]);
    EXPECT_TRUE ((*list)[6].isBool() && ! (bool) (*list)[6]);
    EXPECT_TRUE ((*list)[7].isVoid());
    EXPECT_NE ((*list)[8].getDynamicObject(), nullptr);
    EXPECT_TRUE ((*list)[9].isArray());

    // A key given twice keeps its last value.
    ASSERT_TRUE (readJson (R"({"k": 1, "k": 2})", v).wasOk());
    EXPECT_EQ ((int) v["k"], 2);
}

TEST (JsonReader, RefusesWhatIsNotJsonAndSaysWhere)
{
    const char* const bad[] = {
        "",           "{",           "{\"a\" 1}",     "{\"a\": 1,}",  "[1 2]",        "[01]",        "[1.]",
        "[.5]",       "[+1]",        "[1e]",          "[-]",          "[0x10]",       "[NaN]",       "[Infinity]",
        "\"a\" x",    "['a']",       "[\"\\x\"]",     "[\"\\ud800\"]", "[\"\\udc00\"]", "[\"\\u00\"]", "[\"\\u0000\"]",
        "[\"a\tb\"]", "{\"\": 1}",   "[tru]",         "{1: 2}",       "[\"open]",
    };
    for (const char* text : bad)
    {
        SCOPED_TRACE (text);
        // Starting from a known text shows that a failed read leaves its output alone, even when
        // the error comes after some values were already read.
        juce::var v ("untouched");
        const auto result = readJson (text, v);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("line 1, column ")) << result.getErrorMessage();
        EXPECT_EQ (v.toString(), "untouched");
    }

    juce::var v;
    const auto result = readJson ("{\n  \"a\": 1,\n  \"b\": ?\n}", v);
    // Lines and columns count from 1. On the third line two spaces, the key in quotes, the colon
    // and a space fill columns 1 to 7, so the question mark is at column 8.
    EXPECT_TRUE (result.getErrorMessage().endsWith ("line 3, column 8")) << result.getErrorMessage();
}

TEST (JsonReader, NestingIsLimitedInsteadOfExhaustingTheStack)
{
    juce::var v;
    // 64 levels is the deepest nesting accepted. The next text is just as well formed with 65, so
    // depth is the only reason to refuse it.
    EXPECT_TRUE (readJson (std::string (64, '[') + std::string (64, ']'), v).wasOk());
    EXPECT_TRUE (readJson (std::string (65, '[') + std::string (65, ']'), v).getErrorMessage().startsWith ("nested too deeply"));
    // Far deeper than any stack would take by recursion.
    EXPECT_TRUE (readJson (std::string (1000000, '['), v).failed());
    // Objects nest through their values, so they need the limit as much as arrays do. The text is
    // never closed and would fail anyway; what counts is that the call returns.
    EXPECT_TRUE (readJson (juce::String::repeatedString ("{\"a\":", 100000), v).failed());
}

TEST (JsonReader, NumbersAreReadExactlyAndBeyondADoubleAsInfinityOrZero)
{
    for (const auto& c : outsideNumberTexts())
    {
        SCOPED_TRACE (c.name);
        juce::var v;
        ASSERT_TRUE (readJson ("[" + c.text + "]", v).wasOk());
        const auto n = v[0];
        // The type follows the size: 2147483647 is still an int, 2147483648 becomes an int64. A
        // case without a whole value is compared as a double below.
        if (c.whole && *c.whole >= INT32_MIN && *c.whole <= INT32_MAX)
        {
            EXPECT_TRUE (n.isInt());
            EXPECT_EQ ((int) n, *c.whole);
        }
        else if (c.whole)
        {
            EXPECT_TRUE (n.isInt64());
            EXPECT_EQ ((juce::int64) n, *c.whole);
        }
        else
        {
            EXPECT_TRUE (n.isDouble());
            // Compared bit by bit, so a lost minus sign on zero or an error in the last place is
            // noticed.
            EXPECT_TRUE (sameBits ((double) n, c.decimal)) << (double) n;
        }
    }
}

TEST (StackInput, NumbersFromOutsideAreRefusedOrTakenAsTheirExactValue)
{
    ScratchFolder scratch;
    const auto stackFile = scratch.folder.getChildFile ("stack.json");

    for (const auto& c : outsideNumberTexts())
    {
        SCOPED_TRACE (c.name);
        // The range for a plain number, without a percent sign. The command line check at the end
        // of the loop uses it; the stack file works out its own range for each spelling.
        const bool isAmount = std::isfinite (c.decimal) && c.decimal >= 0.0 && c.decimal <= 1.0;
        const bool isBlockSize = c.whole && *c.whole >= minimumBlockSize && *c.whole <= maximumBlockSize;

        // Stack file: as a JSON number, as a text and as a percentage.
        for (const auto& complement : { c.text, "\"" + c.text + "\"", "\"" + c.text + "%\"" })
        {
            // Cut to 40 characters so that a very long number does not swamp the failure message.
            SCOPED_TRACE (complement.substr (0, 40));
            // a.wav is never created in the scratch folder. Reading a stack does not need its
            // sound files to exist, so the complement alone decides the result.
            ASSERT_TRUE (stackFile.replaceWithText ("{\"layers\": [{\"file\": \"a.wav\", \"complement\": " + complement + "}]}"));
            StackDescription stack;
            juce::String error;
            // The range applies after the division: 50 is refused as a plain number, but "50%" is
            // 0.5 and accepted.
            const double value = complement.find ('%') != std::string::npos ? c.decimal / 100.0 : c.decimal;
            const bool expected = std::isfinite (value) && value >= 0.0 && value <= 1.0;
            EXPECT_EQ (readStackFile (stackFile, stack, error), expected) << error;
            if (expected)
            {
                ASSERT_EQ (stack.layers.size(), 1u);
                // Exact equality is meant. The value is worked out as a double and rounded to
                // float once, at the end.
                EXPECT_EQ (*stack.layers[0].complement, (float) value);
            }
            else
            {
                EXPECT_TRUE (error.contains ("complement")) << error;
            }
        }
        {
            // The layer is valid, so only the block size can cause a refusal.
            ASSERT_TRUE (stackFile.replaceWithText ("{\"blockSize\": " + c.text + ", \"layers\": [{\"file\": \"a.wav\"}]}"));
            StackDescription stack;
            juce::String error;
            EXPECT_EQ (readStackFile (stackFile, stack, error), isBlockSize) << error;
            if (! isBlockSize)
            {
                EXPECT_TRUE (error.contains ("bad blockSize")) << error;
            }
        }

        // Command line.
        {
            Options options;
            const auto failure = parseArguments ({ "--block", c.text, "--layer", "a.wav" }, options);
            EXPECT_EQ (! failure, isBlockSize);
            if (failure)
            {
                EXPECT_EQ (failure->code, exitUsage);
                EXPECT_TRUE (failure->message.startsWith ("bad block size")) << failure->message;
            }
        }
        {
            LayerSettings layer;
            juce::String error;
            // The same limits as in the stack file, but through the name=value form that follows
            // the file name after a colon.
            EXPECT_EQ (parseLayerArgument ("a.wav:complement=" + c.text, scratch.folder, layer, error), isAmount) << error;
        }
    }
}

TEST (StackInput, BlockSizeOnTheCommandLineIsAWholeNumberInRange)
{
    struct Case
    {
        const char* text;
        std::optional<int> size;
    };
    // 16 and 8192 are the ends of the range, 15 and 8193 the first values outside. Spaces around
    // the number, a plus sign and leading zeros are fine here, though JSON refuses the last two.
    // 5e2 would be 500 and in range, but is refused for its spelling.
    const Case cases[] = { { "512", 512 }, { " 16 ", 16 }, { "+8192", 8192 }, { "0016", 16 }, { "8193", std::nullopt },
                           { "15", std::nullopt }, { "-512", std::nullopt }, { "512.0", std::nullopt }, { "5e2", std::nullopt },
                           { "", std::nullopt }, { "512k", std::nullopt } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        Options options;
        const auto failure = parseArguments ({ "--layer", "a.wav", "--block", c.text }, options);
        EXPECT_EQ (! failure, c.size.has_value());
        // After a refusal the option must still be empty, not hold a rejected number.
        EXPECT_EQ (options.blockSize, c.size);
    }
}

TEST (StackInput, ArgumentsThatAreNotUtf8AreRefusedBeforeAnyIsRead)
{
    // Found by the fuzzer: a broken sequence at the end of a file name made the framework's
    // string code read past the argument.
    const std::vector<std::string> broken {
        "in/click.w\xd7\xd7y.wav", // a lead byte followed by another lead byte
        "in/click.w\xd7",          // a lead byte at the very end
        "\x80.wav",                // a continuation byte with no lead
        "\xff"                     // no UTF-8 byte at all
    };
    for (const auto& argument : broken)
    {
        SCOPED_TRACE (argument);
        // The broken text is tried as a layer and as a stack file, so the check cannot belong to
        // one option only.
        for (const auto& arguments : { std::vector<std::string> { "--layer", argument, "--out", "out" },
                                       std::vector<std::string> { "--stack", argument } })
        {
            Options options;
            const auto failure = parseArguments (arguments, options);
            ASSERT_TRUE (failure.has_value());
            EXPECT_EQ (failure->code, exitUsage);
            EXPECT_TRUE (failure->message.contains ("is not valid UTF-8 text")) << failure->message;
            // The message has to stay on one line.
            EXPECT_FALSE (failure->message.containsAnyOf ("\r\n"));
        }
    }

    Options options;
    EXPECT_FALSE (parseArguments ({ "--layer", "in/kl\xc3\xa4ng.wav", "--out", "out" }, options).has_value())
        << "valid UTF-8 is taken as it is";
}

TEST (StackInput, SnapshotTimeIsSecondsFromTheStartAndImpliesTheWindows)
{
    struct Case
    {
        const char* text;
        std::optional<double> seconds;
    };
    // Unlike the block size, a time may have a fraction or an exponent. 1e999 is too large for a
    // double and is refused, as are the words nan and inf.
    const Case cases[] = { { "1.5", 1.5 }, { "0", 0.0 }, { " 2 ", 2.0 }, { "1e1", 10.0 }, { "-0.5", std::nullopt },
                           { "abc", std::nullopt }, { "1.5s", std::nullopt }, { "", std::nullopt }, { "nan", std::nullopt },
                           { "inf", std::nullopt }, { "1e999", std::nullopt } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        Options options;
        const auto failure = parseArguments ({ "--layer", "a.wav", "--snapshot-at", c.text }, options);
        EXPECT_EQ (! failure, c.seconds.has_value()) << (failure ? failure->message : juce::String());
        EXPECT_EQ (options.snapshotAt, c.seconds);
        // Asking for a time turns the windows on by itself, and a refused time leaves them off.
        EXPECT_EQ (options.writeSnapshots, c.seconds.has_value());
        if (failure)
        {
            EXPECT_EQ (failure->code, exitUsage);
        }
    }
}

TEST (StackInput, SnapshotScaleIsAWholePercentageFrom100To300AndImpliesTheWindows)
{
    // The percent sign is optional and may follow a space, but it needs digits before it.
    const std::pair<const char*, std::optional<int>> cases[] = { { "100", 100 }, { "200", 200 }, { "150%", 150 }, { "300", 300 },
                                                                 { "99", std::nullopt }, { "301", std::nullopt }, { "1.5", std::nullopt },
                                                                 { "200 %", 200 }, { "%", std::nullopt }, { "", std::nullopt }, { "x", std::nullopt } };
    for (const auto& [text, percent] : cases)
    {
        SCOPED_TRACE (text);
        Options options;
        const auto failure = parseArguments ({ "--layer", "a.wav", "--snapshot-scale", text }, options);
        EXPECT_EQ (! failure, percent.has_value()) << (failure ? failure->message : juce::String());
        // A refused value leaves the default of 100. The accepted "100" looks the same here, so
        // the checks on failure and writeSnapshots tell the two apart.
        EXPECT_EQ (options.snapshotScalePercent, percent.value_or (100));
        EXPECT_EQ (options.writeSnapshots, percent.has_value());
        if (failure)
        {
            EXPECT_EQ (failure->code, exitUsage);
        }
    }
}

TEST (StackInput, VersionNeedsNothingToRenderAndTakesNoValue)
{
    Options options;
    EXPECT_FALSE (parseArguments ({ "--version" }, options).has_value());
    EXPECT_TRUE (options.version);

    // A fresh object, so the version flag set above cannot affect this case.
    Options withValue;
    const auto failure = parseArguments ({ "--version=2" }, withValue);
    ASSERT_TRUE (failure.has_value());
    EXPECT_EQ (failure->code, exitUsage);
}

TEST (RenderMoment, WindowsAreDrawnWhereTheMostLayersHadARoleThenWhereTheRolesWereMostDistinct)
{
    using tavrel::render::LayerFrame;
    // One layer's analysis in one block: its dominant role ('A', 'B', 'T', or '-' for none) and
    // its confidence.
    struct Analysis
    {
        char role;
        float confidence;
    };
    // The named role gets a share of 0.8 and the others 0.1, so which one dominates is never
    // close. For '-' all three are 0.1 and the frame is marked as having no analysis.
    const auto frame = [] (Analysis a)
    {
        LayerFrame f;
        f.hasAnalysis = a.role != '-';
        f.attackShare = a.role == 'A' ? 0.8f : 0.1f;
        f.bodyShare = a.role == 'B' ? 0.8f : 0.1f;
        f.tailShare = a.role == 'T' ? 0.8f : 0.1f;
        f.confidence = a.confidence;
        return f;
    };
    struct Case
    {
        const char* what;
        std::vector<std::vector<Analysis>> blocks; // per block, per layer
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The order of rules shows in the onset case: all blocks have three layers with a role, and
    // block 1 wins with three different roles although its confidences total 1.0 against 1.8 in
    // block 2. In the last case NaN and -5 count as nothing, leaving totals of 0.5, 0.6 and 0.55,
    // so block 1 wins.
    const Case cases[] {
        { "no blocks", {}, -1 },
        { "no role anywhere: the first block", { { { '-', 0 }, { '-', 0 } }, { { '-', 0 }, { '-', 0 } } }, 0 },
        { "more layers with a role win over distinct roles",
          { { { 'A', 1 }, { 'B', 1 }, { '-', 0 } }, { { 'A', 0.1f }, { 'A', 0.1f }, { 'A', 0.1f } } }, 1 },
        { "the onset, where every layer reads Attack, loses to the roles sorted out",
          { { { 'A', 0.2f }, { 'A', 0.2f }, { 'A', 0.2f } }, { { 'A', 0.5f }, { 'B', 0.4f }, { 'T', 0.1f } },
            { { 'A', 0.6f }, { 'B', 0.6f }, { 'B', 0.6f } } }, 1 },
        { "among equally distinct roles, the surest analyses",
          { { { 'A', 0.3f }, { 'B', 0.3f } }, { { 'A', 0.9f }, { 'B', 0.8f } }, { { 'B', 0.5f }, { 'A', 0.5f } } }, 1 },
        { "the earliest of equals", { { { 'A', 0.5f }, { 'T', 0.5f } }, { { 'A', 0.5f }, { 'T', 0.5f } } }, 0 },
        { "broken published confidences count as none",
          { { { 'A', nan }, { 'B', 0.5f } }, { { 'A', 0.3f }, { 'B', 0.3f } }, { { 'A', -5 }, { 'B', 0.55f } } }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tavrel::render::RenderResult result;
        // The first block sets the number of layers, so all blocks of a case need the same length.
        // With no blocks there are still two layers, only without frames.
        result.layers.resize (c.blocks.empty() ? 2 : c.blocks.front().size());
        // The table is written block by block, but the result keeps frames per layer, so this
        // turns it round. Blocks go in order, which makes a frame's index its block number.
        for (const auto& block : c.blocks)
            for (size_t l = 0; l < block.size(); ++l)
                result.layers[l].frames.push_back (frame (block[l]));
        EXPECT_EQ (tavrel::render::busiestBlock (result), c.expected);
    }
}

TEST (StackInput, AStackSavedOnOneSystemFindsItsFilesOnTheOther)
{
    // Saved, a stack's files are written relative to it with forward slashes, which both systems
    // read; a relative path written with backslashes, as on Windows, is read on Linux too.
    ScratchFolder scratch;
    const auto stackFolder = scratch.folder.getChildFile ("stacks");
    const auto sample = scratch.folder.getChildFile ("samples").getChildFile ("kick.wav");
    // create() also makes the missing samples folder. It lies beside the stacks folder, so the
    // relative path has to climb with "..".
    ASSERT_TRUE (sample.create().wasOk());
    ASSERT_TRUE (stackFolder.createDirectory().wasOk());

    StackDescription stack;
    LayerSettings layer;
    layer.file = sample;
    layer.name = "kick";
    stack.layers.push_back (layer);
    const auto json = stackToJson (stack, stackFolder);
    EXPECT_TRUE (json.contains ("\"../samples/kick.wav\"")) << json;
    EXPECT_FALSE (json.containsChar ('\\')) << json;

    // Four backslashes here are two in the file, which the JSON reader turns into one.
    for (const char* written : { "../samples/kick.wav", "..\\\\samples\\\\kick.wav" })
    {
        SCOPED_TRACE (written);
        const auto file = stackFolder.getChildFile ("kick.json");
        // The line ending after the last brace also checks that white space may follow the
        // document.
        ASSERT_TRUE (file.replaceWithText ("{\"layers\": [{\"file\": \"" + juce::String (written) + "\"}]}\r\n"));
        StackDescription read;
        juce::String error;
        ASSERT_TRUE (readStackFile (file, read, error)) << error;
        ASSERT_EQ (read.layers.size(), 1u);
        // Files compare by full path, so the ".." must have been resolved against the stack's own
        // folder.
        EXPECT_EQ (read.layers[0].file, sample);
    }
}
