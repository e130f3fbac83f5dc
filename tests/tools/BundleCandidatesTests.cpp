// Which Tavrel.vst3 the tools take when they are not told: the one installed with them, wherever
// the package or the tarball put them, before the folders hosts search.

#include "hosting/PluginLoader.h"

#include <gtest/gtest.h>

namespace
{
#if JUCE_WINDOWS
// The two folders Windows hosts search, read from the system because they differ between machines
// and users. The user's own comes before the common one in each expected list.
const juce::String userVst3 = juce::File::getSpecialLocation (juce::File::windowsLocalAppData).getFullPathName()
                              + "\\Programs\\Common\\VST3\\Tavrel.vst3";
const juce::String commonVst3 = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory).getFullPathName()
                                + "\\Common Files\\VST3\\Tavrel.vst3";
#else
// The user's .vst3 folder depends on who runs the tests, so the expected paths are built from the
// real home folder while the system folders are written out.
const juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
#endif
} // namespace

TEST (BundleCandidates, TheBundleInstalledWithTheToolComesFirstThenTheBuiltOneThenTheHostFolders)
{
    // The tool paths need not exist: bundleCandidates works out names and does not look for them.
    // A relative built path starts at the tool's folder, so from /src/tavrel/build/tools the path
    // ../source/plugin leads to /src/tavrel/build/source/plugin. An empty one adds no entry.
    const struct
    {
        const char* tool;
        const char* built;
        juce::StringArray expected;
    } cases[] {
       #if JUCE_WINDOWS
        // The zip's folder, the installer's program folder, a build tree; then the user's and the
        // common VST3 folder, as Windows hosts search them.
        { "C:\\Users\\u\\Downloads\\tavrel-1.0.0-windows-x64\\tavrel-render.exe", "",
          { "C:\\Users\\u\\Downloads\\tavrel-1.0.0-windows-x64\\Tavrel.vst3", userVst3, commonVst3 } },
        { "C:\\Program Files\\QUILLMEREFX\\Tavrel\\tavrel-render.exe", "",
          { "C:\\Program Files\\QUILLMEREFX\\Tavrel\\Tavrel.vst3", userVst3, commonVst3 } },
        { "Z:\\src\\tavrel\\build-windows\\tools\\tavrel-render.exe", "../source/plugin/Tavrel_artefacts/Release/VST3/Tavrel.vst3",
          { "Z:\\src\\tavrel\\build-windows\\tools\\Tavrel.vst3",
            "Z:\\src\\tavrel\\build-windows\\source\\plugin\\Tavrel_artefacts\\Release\\VST3\\Tavrel.vst3", userVst3, commonVst3 } },
       #else
        { "/usr/bin/tavrel-render", "",
          { "/usr/lib/vst3/Tavrel.vst3", home.getChildFile (".vst3/Tavrel.vst3").getFullPathName(), "/usr/lib/vst3/Tavrel.vst3",
            "/usr/local/lib/vst3/Tavrel.vst3" } },
        { "/home/u/Downloads/tavrel-1.0.0-linux-x86_64/bin/tavrel-render", "",
          { "/home/u/Downloads/tavrel-1.0.0-linux-x86_64/lib/vst3/Tavrel.vst3", home.getChildFile (".vst3/Tavrel.vst3").getFullPathName(),
            "/usr/lib/vst3/Tavrel.vst3", "/usr/local/lib/vst3/Tavrel.vst3" } },
        { "/src/tavrel/build/tools/tavrel-render", "../source/plugin/Tavrel_artefacts/Release/VST3/Tavrel.vst3",
          { "/src/tavrel/build/lib/vst3/Tavrel.vst3", "/src/tavrel/build/source/plugin/Tavrel_artefacts/Release/VST3/Tavrel.vst3",
            home.getChildFile (".vst3/Tavrel.vst3").getFullPathName(), "/usr/lib/vst3/Tavrel.vst3", "/usr/local/lib/vst3/Tavrel.vst3" } },
       #endif
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tool);
        juce::StringArray paths;
        for (const auto& f : tavrel::hosting::bundleCandidates (juce::File (c.tool), c.built))
            paths.add (f.getFullPathName());
        // Compares the order as well as the content. A folder that is both the tool's own and a
        // host folder stays in twice, as /usr/lib/vst3 does for /usr/bin/tavrel-render.
        EXPECT_EQ (paths, c.expected);
    }
}

TEST (BundleCandidates, TheFirstThatExistsIsTakenAndTheFirstIsNamedWhenNoneDoes)
{
    const auto prefix = juce::File::createTempFile ("tavrel-prefix");
    ASSERT_TRUE (prefix.getChildFile ("bin").createDirectory());
    const auto tool = prefix.getChildFile ("bin/tavrel-render");
   #if JUCE_WINDOWS
    const auto beside = prefix.getChildFile ("bin/Tavrel.vst3");
   #else
    // From bin the installed bundle is found through the prefix, in lib/vst3, while on Windows it
    // lies right beside the tool.
    const auto beside = prefix.getChildFile ("lib/vst3/Tavrel.vst3");
   #endif
    const auto built = prefix.getChildFile ("bin/built/Tavrel.vst3");

    // An installed Tavrel in ~/.vst3 or /usr/lib/vst3 on this machine must not matter: the tool's
    // own candidates come first.
    ASSERT_TRUE (built.createDirectory());
    // Only the built bundle exists so far, so the search passes over the missing installed one.
    // Both bundles are plain folders here.
    EXPECT_EQ (tavrel::hosting::defaultBundle (tool, "built/Tavrel.vst3"), built);
    ASSERT_TRUE (beside.createDirectory());
    // Now both exist, and the installed bundle wins over the built one. The order of creation in
    // this test is what lets each of the two be seen winning.
    EXPECT_EQ (tavrel::hosting::defaultBundle (tool, "built/Tavrel.vst3"), beside);
    EXPECT_EQ (tavrel::hosting::defaultBundle (tool), beside);
    prefix.deleteRecursively();
}
