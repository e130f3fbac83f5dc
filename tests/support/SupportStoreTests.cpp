// The support reminder's shared state, without a window: when it shows, what each answer
// writes, the file it refuses and never rewrites, symbolic links and FIFOs, and the visible lock
// between two holders in one process and across two processes. Every test works in a temporary
// folder, never in the user's own.

#include "support/SupportStore.h"

#include "helpers/Environment.h"
#include "helpers/FileLinks.h"
#include "platform/ExclusiveFileLock.h"
#include "platform/PlainFiles.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <spawn.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>

// POSIX leaves it to the program to declare environ. posix_spawn below hands it to the child, so
// /bin/sh gets this process's environment, including the PATH it needs to find flock, touch and
// sleep.
extern char** environ;
#endif

using namespace quillmerefx::support;

namespace
{
    // The tests pass the time in as milliseconds instead of reading the clock, so a week goes by
    // in one call. Small made-up times such as 1000 keep the numbers in the state file readable,
    // and 100 * week lies far past any due date written here.
    constexpr int64_t week = supportQuietIntervalMs;

    struct Folder
    {
        // createTempFile picks an unused name but creates nothing, so the folder is made here.
        // Tests declare the Folder before the store: locals are destroyed in reverse order, so the
        // store is gone before its folder is deleted.
        Folder() { folder.createDirectory(); }
        ~Folder() { folder.deleteRecursively(); }
        juce::File folder = juce::File::createTempFile ("tavrel-support");
    };

    // A file that cannot be opened reads as an empty string, so a missing state file fails the
    // comparison rather than stopping the test.
    juce::String text (const SupportStore& s) { return s.stateFile().loadFileAsString(); }

    // The last argument matters: JUCE would otherwise turn line ends into carriage return and line
    // feed, which the store refuses. An ASSERT in a helper returns from the helper alone, so a
    // failed write marks the test as failed but does not end it.
    void writeState (const SupportStore& s, const juce::String& t) { ASSERT_TRUE (s.stateFile().replaceWithText (t, false, false, "\n")); }
} // namespace

TEST (SupportStore, TheFirstVisibleEditorStartsAQuietWeekAndShowsNothing)
{
    // The state file has five lines, each ended by a line feed: the version, when the editor was
    // first seen, when the panel is next due, the last seen time, and 1 or 0 for "don't show
    // again". The expected texts below are these lines in that order.
    Folder f;
    SupportStore store (f.folder.getChildFile ("Shared")); // not there yet: made on first use
    EXPECT_FALSE (store.tryAcquireShow (1000));
    EXPECT_EQ (text (store), "1\n1000\n" + juce::String (1000 + week) + "\n1000\n0\n");
    EXPECT_FALSE (store.holdsVisibleLock());

    // Still waiting: only lastSeenMs moves.
    EXPECT_FALSE (store.tryAcquireShow (5000));
    EXPECT_EQ (text (store), "1\n1000\n" + juce::String (1000 + week) + "\n5000\n0\n");

    // Due: shown, and the date it was due stays.
    EXPECT_TRUE (store.tryAcquireShow (1000 + week));
    // The due time itself counts as due: showing at exactly 1000 + week succeeds, not one
    // millisecond later. Success also means that this store now holds the visible lock, which is
    // what makes the second call at the same time return false.
    EXPECT_TRUE (store.holdsVisibleLock());
    EXPECT_EQ (text (store), "1\n1000\n" + juce::String (1000 + week) + "\n" + juce::String (1000 + week) + "\n0\n");
    EXPECT_FALSE (store.tryAcquireShow (1000 + week)) << "already showing";
}

TEST (SupportStore, NotNowPostponesAWeekAndDontShowAgainStopsForGood)
{
    Folder f;
    SupportStore store (f.folder);
    writeState (store, "1\n1000\n2000\n2000\n0\n");
    ASSERT_TRUE (store.tryAcquireShow (3000));
    // The new week runs from the answer at 4000, not from the show at 3000 or the old due date of
    // 2000, so the next date is 4000 + week.
    EXPECT_TRUE (store.recordAnswer (4000, false));
    EXPECT_EQ (text (store), "1\n1000\n" + juce::String (4000 + week) + "\n4000\n0\n");
    // A store that still holds the visible lock refuses to show again, so it must be released
    // before the next round can start.
    store.releaseVisibleLock();

    ASSERT_TRUE (store.tryAcquireShow (4000 + week));
    // Answering "don't show again" sets the fifth line to 1 and moves the last seen time on by 5,
    // but leaves the due date alone. From then on the flag decides, as the call at 100 * week
    // shows.
    EXPECT_TRUE (store.recordAnswer (4000 + week + 5, true));
    EXPECT_EQ (text (store), "1\n1000\n" + juce::String (4000 + week) + "\n" + juce::String (4000 + week + 5) + "\n1\n");
    store.releaseVisibleLock();
    EXPECT_FALSE (store.tryAcquireShow (100 * week)) << "never again";
}

