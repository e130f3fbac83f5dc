// An installed Tavrel.lv2 that is not the one just built, where LV2 hosts look for bundles: the
// tests must still load the built one, and when a namesake does win, the load must say so.
//
// Each case runs a child of this test binary (the Lv2DecoyChild test, which skips when run any
// other way), so the namesake's module never enters the process of the other tests:
// - in the system folder /usr/local/lib/lv2, in a private mount namespace of the child (a
//   temporary folder mounted over /usr/local/lib for that process alone; nothing on the machine
//   changes): the built bundle, linked from the test home's ~/.lv2, is found first and runs;
// - in ~/.lv2 itself, in place of the link: the framework's host takes the copy, and the load
//   fails with a line naming the copy's binary.

#include "helpers/ChildRun.h"
#include "host/Lv2IsolatedHome.h"
#include "hosting/LoadedModules.h"
#include "hosting/PluginLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <map>

namespace
{
const juce::File lv2Binary (TAVREL_LV2_BINARY);
const juce::File lv2Bundle = lv2Binary.getParentDirectory();
const juce::String lv2Uri (TAVREL_LV2_URI);

// What the child is to show, and where its namesake's binary is.
constexpr const char* expectationVariable = "TAVREL_LV2_DECOY_EXPECT";
constexpr const char* decoyBinaryVariable = "TAVREL_LV2_DECOY_BINARY";

const juce::File systemLv2Folder ("/usr/local/lib/lv2");

using tavrel::test::ChildRun;

ChildRun runChild (const juce::StringArray& command, const std::map<juce::String, juce::String>& environment)
{
    return tavrel::test::runChild (command, environment, 120000);
}

juce::StringArray childTest()
{
    return { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
             "--gtest_filter=Lv2DecoyChild.LoadsThroughTheFrameworksLv2Host" };
}

void expectChildPassed (const ChildRun& r)
{
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("[  PASSED  ] 1 test")) << r.output;
    EXPECT_FALSE (r.output.contains ("[  SKIPPED ]")) << r.output;
}

/** A private mount namespace for one child, in which the shell can mount over a system folder.
    Root may make one directly (also inside a chroot, where the kernel refuses a user namespace);
    anyone else needs a user namespace of their own first. */
juce::StringArray inPrivateMountNamespace (const juce::String& script, const juce::StringArray& arguments)
{
    juce::StringArray command { "unshare" };
    if (::geteuid() != 0)
        command.add ("--map-root-user");
    command.addArray ({ "--mount", "--propagation", "private", "sh", "-c", script, "sh" });
    command.addArray (arguments);
    return command;
}
} // namespace

TEST (Lv2Decoy, AnInstalledNamesakeInASystemFolderDoesNotReplaceTheBuiltBundle)
{
    if (! juce::LV2PluginFormat().getDefaultLocationsToSearch().toString().contains (systemLv2Folder.getFullPathName()))
        GTEST_SKIP() << "the framework's LV2 host does not search " << systemLv2Folder.getFullPathName() << " on this machine";
    if (runChild (inPrivateMountNamespace ("exit 0", {}), {}).exitCode != 0)
        GTEST_SKIP() << "this machine allows no private mount namespace (unshare), so no system folder can be faked";

    // The namesake: the built bundle's files, its binary copied to another file on disk.
    const juce::TemporaryFile staging ("decoy");
    const auto decoy = staging.getFile().getChildFile (lv2Bundle.getFileName());
    ASSERT_TRUE (lv2Bundle.copyDirectoryTo (decoy));
    const auto installed = systemLv2Folder.getChildFile (lv2Bundle.getFileName());

    const juce::String script = "mount -t tmpfs tavrel-decoy /usr/local/lib && mkdir -p \"$1\" && cp -R \"$2\" \"$1/\" && shift 2 && exec \"$@\"";
    juce::StringArray arguments { systemLv2Folder.getFullPathName(), decoy.getFullPathName() };
    arguments.addArray (childTest());
    const auto r = runChild (inPrivateMountNamespace (script, arguments),
                             { { expectationVariable, "built" },
                               { decoyBinaryVariable, installed.getChildFile (lv2Binary.getFileName()).getFullPathName() } });
    expectChildPassed (r);
}

TEST (Lv2Decoy, ANamesakeThatWinsIsRefusedWithItsPath)
{
    // Run as a plain child: its own home's ~/.lv2 holds the copy, which the framework loads first.
    const auto r = runChild (childTest(), { { expectationVariable, "refused" }, { tavrel::test::lv2DecoyInHomeVariable, "1" } });
    expectChildPassed (r);
}

// The child half of the tests above.
TEST (Lv2DecoyChild, LoadsThroughTheFrameworksLv2Host)
{
    const char* expectation = std::getenv (expectationVariable);
    if (expectation == nullptr)
        GTEST_SKIP() << "the child half of the Lv2Decoy tests, which start it";

    juce::String error;
    auto plugin = tavrel::hosting::loadLv2 (lv2Bundle, lv2Uri, 48000.0, 512, error);
    if (juce::String (expectation) == "built")
    {
        const juce::File decoyBinary (juce::String (std::getenv (decoyBinaryVariable)));
        ASSERT_TRUE (decoyBinary.existsAsFile()) << "the namesake is not in place: " << decoyBinary.getFullPathName();
        ASSERT_NE (plugin, nullptr) << error;
        EXPECT_TRUE (tavrel::hosting::isLoadedModule (lv2Binary));
        EXPECT_FALSE (tavrel::hosting::isLoadedModule (decoyBinary));
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->prepareToPlay (48000.0, 512);
        plugin->processBlock (buffer, midi);
    }
    else
    {
        const auto copy = tavrel::test::isolatedHome().getChildFile (".lv2").getChildFile (lv2Bundle.getFileName());
        EXPECT_EQ (plugin, nullptr) << "the namesake in ~/.lv2 went unnoticed";
        EXPECT_TRUE (error.contains (copy.getChildFile (lv2Binary.getFileName()).getFullPathName())) << error;
        EXPECT_TRUE (error.contains (lv2Bundle.getFullPathName())) << error;
    }
}
