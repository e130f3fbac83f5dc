// The release as a user gets it: the Debian package, the tarball and the source tarball that
// scripts/release.sh made of this commit into <build>/release/a, and the same release built again
// from that source tarball, unpacked where no repository is above it, into <build>/release/b
// (scripts/test.sh does both before the tests run). The package is read by lintian, unpacked into
// a temporary root with dpkg-deb and used from there: lv2info on an LV2 path that holds only that
// root's lib/lv2, the framework's VST3 hosting on its Tavrel.vst3, its tavrel-render on the demo
// stack. Nothing is installed into the machine or the home folder.

#include "helpers/ChildRun.h"
#include "hosting/PluginLoader.h"
#include "params/Product.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{
using tavrel::test::ChildRun;
using tavrel::test::runChild;

const juce::File releases (TAVREL_RELEASE_FOLDER);
const juce::File builtRenderTool (TAVREL_RENDER_BINARY);
const juce::File builtVst3Binary (TAVREL_VST3_BINARY);
const juce::String version (tavrel::product::version);
const juce::String packageName = "tavrel_" + version + "_amd64.deb";
const juce::String tarballName = "tavrel-" + version + "-linux-x86_64.tar.gz";
const juce::String tarballTop = "tavrel-" + version + "-linux-x86_64";
const juce::String sourceTarballName = "tavrel-" + version + "-source.tar.gz";
// The Windows release, checked under Wine by the Windows tree (tests/release/check-windows-release.sh).
const juce::String windowsSetupName = "Tavrel-" + version + "-windows-x64-setup.exe";
const juce::String windowsZipName = "tavrel-" + version + "-windows-x64.zip";

/** Every file below a folder (links and folders not followed), by its path relative to it. */
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    // Hidden files are listed as well, since the search does not ask to ignore them.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        names.add (f.getRelativePathFrom (folder));
    // A folder search promises no order, and callers compare two lists element by element, so both
    // need the same case-sensitive sort.
    names.sort (false);
    return names;
}

// Both files are read whole into memory. A file that is missing or cannot be read makes the result
// false, so two missing files count as different, not as equal.
bool sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
}

/** Whether every member of a gzipped tarball is owned by root (0/0), as a user unpacking it as
    root would get it. */
::testing::AssertionResult everyMemberOwnedByRoot (const juce::File& tarball)
{
    const auto listing = runChild ({ "tar", "--numeric-owner", "-tvzf", tarball.getFullPathName() });
    if (listing.exitCode != 0)
        return ::testing::AssertionFailure() << "tar cannot list " << tarball.getFullPathName() << ": " << listing.output;
    juce::StringArray entries;
    entries.addLines (listing.output.trim());
    for (const auto& entry : entries)
        if (juce::StringArray::fromTokens (entry, " ", "")[1] != "0/0")
            return ::testing::AssertionFailure() << "not owned by root: " << entry;
    return ::testing::AssertionSuccess();
}

/** Unpacks a package's files and its control files into a fresh folder. */
::testing::AssertionResult unpackPackage (const juce::File& package, const juce::File& into)
{
    // Files left by an earlier unpack would otherwise show up in filesBelow as if they belonged to
    // the package.
    into.deleteRecursively();
    if (! into.createDirectory())
        return ::testing::AssertionFailure() << "cannot make " << into.getFullPathName();
    // The -x run puts the installed files into root and the -e run puts the control files into
    // control. dpkg-deb makes those two folders itself, so only their parent is created above. The
    // first failing run ends the loop and its output becomes the message.
    for (const auto& [option, folder] : { std::pair { "-x", into.getChildFile ("root") }, std::pair { "-e", into.getChildFile ("control") } })
    {
        const auto run = runChild ({ "dpkg-deb", option, package.getFullPathName(), folder.getFullPathName() });
        if (run.exitCode != 0)
            return ::testing::AssertionFailure() << "dpkg-deb " << option << " failed: " << run.output;
    }
    return ::testing::AssertionSuccess();
}