TEST (SupportStore, ANotNowOnAClockBehindTheLastSeenTimeWritesNothing)
{
    Folder f;
    SupportStore store (f.folder);
    writeState (store, "1\n1000\n2000\n2000\n0\n");
    ASSERT_TRUE (store.tryAcquireShow (9000));
    // Taken after the show, so it already holds 9000 as the last seen time. An answer at 8000 is
    // behind that: it still returns true, so the panel can close, but the file must stay byte for
    // byte the same.
    const auto before = text (store);
    EXPECT_TRUE (store.recordAnswer (8000, false)) << "hidden all the same";
    EXPECT_EQ (text (store), before);

    // A clock behind the last seen time does not show the panel either.
    store.releaseVisibleLock();
    // 8500 is well past the due date of 2000, so the refusal can come only from its being earlier
    // than the last seen time of 9000.
    EXPECT_FALSE (store.tryAcquireShow (8500));
    EXPECT_EQ (text (store), before);
}

TEST (SupportStore, AnInvalidFileIsNeverShownAndNeverRewritten)
{
    const struct Case
    {
        const char* what;
        // Kept as raw bytes and written with replaceWithData, so that no text conversion changes
        // the line ends or the length under test.
        std::string bytes;
    } cases[] {
        { "carriage return", "1\r\n1000\n2000\n2000\n0\n" },
        { "sixth line", "1\n1000\n2000\n2000\n0\n7\n" },
        { "plus sign", "1\n+1000\n2000\n2000\n0\n" },
        { "161 bytes", "1\n1000\n2000\n2000\n0\n" + std::string (141, '0') },
        { "no final line feed", "1\n1000\n2000\n2000\n0" },
        { "version 2", "2\n1000\n2000\n2000\n0\n" },
        { "dontShowAgain 2", "1\n1000\n2000\n2000\n2\n" },
        { "next before first", "1\n1000\n999\n2000\n0\n" },
        { "first seen 0", "1\n0\n2000\n2000\n0\n" },
        { "beyond 64 bits", "1\n1000\n99999999999999999999\n2000\n0\n" },
        { "empty", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Folder f;
        SupportStore store (f.folder);
        // JUCE's replaceWithData deletes the file when it is given no bytes, so the empty case
        // needs create() instead. The check that follows matters for the same reason: a missing
        // file counts as first use and would get a fresh state written.
        ASSERT_TRUE (c.bytes.empty() ? store.stateFile().create().wasOk() : store.stateFile().replaceWithData (c.bytes.data(), c.bytes.size()));
        ASSERT_TRUE (store.stateFile().existsAsFile());
        EXPECT_FALSE (store.readState().has_value());
        EXPECT_FALSE (store.tryAcquireShow (100 * week));
        // Even "don't show again" is not worth overwriting a file the store cannot read: the
        // answer returns false and the bytes stay as they were.
        EXPECT_FALSE (store.recordAnswer (100 * week, true));
        juce::MemoryBlock after;
        store.stateFile().loadFileAsData (after);
        EXPECT_EQ (after.toString().toStdString(), c.bytes) << "rewritten";
    }

    // Exactly 160 bytes is still fine.
    Folder f;
    SupportStore store (f.folder);
    // Leading zeros stretch a valid file to the limit without changing its numbers: 2 + 141 + 5 +
    // 5 + 5 + 2 = 160 bytes.
    const juce::String padded = "1\n" + juce::String::repeatedString ("0", 141) + "1000\n2000\n2000\n0\n";
    ASSERT_EQ (padded.length(), 160);
    writeState (store, padded);
    EXPECT_TRUE (store.readState().has_value());
}

TEST (SupportStore, ALinkOrReparsePointIsRefusedAndLeftAsItIs)
{
    // Counts the kinds of link this system let the test make. A kind that cannot be made is passed
    // over, and the test is skipped as a whole only when none could be.
    int madeKinds = 0;
    for (const auto& kind : tavrel::test::linkKinds())
    {
        SCOPED_TRACE (kind.name);
        {
            // The state file.
            Folder f;
            SupportStore store (f.folder);
            // make puts the link at the state file's path and returns what it points to, or an
            // empty File when it cannot. The target may be a file or a folder holding inside.txt,
            // hence the two ways of checking it below.
            const auto target = kind.make (f.folder, store.stateFile());
            if (target == juce::File())
                continue;
            ++madeKinds;
            // A file target gets a valid state that is long due, so a refusal must come from the
            // link and not from the content behind it.
            if (target.existsAsFile())
                ASSERT_TRUE (target.replaceWithText ("1\n1000\n2000\n2000\n0\n", false, false, "\n"));
            EXPECT_FALSE (store.readState().has_value());
            EXPECT_FALSE (store.tryAcquireShow (100 * week));
            EXPECT_FALSE (store.recordAnswer (100 * week, true));
            EXPECT_TRUE (quillmerefx::platform::isLinkOrReparsePoint (store.stateFile())) << "the link was replaced";
            if (target.existsAsFile())
                EXPECT_EQ (target.loadFileAsString(), "1\n1000\n2000\n2000\n0\n");
            else
                EXPECT_EQ (target.getChildFile ("inside.txt").loadFileAsString(), "untouched");
        }
        {
            // A lock file.
            Folder f;
            SupportStore store (f.folder);
            writeState (store, "1\n1000\n2000\n2000\n0\n");
            // Here the state file is real and due, and the link stands where the state lock
            // belongs. Without that lock the store may neither show nor write, so even the last
            // seen time stays at 2000.
            ASSERT_NE (kind.make (f.folder, store.stateLockFile()), juce::File());
            EXPECT_FALSE (openLockFile (store.stateLockFile()).isHeld());
            EXPECT_FALSE (store.tryAcquireShow (100 * week));
            EXPECT_EQ (text (store), "1\n1000\n2000\n2000\n0\n");
        }
    }
    if (madeKinds == 0)
        GTEST_SKIP() << "this system makes no symbolic links or reparse points for this user";
}

#if ! JUCE_WINDOWS
TEST (SupportStore, AFifoNeitherBlocksNorIsRewritten)
{
    // Read without waiting for a writer, refused, left as it is.
    Folder f;
    SupportStore store (f.folder);
    ASSERT_EQ (::mkfifo (store.stateFile().getFullPathName().toRawUTF8(), 0600), 0);
    // Opening a FIFO for reading normally waits until a writer appears, and none ever does here,
    // so a plain open would hang the test. The counter is unsigned, so the difference stays right
    // even if it wraps in between.
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (store.readState().has_value());
    EXPECT_FALSE (store.tryAcquireShow (100 * week));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
    // lstat looks at the path itself, and the mode shows whether the FIFO is still there or was
    // replaced by an ordinary file.
    struct stat info {};
    ASSERT_EQ (::lstat (store.stateFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}
#endif

TEST (SupportStore, TwoHoldersInOneProcessShowThePanelOnlyOnce)
{
    Folder f;
    // Two stores on one folder stand for two editors in one host process. Each must open the lock
    // file for itself, since the lock has to keep them apart although they share the process.
    SupportStore first (f.folder), second (f.folder);
    writeState (first, "1\n1000\n2000\n2000\n0\n");
    EXPECT_TRUE (first.tryAcquireShow (3000));
    EXPECT_FALSE (second.tryAcquireShow (3001)) << "the visible lock is per open file, not per process";
    first.releaseVisibleLock();
    EXPECT_TRUE (second.tryAcquireShow (3002));
}

#if ! JUCE_WINDOWS
TEST (SupportStore, AnotherProcessShowingThePanelKeepsItHiddenHere)
{
    Folder f;
    SupportStore store (f.folder);
    writeState (store, "1\n1000\n2000\n2000\n0\n");

    // A child process (flock on its own descriptor) holds the visible lock until it is killed.
    // touch must not inherit the descriptor: the kill may come while the shell still waits for
    // it, and a touch still exiting would hold the lock a moment after the shell is gone.
    const auto lockPath = store.visibleLockFile().getFullPathName().toStdString();
    // flock -n gives up at once instead of waiting, and the .held file appears only after the lock
    // is taken. The last exec turns the shell itself into sleep, so the process id from
    // posix_spawn is the one holding the descriptor, and killing it frees the lock.
    const std::string script = "exec 9>'" + lockPath + "' && flock -n 9 && touch '" + lockPath + ".held' 9>&- && exec sleep 30";
    const char* argv[] { "/bin/sh", "-c", script.c_str(), nullptr };
    pid_t child = -1;
    ASSERT_EQ (posix_spawn (&child, "/bin/sh", nullptr, nullptr, const_cast<char* const*> (argv), environ), 0);
    const juce::File held (lockPath + ".held");
    // Waits up to 5 s, in steps of 10 ms, for the child to report the lock. Trying earlier could
    // find the lock still free and show the panel.
    for (int i = 0; i < 500 && ! held.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (held.existsAsFile()) << "the child did not take the lock";

    EXPECT_FALSE (store.tryAcquireShow (3000));
    ::kill (child, SIGTERM);
    // waitpid returns once the child has ended and its descriptors are closed, so the lock is free
    // before the next try and no zombie process is left.
    int status = 0;
    ::waitpid (child, &status, 0);
    EXPECT_TRUE (store.tryAcquireShow (3001)) << "free again once the other process is gone";
}
#else
// The other process is this test program again, running only the child below: it takes the
// visible lock with LockFileEx, says so, and waits until it is ended.
TEST (SupportStore, AnotherProcessShowingThePanelKeepsItHiddenHere)
{
    Folder f;
    SupportStore store (f.folder);
    writeState (store, "1\n1000\n2000\n2000\n0\n");

    const auto held = juce::File (store.visibleLockFile().getFullPathName() + ".held");
    juce::ChildProcess child;
    {
        // The variable is set just long enough for the child to inherit it. It must be gone again
        // afterwards, because SupportStoreChild also belongs to this program's normal run and
        // would otherwise take the lock and sleep there too.
        const tavrel::test::ScopedEnvironmentVariable lockToHold ("TAVREL_LOCK_CHILD", store.visibleLockFile().getFullPathName());
        ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                      "--gtest_filter=SupportStoreChild.HoldsTheLockUntilEnded" },
                                  0));
    }
    for (int i = 0; i < 1000 && ! held.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (held.existsAsFile()) << "the child did not take the lock";

    EXPECT_FALSE (store.tryAcquireShow (3000));
    EXPECT_TRUE (child.kill());
    EXPECT_TRUE (child.waitForProcessToFinish (10000));
    // The system gives a lock back when its process is gone, a moment after the process ends.
    bool shown = false;
    // Tries for about 2 s. The time passed in grows with each try, so no try is behind an earlier
    // one and refused for that reason.
    for (int i = 0; i < 200 && ! shown; ++i)
    {
        shown = store.tryAcquireShow (3001 + i);
        if (! shown)
            juce::Thread::sleep (10);
    }
    EXPECT_TRUE (shown) << "free again once the other process is gone";
}

TEST (SupportStoreChild, HoldsTheLockUntilEnded)
{
    // Without the variable this is an ordinary run of the whole test program, and the test steps
    // aside.
    const auto path = juce::SystemStats::getEnvironmentVariable ("TAVREL_LOCK_CHILD", {});
    if (path.isEmpty())
        GTEST_SKIP() << "run by AnotherProcessShowingThePanelKeepsItHiddenHere only";
    const juce::File lockFile (path);
    auto lock = quillmerefx::platform::ExclusiveFileLock::tryAcquire (lockFile);
    ASSERT_TRUE (lock.isHeld());
    // The file is the signal the parent waits for, so it may be created only once the lock is
    // held. The sleep after it keeps the lock object alive, and its 30 s are the longest the child
    // lingers if nobody ends it.
    ASSERT_TRUE (juce::File (path + ".held").create().wasOk());
    juce::Thread::sleep (30000);
}
#endif

TEST (SupportStore, TimesNearTheEndOfTheRangeAreNotUsable)
{
    EXPECT_FALSE (isUsableSupportTime (0));
    EXPECT_TRUE (isUsableSupportTime (1));
    // This is the largest 64-bit value less 604,800,000, the milliseconds in a week. A later time
    // plus the quiet week would overflow the due date, so one millisecond more is refused, and
    // below it must not even create a state file.
    EXPECT_TRUE (isUsableSupportTime (9223372036249975807LL));
    EXPECT_FALSE (isUsableSupportTime (9223372036249975808LL));
    Folder f;
    SupportStore store (f.folder);
    EXPECT_FALSE (store.tryAcquireShow (9223372036249975808LL));
    EXPECT_FALSE (store.stateFile().exists());
}
