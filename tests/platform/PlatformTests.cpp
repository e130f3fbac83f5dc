// What the operating system provides, as the presets, the support store and the renderer use it:
// locks that exclude each other within one process, plain files that are never reached through a
// link, and replacement that leaves either the old file or the whole new one.

#include "platform/ExclusiveFileLock.h"
#include "platform/PlainFiles.h"
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
using namespace quillmerefx::platform;

/** A fresh folder whose name has letters from outside ASCII, as a user's folder may. */
struct Folder
{
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile (juce::String (juce::CharPointer_UTF8 ("tavrel-platform-J\xc3\xbcrgen-\xe6\x97\xa5\xe6\x9c\xac-")) + juce::Uuid().toString());
};

/** A symbolic link at `link` to `target`: on Windows a reparse point, made without
    administrator rights where the system allows it (developer mode). */
bool makeLink (const juce::File& target, const juce::File& link)
{
   #if JUCE_WINDOWS
    const auto to = target.getFullPathName(), at = link.getFullPathName();
    return CreateSymbolicLinkW (at.toWideCharPointer(), to.toWideCharPointer(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0
        && isLinkOrReparsePoint (link);
   #else
    return ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
   #endif
}

/** Whether this system lets a test make a symbolic link at all. Wine 8 (Debian 12's) reports
    success for CreateSymbolicLinkW but makes nothing, and refuses junctions; a Windows without
    developer mode refuses links to a user without administrator rights. */
bool linksCanBeMade()
{
    Folder f;
    return makeLink (f.folder.getChildFile ("target"), f.folder.getChildFile ("probe"));
}

#define SKIP_WITHOUT_LINKS()                                                                          \
    if (! linksCanBeMade())                                                                           \
        GTEST_SKIP() << "this system makes no symbolic links or reparse points for this user"

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (ExclusiveFileLock, TwoLocksInOneProcessExcludeEachOtherAndReleasingFreesIt)
{
    Folder f;
    const auto file = f.folder.getChildFile ("state.lock");
    auto first = ExclusiveFileLock::tryAcquire (file);
    ASSERT_TRUE (first.isHeld());
    EXPECT_TRUE (file.existsAsFile()) << "the lock file is created when missing";
    EXPECT_FALSE (ExclusiveFileLock::tryAcquire (file).isHeld()) << "a lock belongs to its open file, not the process";

    // Moved, it is still held; the moved-from object holds nothing and releases nothing.
    auto moved = std::move (first);
    EXPECT_FALSE (first.isHeld());
    first.release();
    EXPECT_FALSE (ExclusiveFileLock::tryAcquire (file).isHeld());

    moved.release();
    EXPECT_TRUE (ExclusiveFileLock::tryAcquire (file).isHeld());
    EXPECT_TRUE (file.existsAsFile()) << "the lock file is never deleted";
}

TEST (ExclusiveFileLock, AFolderIsRefused)
{
    Folder f;
    const auto folder = f.folder.getChildFile ("folder.lock");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (ExclusiveFileLock::tryAcquire (folder).isHeld());
}

TEST (ExclusiveFileLock, ALinkIsRefused)
{
    SKIP_WITHOUT_LINKS();
    Folder f;
    const auto elsewhere = f.folder.getChildFile ("elsewhere.lock");
    ASSERT_TRUE (elsewhere.create());
    const auto link = f.folder.getChildFile ("link.lock");
    ASSERT_TRUE (makeLink (elsewhere, link));
    EXPECT_FALSE (ExclusiveFileLock::tryAcquire (link).isHeld());
    EXPECT_TRUE (ExclusiveFileLock::tryAcquire (elsewhere).isHeld()) << "the refusal took no lock on the target";
}

TEST (PlainFiles, ReadTellsMissingReadAndRefusedApart)
{
    Folder f;
    const auto file = f.folder.getChildFile ("state.txt");
    EXPECT_EQ (readPlainFile (file, 16).outcome, PlainFileRead::Outcome::missing);

    ASSERT_TRUE (file.replaceWithText ("0123456789", false, false, "\n"));
    auto read = readPlainFile (file, 16);
    EXPECT_EQ (read.outcome, PlainFileRead::Outcome::read);
    EXPECT_EQ (read.bytes.toString(), "0123456789");

    // One byte past the limit shows a longer file, and no more is read.
    read = readPlainFile (file, 4);
    EXPECT_EQ (read.outcome, PlainFileRead::Outcome::read);
    EXPECT_EQ (read.bytes.getSize(), 5u);

    EXPECT_FALSE (isLinkOrReparsePoint (file));
    EXPECT_EQ (readPlainFile (f.folder, 16).outcome, PlainFileRead::Outcome::refused);
}

TEST (PlainFiles, ReadRefusesALink)
{
    SKIP_WITHOUT_LINKS();
    Folder f;
    const auto file = f.folder.getChildFile ("state.txt");
    ASSERT_TRUE (file.replaceWithText ("0123456789", false, false, "\n"));
    const auto link = f.folder.getChildFile ("link.txt");
    ASSERT_TRUE (makeLink (file, link));
    EXPECT_TRUE (isLinkOrReparsePoint (link));
    EXPECT_EQ (readPlainFile (link, 16).outcome, PlainFileRead::Outcome::refused);
}

TEST (PlainFiles, WriteNewFileNeverOpensWhatIsAlreadyThere)
{
    Folder f;
    const auto file = f.folder.getChildFile ("new.wav");
    juce::String error;
    ASSERT_TRUE (writeNewFile (file, "abc", 3, &error)) << error;
    EXPECT_EQ (file.loadFileAsString(), "abc");

    EXPECT_FALSE (writeNewFile (file, "xyz", 3, &error));
    EXPECT_TRUE (error.startsWith ("cannot create " + file.getFullPathName())) << error;
    EXPECT_EQ (file.loadFileAsString(), "abc");
}

TEST (PlainFiles, WriteNewFileDoesNotFollowADanglingLink)
{
    SKIP_WITHOUT_LINKS();
    Folder f;
    const auto target = f.folder.getChildFile ("target.wav");
    const auto link = f.folder.getChildFile ("link.wav");
    ASSERT_TRUE (makeLink (target, link));
    EXPECT_FALSE (writeNewFile (link, "xyz", 3));
    EXPECT_FALSE (target.exists());
}

TEST (PlainFiles, ReplacingLeavesTheWholeNewFileAndNoTemporary)
{
    Folder f;
    const auto file = f.folder.getChildFile (juce::String (juce::CharPointer_UTF8 ("Pr\xc3\xa9set \xe2\x99\xaa.tavrelpreset")));
    ASSERT_TRUE (replaceFileContents (file, "first", 5));
    ASSERT_TRUE (replaceFileContents (file, "second", 6));
    EXPECT_EQ (file.loadFileAsString(), "second");
    EXPECT_EQ (namesIn (f.folder), juce::StringArray (file.getFileName())) << "a temporary file was left behind";

    juce::String error;
    EXPECT_FALSE (replaceFileContents (f.folder.getChildFile ("missing/x.txt"), "x", 1, &error));
    EXPECT_TRUE (error.contains ("missing")) << error;
}

TEST (PlainFiles, ReplacingRefusesALinkAndLeavesWhatItPointsTo)
{
    SKIP_WITHOUT_LINKS();
    Folder f;
    const auto elsewhere = f.folder.getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("untouched", false, false, "\n"));
    const auto link = f.folder.getChildFile ("state.txt");
    ASSERT_TRUE (makeLink (elsewhere, link));
    EXPECT_FALSE (replaceFileContents (link, "new", 3));
    EXPECT_EQ (elsewhere.loadFileAsString(), "untouched");
    EXPECT_TRUE (isLinkOrReparsePoint (link));
}

TEST (PlainFiles, MoveReplacingPutsTheFileInPlaceInOneStep)
{
    Folder f;
    const auto from = f.folder.getChildFile ("from.part"), to = f.folder.getChildFile ("to.wav");
    ASSERT_TRUE (from.replaceWithText ("new", false, false, "\n"));
    ASSERT_TRUE (to.replaceWithText ("old", false, false, "\n"));
    ASSERT_TRUE (moveReplacing (from, to));
    EXPECT_FALSE (from.exists());
    EXPECT_EQ (to.loadFileAsString(), "new");

    juce::String error;
    EXPECT_FALSE (moveReplacing (from, to, &error));
    EXPECT_TRUE (error.startsWith ("cannot put " + to.getFullPathName() + " in place: ")) << error;
    EXPECT_EQ (to.loadFileAsString(), "new");
}

TEST (UserFolders, AreLookedUpWithoutBeingCreated)
{
   #if ! JUCE_WINDOWS
    // A home whose folders do not exist yet: the lookup names them and makes none of them.
    Folder f;
    const auto home = f.folder.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto oldConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    const auto roaming = roamingDataFolder();
    const auto documents = documentsFolder();
    ::setenv ("HOME", oldHome.toRawUTF8(), 1);
    if (oldConfig.isNotEmpty())
        ::setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
    EXPECT_EQ (roaming, home.getChildFile (".config"));
    EXPECT_TRUE (documents.isAChildOf (home)) << documents.getFullPathName();
    EXPECT_TRUE (namesIn (home).isEmpty()) << namesIn (home).joinIntoString (", ");
   #else
    // The shell's folders of the user running the tests.
    EXPECT_TRUE (roamingDataFolder().isDirectory()) << roamingDataFolder().getFullPathName();
    EXPECT_NE (documentsFolder(), juce::File());
   #endif
}