/** One field of a control file, continuation lines included. */
juce::String controlField (const juce::String& control, const juce::String& name)
{
    // A field that is absent gives an empty string, which fails the comparisons in the tests and
    // reads as 0 through getIntValue.
    juce::StringArray lines;
    lines.addLines (control);
    juce::String value;
    bool inField = false;
    for (const auto& line : lines)
    {
        // The colon is part of the match, so asking for "Version" does not pick up a longer field
        // name that merely begins the same way.
        if (line.startsWith (name + ":"))
        {
            // Cutting at the first colon keeps later colons in the value.
            value = line.fromFirstOccurrenceOf (":", false, false).trim();
            inField = true;
        }
        else if (inField && line.startsWithChar (' '))
        {
            // The leading space stays on a continuation line: "Description: one" followed by "
            // two" gives "one", a newline and " two". The first line can therefore be split off as
            // the synopsis.
            value << "\n" << line;
        }
        else
        {
            // A line that is neither the field nor indented starts another field, whose own
            // continuation lines must not be appended to this value.
            inField = false;
        }
    }
    return value;
}

// The package is unpacked once for the whole suite, and the tests share that copy through the
// static members. They read root() and control() and write only to subfolders of scratch with
// other names, so no test depends on another having run before it.
class ReleaseArtefacts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // The Uuid gives each run a folder of its own, so two runs at the same time do not delete
        // each other's files.
        scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavrel-release-tests-" + juce::Uuid().toString());
        scratch.createDirectory();
        const auto package = releases.getChildFile ("a").getChildFile (packageName);
        // With no package, unpacked keeps its initial failure. Nothing is reported here, because
        // SetUp decides whether that means a skip or a failure.
        if (package.existsAsFile())
            unpacked = unpackPackage (package, scratch.getChildFile ("a"));
    }

    static void TearDownTestSuite()
    {
        // The folder goes even when tests failed, so anything needed to diagnose a failure has to
        // be in the test's own message.
        scratch.deleteRecursively();
        // Resetting the pointer here shuts JUCE down at a known moment instead of during static
        // destruction at process exit.
        juceInitialiser.reset();
    }

    // Runs before every test and has three ways to stop it: a missing package fails when the
    // release is required and skips otherwise, and a package that would not unpack fails with the
    // message from dpkg-deb. A fatal failure or a skip here keeps the test body from running.
    void SetUp() override
    {
        if (! releases.getChildFile ("a").getChildFile (packageName).existsAsFile())
        {
            // scripts/test.sh makes the release before the tests and asks for it; run alone,
            // the tests say how to make it.
            const auto* required = std::getenv ("TAVREL_RELEASE_REQUIRED");
            // Only the exact value 1 makes the release mandatory; an unset variable or any other
            // value leads to the skip below.
            if (required != nullptr && juce::String (required) == "1")
                FAIL() << "no release in " << releases.getFullPathName() << "/a";
            GTEST_SKIP() << "no release to check: scripts/release.sh --out " << releases.getFullPathName() << "/a (and /b)";
        }
        ASSERT_TRUE (unpacked);
    }

    // Only builds the path, with build being "a" or "b"; whether the file exists is for the caller
    // to check.
    static juce::File artefact (const char* build, const juce::String& name) { return releases.getChildFile (build).getChildFile (name); }
    static juce::File root() { return scratch.getChildFile ("a/root"); }
    // The name appears twice because dpkg-deb -e writes a file called control into the folder,
    // which is called control too.
    static juce::String control() { return scratch.getChildFile ("a/control/control").loadFileAsString(); }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    static inline juce::File scratch;
    // Starts as a failure so that a suite which never unpacked anything cannot pass the assertion
    // in SetUp.
    static inline ::testing::AssertionResult unpacked = ::testing::AssertionFailure() << "no package";
};
} // namespace

TEST_F (ReleaseArtefacts, ChecksumsListEveryArtefactAndMatchThem)
{
    const auto sums = artefact ("a", "SHA256SUMS");
    ASSERT_TRUE (sums.existsAsFile());
    juce::StringArray lines;
    lines.addLines (sums.loadFileAsString().trim());
    juce::StringArray named;
    for (const auto& line : lines)
        named.add (line.fromFirstOccurrenceOf ("  ", false, false));
    named.sort (false);
    juce::StringArray all;
    all.add (packageName);
    all.add (tarballName);
    all.add (sourceTarballName);
    all.add (windowsSetupName);
    all.add (windowsZipName);
    all.sort (false);
    EXPECT_EQ (named, all);

    const auto check = runChild ({ "sh", "-c", "cd \"$1\" && sha256sum --check --strict SHA256SUMS", "sh", sums.getParentDirectory().getFullPathName() });
    EXPECT_EQ (check.exitCode, 0) << check.output;
}

