// The built Tavrel.lv2 as LV2 hosts see it before they load any code: Debian's lv2info, run on a
// temporary LV2 path that holds only a copy of the bundle (never the user's folders), lists the
// plug-in with its ports, programs, UI and parameters. And what each module shows the dynamic
// linker: its format's entry points and our C functions, nothing else.

#include "helpers/ChildRun.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
const juce::File lv2Binary (TAVREL_LV2_BINARY);
const juce::File vst3Binary (TAVREL_VST3_BINARY);
const juce::String lv2Uri (TAVREL_LV2_URI);

using ToolRun = tavrel::test::ChildRun;
using tavrel::test::runChild;

class Lv2Bundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lv2Path = juce::File::createTempFile ("lv2");
        ASSERT_TRUE (lv2Path.createDirectory());
        ASSERT_TRUE (lv2Binary.getParentDirectory().copyDirectoryTo (lv2Path.getChildFile ("Tavrel.lv2")));
    }

    void TearDown() override { lv2Path.deleteRecursively(); }

    /** An LV2 tool of lilv-utils that sees only the temporary LV2 path. */
    ToolRun lv2Tool (const juce::StringArray& arguments) const
    {
        juce::StringArray command { "env", "LV2_PATH=" + lv2Path.getFullPathName() };
        command.addArray (arguments);
        return runChild (command);
    }

    juce::File lv2Path;
};

/** The lines of lv2info's block for one port ("Port N:" up to the next blank line). */
juce::String portBlock (const juce::String& info, int port)
{
    const auto start = info.indexOf ("Port " + juce::String (port) + ":");
    if (start < 0)
        return {};
    const auto end = info.indexOf (start, "\n\n");
    return info.substring (start, end < 0 ? info.length() : end);
}

juce::StringArray exportedSymbols (const juce::File& binary)
{
    const auto r = runChild ({ "nm", "-D", "--defined-only", binary.getFullPathName() });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    juce::StringArray names;
    for (const auto& line : juce::StringArray::fromLines (r.output))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        if (fields.size() == 3)
            names.add (fields[2]);
    }
    names.sort (false);
    return names;
}
} // namespace

TEST_F (Lv2Bundle, IsListedByLv2lsAndDescribedByLv2infoWithItsPortsProgramsAndUi)
{
    const auto listed = lv2Tool ({ "lv2ls" });
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    EXPECT_EQ (listed.output.trim(), lv2Uri);

    const auto info = lv2Tool ({ "lv2info", lv2Uri });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    const auto& text = info.output;
    EXPECT_TRUE (text.contains ("Name:              Tavrel")) << text;
    EXPECT_TRUE (text.contains ("Author:            QUILLMEREFX")) << text;
    EXPECT_TRUE (text.contains ("Binary:            file://" + lv2Path.getChildFile ("Tavrel.lv2").getFullPathName())) << text;
    EXPECT_TRUE (text.contains (lv2Uri + ":UI")) << text;
    EXPECT_TRUE (text.contains ("http://lv2plug.in/ns/extensions/ui#X11UI")) << text;
    EXPECT_TRUE (text.contains ("http://lv2plug.in/ns/ext/state#interface")) << "no state extension:\n" << text;

    for (const char* program : { "Manual Clean Start", "Kick Stack", "Snare Stack", "Bass Stack", "Lead Stack", "Synth Stack",
                                 "Impact Stack", "Texture Stack" })
        EXPECT_TRUE (text.contains (juce::String (" ") + program + "\n")) << program << " missing from the presets:\n" << text;

    // A stereo pair in and out, the control ports a host drives (parameters and their changes go
    // through the atom ports), and the latency the plug-in reports.
    struct Port
    {
        int index;
        const char* symbol;
        const char* kind;
        const char* direction;
    };
    const Port ports[] {
        { 0, "audio_in_1", "AudioPort", "InputPort" },  { 1, "audio_in_2", "AudioPort", "InputPort" },
        { 2, "audio_out_1", "AudioPort", "OutputPort" }, { 3, "audio_out_2", "AudioPort", "OutputPort" },
        { 4, "in", "atom#AtomPort", "InputPort" },        { 5, "out", "atom#AtomPort", "OutputPort" },
        { 6, "latency", "ControlPort", "OutputPort" },
    };
    for (const auto& p : ports)
    {
        const auto block = portBlock (text, p.index);
        SCOPED_TRACE (block);
        EXPECT_TRUE (block.contains (juce::String ("Symbol:      ") + p.symbol));
        EXPECT_TRUE (block.contains (p.kind));
        EXPECT_TRUE (block.contains (juce::String ("lv2core#") + p.direction));
    }
    EXPECT_TRUE (portBlock (text, 6).contains ("lv2core#latency"));
    EXPECT_TRUE (portBlock (text, 4).contains ("lv2core#control"));
}

TEST_F (Lv2Bundle, Lv2infoFindsEveryParameterWritableAndReadable)
{
    // lv2info writes the description it loaded as Turtle: the parameters a host may set and read.
    const auto description = lv2Path.getChildFile ("description.ttl");
    const auto info = lv2Tool ({ "lv2info", "-p", description.getFullPathName(), lv2Uri });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    const auto turtle = description.loadFileAsString();

    const auto listOf = [&turtle] (const juce::String& predicate)
    {
        const auto start = turtle.indexOf (predicate);
        const auto end = start < 0 ? -1 : turtle.indexOfChar (start, ';');
        return start < 0 ? juce::String() : turtle.substring (start, end < 0 ? turtle.length() : end);
    };
    const auto writable = listOf ("<http://lv2plug.in/ns/ext/patch#writable>");
    const auto readable = listOf ("<http://lv2plug.in/ns/ext/patch#readable>");
    ASSERT_TRUE (writable.isNotEmpty()) << turtle;
    ASSERT_TRUE (readable.isNotEmpty()) << turtle;
    for (const char* id : { "complement", "preserve", "groupId", "roleTarget", "gainMatch", "deltaListen", "roleLock", "bypass" })
    {
        const auto uri = "<" + lv2Uri + ":" + id + ">";
        EXPECT_TRUE (writable.contains (uri)) << id << " is not writable:\n" << writable;
        EXPECT_TRUE (readable.contains (uri)) << id << " is not readable:\n" << readable;
    }
}

TEST (ModuleExports, EachModuleShowsOnlyItsEntryPointsAndOurFunctions)
{
    const juce::StringArray ours { "tavrelCopyGroupSnapshot", "tavrelDrawEditorSnapshot", "tavrelDrawEditorSnapshotScaled" };

    juce::StringArray vst3 { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    vst3.addArray (ours);
    vst3.sort (false);
    EXPECT_EQ (exportedSymbols (vst3Binary), vst3);

    juce::StringArray lv2 { "lv2_descriptor", "lv2ui_descriptor" };
    lv2.addArray (ours);
    lv2.sort (false);
    EXPECT_EQ (exportedSymbols (lv2Binary), lv2);
}
