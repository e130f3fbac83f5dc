// What the operating system provides, as the presets, the support store and the renderer use it:
// locks that exclude each other within one process, plain files that are never reached through a
// link, and replacement that leaves either the old file or the whole new one.

#include "platform/ExclusiveFileLock.h"
#include "platform/PlainFiles.h"
#include "platform/UserFolders.h"
#include "helpers/FileLinks.h"
#include "helpers/ScopedUserFolders.h"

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
    // The member below is initialised before this body runs, so the path is already complete when
    // the folder is made.
    Folder() { folder.createDirectory(); }
    // A Folder must be declared before the locks and files used in it: locals are destroyed in
    // reverse order, so everything declared later is gone before the folder is deleted. Links
    // inside are removed as links; the deletion does not go through them.
    ~Folder() { folder.deleteRecursively(); }
    // The name is given as UTF-8 explicitly because a plain char literal handed to juce::String is
    // taken as ASCII. The Uuid keeps test runs at the same time out of each other's folder.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile (juce::String (juce::CharPointer_UTF8 ("tavrel-platform-J\xc3\xbcrgen-\xe6\x97\xa5\xe6\x9c\xac-")) + juce::Uuid().toString());
};

/** Runs `check` once for each kind of link this system can make, at a fresh path in a fresh
    folder; skips the test when it can make none. */
#define FOR_EACH_LINK_KIND(linkName, check)                                                         \
    {                                                                                                \
        int madeKinds = 0;                                                                           \
        for (const auto& kind : tavrel::test::linkKinds())                                           \
        {                                                                                            \
            SCOPED_TRACE (kind.name);                                                                \
            Folder f;                                                                                \
            const auto link = f.folder.getChildFile (linkName);                                      \
            const auto target = kind.make (f.folder, link);                                          \
            if (target == juce::File())                                                              \
                continue;                                                                            \
            ++madeKinds;                                                                             \
            check                                                                                    \
        }                                                                                            \
        if (madeKinds == 0)                                                                          \
            GTEST_SKIP() << "this system makes no symbolic links or reparse points for this user";   \
    }

// Lists one level only and does not ask for hidden entries to be left out, so a leftover temporary
// with a dot name shows up too.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    // Directory order differs between file systems; a case-sensitive sort makes the result
    // comparable with a fixed list.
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
    // Locks owned by the process, such as POSIX fcntl record locks, would let this second attempt
    // through, so this line fails if the lock is ever built on them.
    EXPECT_FALSE (ExclusiveFileLock::tryAcquire (file).isHeld()) << "a lock belongs to its open file, not the process";

    // Moved, it is still held; the moved-from object holds nothing and releases nothing.
    auto moved = std::move (first);
    // Using the object after the move is deliberate: its state then is part of what is tested.
    EXPECT_FALSE (first.isHeld());
    first.release();
    // Asked again after the release on the moved-from object, and after an earlier failed attempt
    // has come and gone: neither may have freed the lock.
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
    // The braces do not shield commas from the preprocessor: a comma in this body outside
    // parentheses would split it into a further macro argument. This holds for each use of the
    // macro.
    FOR_EACH_LINK_KIND ("link.lock", {
        EXPECT_FALSE (ExclusiveFileLock::tryAcquire (link).isHeld());
        EXPECT_TRUE (isLinkOrReparsePoint (link)) << "the refused link was replaced";
        if (target.existsAsFile())
        {
            // Only for links to a file, since a folder is refused anyway. Had the attempt through
            // the link opened the target and kept its lock, this one would fail.
            EXPECT_TRUE (ExclusiveFileLock::tryAcquire (target).isHeld()) << "the refusal took a lock on the target";
        }
    })
}

TEST (PlainFiles, ReadTellsMissingReadAndRefusedApart)
{
    Folder f;
    const auto file = f.folder.getChildFile ("state.txt");
    // Must come before the file is written, while nothing is at the path.
    EXPECT_EQ (readPlainFile (file, 16).outcome, PlainFileRead::Outcome::missing);

    // No Unicode encoding and no header, so the file is exactly ten bytes and the sizes below can
    // be counted on.
    ASSERT_TRUE (file.replaceWithText ("0123456789", false, false, "\n"));
    auto read = readPlainFile (file, 16);
    EXPECT_EQ (read.outcome, PlainFileRead::Outcome::read);
    EXPECT_EQ (read.bytes.toString(), "0123456789");

    // One byte past the limit shows a longer file, and no more is read.
    read = readPlainFile (file, 4);
    // A file over the limit is still reported as read, so a caller has to compare the size with
    // its limit: ten bytes read with a limit of 4 give 5, and 5 > 4 means too long.
    EXPECT_EQ (read.outcome, PlainFileRead::Outcome::read);
    EXPECT_EQ (read.bytes.getSize(), 5u);

    // The counterpart of the link tests: a check that called everything a link would pass there
    // and fail here.
    EXPECT_FALSE (isLinkOrReparsePoint (file));
    EXPECT_EQ (readPlainFile (f.folder, 16).outcome, PlainFileRead::Outcome::refused);
}