TEST_F (ReleaseArtefacts, PackageDescribesItselfAsDebianExpects)
{
    const auto c = control();
    EXPECT_EQ (controlField (c, "Package"), "tavrel");
    EXPECT_EQ (controlField (c, "Version"), version);
    EXPECT_EQ (controlField (c, "Architecture"), "amd64");
    EXPECT_EQ (controlField (c, "Section"), "sound");
    EXPECT_TRUE (controlField (c, "Maintainer").matchesWildcard ("QUILLMEREFX <*@*>", false)) << c;
    EXPECT_GT (controlField (c, "Installed-Size").getIntValue(), 1000) << c;

    // What the binaries link (from dpkg-shlibdeps) and what the framework opens at run time.
    const auto depends = juce::StringArray::fromTokens (controlField (c, "Depends"), ",", "");
    const auto dependsOn = [&] (const juce::String& name)
    {
        for (const auto& d : depends)
            if (d.trim().upToFirstOccurrenceOf (" ", false, false) == name)
                return true;
        return false;
    };
    for (const char* library : { "libc6", "libstdc++6", "libfreetype6", "libx11-6", "libxext6", "libxcursor1" })
        EXPECT_TRUE (dependsOn (library)) << library << " missing from Depends: " << controlField (c, "Depends");

    const auto description = controlField (c, "Description");
    EXPECT_TRUE (description.upToFirstOccurrenceOf ("\n", false, false).contains ("layer")) << description;
    EXPECT_GT (juce::StringArray::fromLines (description).size(), 5) << description;

    // Every file's checksum, as dpkg keeps them.
    const auto md5 = runChild ({ "sh", "-c", "cd \"$1\" && md5sum --check --strict --quiet \"$2\"", "sh", root().getFullPathName(),
                                 scratch.getChildFile ("a/control/md5sums").getFullPathName() });
    EXPECT_EQ (md5.exitCode, 0) << md5.output;
}

TEST_F (ReleaseArtefacts, LintianReportsNoError)
{
    // A display limit of 0 turns off lintian's cap on repeated tags, so every error line reaches
    // the list below.
    const auto run = runChild ({ "lintian", "--tag-display-limit", "0", artefact ("a", packageName).getFullPathName() }, {}, 300000);
    juce::StringArray errors, lines;
    lines.addLines (run.output);
    for (const auto& line : lines)
        if (line.startsWith ("E: "))
            errors.add (line);
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    // Other non-zero exit codes do not fail the test here, since the "E: " lines above decide
    // that.
    EXPECT_NE (run.exitCode, -1) << "lintian did not finish: " << run.output;
    // Warnings are allowed but shown, so a new one is seen.
    std::cout << "lintian: " << run.output.trim() << std::endl;
}

TEST_F (ReleaseArtefacts, UnpackedLv2BundleIsWhatLv2infoFindsWithItsPorts)
{
    const auto lv2 = root().getChildFile ("usr/lib/lv2");
    const auto info = runChild ({ "env", "LV2_PATH=" + lv2.getFullPathName(), "lv2info", "urn:quillmerefx:tavrel" });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    EXPECT_TRUE (info.output.contains ("Binary:            file://" + lv2.getChildFile ("Tavrel.lv2/libTavrel.so").getFullPathName())) << info.output;
    EXPECT_TRUE (info.output.contains ("Name:              Tavrel")) << info.output;
    // The maker's address is a mailto: URI, not a path beside the bundle.
    EXPECT_TRUE (info.output.contains ("Author Email:      mailto:support@example.com")) << info.output;
    for (const char* symbol : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" })
        EXPECT_TRUE (info.output.contains (juce::String ("Symbol:      ") + symbol)) << symbol << "\n" << info.output;
}

TEST_F (ReleaseArtefacts, UnpackedVst3BundleLoadsAndProcessesAsAHostPlaysIt)
{
    const auto bundle = root().getChildFile ("usr/lib/vst3/Tavrel.vst3");
    juce::String error;
    juce::PluginDescription description;
    // The loader makes sure the module then running is this bundle's, not the one of the build.
    auto plugin = tavrel::hosting::loadVst3 (bundle, 48000.0, 512, error, &description);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (description.name, "Tavrel");
    EXPECT_EQ (description.version, version);

    juce::AudioBuffer<float> buffer (2, 512);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
    // processBlock writes its output over the input, so the original has to be copied first for
    // the comparison at the end.
    const auto input = buffer;
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    plugin->releaseResources();

    // Samples lie between -0.25 and 0.25, so their mean square is about 0.0208 and the sum over
    // 1024 samples about 21. The bound of 1.0 is far below that, yet silence cannot reach it.
    double energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
            energy += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
        }
    // Alone in its group and at its defaults it passes the layer through.
    EXPECT_GT (energy, 1.0);
    // Comparing noise sample by sample also catches a delay: shifted by even one sample, it would
    // no longer match.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            EXPECT_NEAR (buffer.getSample (c, i), input.getSample (c, i), 1.0e-4f);
}

TEST_F (ReleaseArtefacts, UnpackedRenderToolFindsTheBundleBesideItAndRendersTheSamplesOfTheBuild)
{
    const auto tool = root().getChildFile ("usr/bin/tavrel-render");
    const auto home = scratch.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());

    const auto versionRun = runChild ({ tool.getFullPathName(), "--version" });
    EXPECT_EQ (versionRun.exitCode, 0);
    EXPECT_EQ (versionRun.output, "tavrel-render " + version + "\n");

    // No --plugin and an empty home: the tool must take the bundle installed beside it.
    const auto demo = scratch.getChildFile ("demo");
    const auto packaged = scratch.getChildFile ("packaged");
    // This run also writes demo.json into the demo folder, which the reference run below takes as
    // its stack, so the order of the two matters.
    const auto run = runChild ({ tool.getFullPathName(), "--demo", demo.getFullPathName(), "--out", packaged.getFullPathName() },
                               { { "HOME", home.getFullPathName() } }, 120000);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("through " + root().getChildFile ("usr/lib/vst3/Tavrel.vst3").getFullPathName())) << run.output;

    // The stripped release build renders exactly the samples of the build the other tests checked.
    const auto built = scratch.getChildFile ("built");
    // The build's tool gets its plugin by name, so this render cannot pick up the unpacked bundle
    // and compare it with itself.
    const auto reference = runChild ({ builtRenderTool.getFullPathName(), "--stack", demo.getChildFile ("demo.json").getFullPathName(),
                                       "--out", built.getFullPathName(), "--plugin",
                                       tavrel::hosting::bundleOfBinary (builtVst3Binary).getFullPathName() },
                                     { { "HOME", home.getFullPathName() } }, 120000);
    ASSERT_EQ (reference.exitCode, 0) << reference.output;
    // Whole files are compared, so a difference in the WAV header fails as well as one in the
    // samples.
    for (const char* layer : { "click", "body", "tail", "bass" })
    {
        const auto name = juce::String (layer) + ".wav";
        ASSERT_TRUE (packaged.getChildFile (name).existsAsFile()) << name;
        EXPECT_TRUE (sameBytes (packaged.getChildFile (name), built.getChildFile (name))) << name << " differs from the build's render";
    }
}

TEST_F (ReleaseArtefacts, TarballHoldsThePackagesFilesAndInstallUnderOneFolderOwnedByRoot)
{
    const auto unpackedTarball = scratch.getChildFile ("tarball");
    ASSERT_TRUE (unpackedTarball.createDirectory());
    const auto tarball = artefact ("a", tarballName);
    const auto extract = runChild ({ "tar", "-xzf", tarball.getFullPathName(), "-C", unpackedTarball.getFullPathName() });
    ASSERT_EQ (extract.exitCode, 0) << extract.output;

    const auto top = unpackedTarball.getChildFile (tarballTop);
    EXPECT_EQ (filesBelow (unpackedTarball).size(), filesBelow (top).size()) << "the tarball has files outside " << tarballTop;

    auto expected = filesBelow (root().getChildFile ("usr"));
    expected.add ("INSTALL");
    expected.sort (false);
    EXPECT_EQ (filesBelow (top), expected);
    for (const auto& name : filesBelow (root().getChildFile ("usr")))
    {
        const auto inPackage = root().getChildFile ("usr").getChildFile (name);
        const auto inTarball = top.getChildFile (name);
        EXPECT_TRUE (sameBytes (inPackage, inTarball)) << name;
        EXPECT_EQ (std::filesystem::status (inPackage.getFullPathName().toStdString()).permissions(),
                   std::filesystem::status (inTarball.getFullPathName().toStdString()).permissions()) << name;
    }

    const auto install = top.getChildFile ("INSTALL").loadFileAsString();
    for (const char* step : { "~/.vst3", "~/.lv2", "/usr/local/lib/vst3", "/usr/local/lib/lv2", "lib/vst3/Tavrel.vst3", "lib/lv2/Tavrel.lv2" })
        EXPECT_TRUE (install.contains (step)) << step << " missing from INSTALL";

    EXPECT_TRUE (everyMemberOwnedByRoot (tarball));
}