TEST (PlainFiles, ReadRefusesALink)
{
    // The outcome must be refused and not missing, so that a caller does not take a link for a
    // free path.
    FOR_EACH_LINK_KIND ("link.txt", {
        EXPECT_TRUE (isLinkOrReparsePoint (link));
        EXPECT_EQ (readPlainFile (link, 16).outcome, PlainFileRead::Outcome::refused);
    })
}

TEST (PlainFiles, WriteNewFileNeverOpensWhatIsAlreadyThere)
{
    Folder f;
    const auto file = f.folder.getChildFile ("new.wav");
    juce::String error;
    ASSERT_TRUE (writeNewFile (file, "abc", 3, &error)) << error;
    EXPECT_EQ (file.loadFileAsString(), "abc");

    EXPECT_FALSE (writeNewFile (file, "xyz", 3, &error));
    // Only the start is compared, as what follows the path may differ between systems.
    EXPECT_TRUE (error.startsWith ("cannot create " + file.getFullPathName())) << error;
    // Both texts are three bytes long, so only the content can show an overwrite; the size would
    // not.
    EXPECT_EQ (file.loadFileAsString(), "abc");
}

TEST (PlainFiles, WriteNewFileDoesNotFollowALink)
{
    FOR_EACH_LINK_KIND ("link.wav", {
        EXPECT_FALSE (writeNewFile (link, "xyz", 3));
        EXPECT_TRUE (isLinkOrReparsePoint (link));
        if (target.existsAsFile())
        {
            EXPECT_EQ (target.loadFileAsString(), "untouched");
        }
    })

    // A link to nothing yet, where the system makes one: nothing is made where it points.
    Folder f;
    // Reached only if at least one kind of link could be made above, because the macro's skip
    // returns from the whole test. The target is deliberately never created.
    const auto target = f.folder.getChildFile ("target.wav");
    const auto link = f.folder.getChildFile ("link.wav");
    if (tavrel::test::makeFileLink (target, link))
    {
        EXPECT_FALSE (writeNewFile (link, "xyz", 3));
        // Opening the link for creation would have made this file, although the link itself looked
        // unchanged.
        EXPECT_FALSE (target.exists());
    }
}

TEST (PlainFiles, ReplacingLeavesTheWholeNewFileAndNoTemporary)
{
    Folder f;
    const auto file = f.folder.getChildFile (juce::String (juce::CharPointer_UTF8 ("Pr\xc3\xa9set \xe2\x99\xaa.tavrelpreset")));
    // Nothing is at the path yet, so this call covers creating the file and the next one covers
    // replacing it.
    ASSERT_TRUE (replaceFileContents (file, "first", 5));
    ASSERT_TRUE (replaceFileContents (file, "second", 6));
    EXPECT_EQ (file.loadFileAsString(), "second");
    EXPECT_EQ (namesIn (f.folder), juce::StringArray (file.getFileName())) << "a temporary file was left behind";

    juce::String error;
    // The parent folder does not exist, so the call has to fail and its error has to name the
    // path.
    EXPECT_FALSE (replaceFileContents (f.folder.getChildFile ("missing/x.txt"), "x", 1, &error));
    EXPECT_TRUE (error.contains ("missing")) << error;
}

TEST (PlainFiles, ReplacingRefusesALinkAndLeavesWhatItPointsTo)
{
    // Two ways of going wrong are told apart: writing through the link changes the target, while
    // renaming over it leaves the target alone but turns the link into a plain file.
    FOR_EACH_LINK_KIND ("state.txt", {
        EXPECT_FALSE (replaceFileContents (link, "new", 3));
        EXPECT_TRUE (isLinkOrReparsePoint (link));
        const auto untouched = target.isDirectory() ? target.getChildFile ("inside.txt") : target;
        EXPECT_EQ (untouched.loadFileAsString(), "untouched");
        if (target.isDirectory())
        {
            // For a link to a folder, a new entry here would mean that something was written
            // inside it.
            EXPECT_EQ (namesIn (target), juce::StringArray ("inside.txt"));
        }
    })
}