TEST_F (ReleaseArtefacts, SourceTarballHoldsTheStampedFilesUnderOneFolder)
{
    const auto unpackedSource = scratch.getChildFile ("source");
    ASSERT_TRUE (unpackedSource.createDirectory());
    const auto extract = runChild ({ "tar", "-xzf", artefact ("a", sourceTarballName).getFullPathName(), "-C", unpackedSource.getFullPathName() });
    ASSERT_EQ (extract.exitCode, 0) << extract.output;

    const auto top = unpackedSource.getChildFile ("tavrel-" + version);
    EXPECT_EQ (filesBelow (unpackedSource).size(), filesBelow (top).size()) << "the source tarball has files outside " << top.getFileName();

    juce::StringArray stamp;
    stamp.addLines (top.getChildFile ("SOURCE-STAMP").loadFileAsString());
    const auto field = [&] (const juce::String& name)
    {
        for (const auto& line : stamp)
            if (line.startsWith (name + " "))
                return line.fromFirstOccurrenceOf (" ", false, false);
        return juce::String();
    };
    EXPECT_TRUE ((field ("commit").length() == 40 && field ("commit").containsOnly ("0123456789abcdef")) || field ("commit") == "unknown") << field ("commit");
    EXPECT_TRUE (field ("source-date-epoch").isNotEmpty() && field ("source-date-epoch").containsOnly ("0123456789"));

    // The stamp lists exactly the other files, which are the project's own: no build tree, no
    // repository, no release.
    juce::StringArray listed;
    for (int i = stamp.indexOf ("files") + 1; i > 0 && i < stamp.size(); ++i)
        if (stamp[i].isNotEmpty())
            listed.add (stamp[i]);
    listed.add ("SOURCE-STAMP");
    listed.sort (false);
    EXPECT_EQ (filesBelow (top), listed);
    for (const char* name : { "CMakeLists.txt", "scripts/release.sh", "scripts/release-source.sh", "scripts/setup-debian.sh", "source/engine/LayerEngine.cpp" })
        EXPECT_TRUE (listed.contains (name)) << name;
    for (const auto& name : listed)
        EXPECT_FALSE (name.startsWith ("build") || name.startsWith ("dist/") || name.startsWith (".git/")) << name;

    // Readable by everyone, and the scripts stay executable.
    const auto permissions = [&] (const char* name) { return std::filesystem::status (top.getChildFile (name).getFullPathName().toStdString()).permissions(); };
    using std::filesystem::perms;
    EXPECT_NE (permissions ("scripts/release.sh") & perms::others_exec, perms::none);
    EXPECT_NE (permissions ("CMakeLists.txt") & perms::others_read, perms::none);

    EXPECT_TRUE (everyMemberOwnedByRoot (artefact ("a", sourceTarballName)));
}

// The second release was built from the first one's source tarball, away from any repository: a
// packager who rebuilds it, or a second run of the release, gets the same bytes.
TEST_F (ReleaseArtefacts, ReleaseRebuiltFromItsSourceTarballIsByteIdentical)
{
    for (const auto& name : { packageName, tarballName, sourceTarballName, windowsSetupName, windowsZipName, juce::String ("SHA256SUMS") })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (artefact ("b", name).existsAsFile()) << "no second build in " << releases.getFullPathName() << "/b";
        if (sameBytes (artefact ("a", name), artefact ("b", name)))
            continue;
        ADD_FAILURE() << "the release from the source tarball differs";
    }

    // Where they differ, name the files, so the cause can be found.
    if (! sameBytes (artefact ("a", packageName), artefact ("b", packageName)) && artefact ("b", packageName).existsAsFile())
    {
        ASSERT_TRUE (unpackPackage (artefact ("b", packageName), scratch.getChildFile ("b")));
        for (const auto& folder : { juce::String ("root"), juce::String ("control") })
        {
            const auto a = scratch.getChildFile ("a").getChildFile (folder), b = scratch.getChildFile ("b").getChildFile (folder);
            EXPECT_EQ (filesBelow (a), filesBelow (b));
            for (const auto& name : filesBelow (a))
                EXPECT_TRUE (sameBytes (a.getChildFile (name), b.getChildFile (name))) << folder << "/" << name << " differs";
        }
    }
}