TEST (PlainFiles, MoveReplacingPutsTheFileInPlaceInOneStep)
{
    Folder f;
    // Both are in one folder and therefore on one file system, where a rename can replace the
    // destination without copying.
    const auto from = f.folder.getChildFile ("from.part"), to = f.folder.getChildFile ("to.wav");
    ASSERT_TRUE (from.replaceWithText ("new", false, false, "\n"));
    ASSERT_TRUE (to.replaceWithText ("old", false, false, "\n"));
    ASSERT_TRUE (moveReplacing (from, to));
    EXPECT_FALSE (from.exists());
    EXPECT_EQ (to.loadFileAsString(), "new");

    juce::String error;
    // The first move took the source away, so this one has to fail. An implementation that deleted
    // the destination before moving would lose it here, which the last check catches.
    EXPECT_FALSE (moveReplacing (from, to, &error));
    EXPECT_TRUE (error.startsWith ("cannot put " + to.getFullPathName() + " in place: ")) << error;
    EXPECT_EQ (to.loadFileAsString(), "new");
}

TEST (UserFolders, AreLookedUpWithoutBeingCreated)
{
    // User folders that do not exist yet: the lookup makes none of them.
    tavrel::test::ScopedUserFolders user (false);
    // Both lookups run before the listing, so a folder made by either would be seen. Their results
    // are kept for the platform checks below.
    const auto roaming = roamingDataFolder();
    const auto documents = documentsFolder();
    EXPECT_TRUE (namesIn (user.folder()).isEmpty()) << namesIn (user.folder()).joinIntoString (", ");
   #if JUCE_WINDOWS
    // The shell names a per-user folder only once it is there.
    EXPECT_EQ (roaming, juce::File());
    EXPECT_EQ (documents, juce::File());
    ASSERT_TRUE (user.roaming().createDirectory());
    ASSERT_TRUE (user.documents().createDirectory());
    // Looked up a second time in the same process, so an empty answer remembered from the first
    // lookup would fail.
    EXPECT_EQ (roamingDataFolder(), user.roaming());
    EXPECT_EQ (documentsFolder(), user.documents());
   #else
    // The desktop's folders are named below the home folder whether or not they are there.
    EXPECT_EQ (roaming, user.roaming());
    // Only the place below the home folder is checked, not the name.
    EXPECT_TRUE (documents.isAChildOf (user.folder())) << documents.getFullPathName();
   #endif
}

TEST (UserFolders, AFolderWithLettersOutsideAsciiIsNamedAsItIs)
{
    tavrel::test::ScopedUserFolders user (false);
    const auto named = user.folder().getChildFile (juce::String (juce::CharPointer_UTF8 ("J\xc3\xbcrgen \xe6\x97\xa5\xe6\x9c\xac")));
   #if JUCE_WINDOWS
    // The roaming folder moved to a folder whose name only UTF-16 can spell.
    ASSERT_TRUE (named.createDirectory());
    HKEY key = nullptr;
    ASSERT_EQ (RegOpenKeyExW (HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
                              KEY_SET_VALUE, &key), ERROR_SUCCESS);
    // Copied into a string of its own because the pointer belongs to a temporary that ends with
    // this statement.
    const std::wstring path (named.getFullPathName().toWideCharPointer());
    // The size is in bytes and counts the terminating null: a path of 10 characters is stored as
    // (10 + 1) * 2 = 22 bytes.
    RegSetValueExW (key, L"AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*> (path.c_str()), (DWORD) ((path.size() + 1) * sizeof (wchar_t)));
    RegCloseKey (key);
    EXPECT_EQ (roamingDataFolder(), named);
   #else
    // A home folder whose name has such letters.
    ::setenv ("HOME", named.getFullPathName().toRawUTF8(), 1);
    // Unlike on Windows, the folder has not been created: the path is derived from HOME alone.
    EXPECT_EQ (roamingDataFolder(), named.getChildFile (".config"));
   #endif
    // Checked on the path's text on every platform, so letters replaced by substitutes on the way
    // are noticed.
    EXPECT_TRUE (roamingDataFolder().getFullPathName().contains (juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac"))));
}
