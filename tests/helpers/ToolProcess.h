#pragma once

// A program of ours run as a user runs it, with its standard output and error each in a file of
// its own (so each can be checked apart, and neither is a terminal). On Linux with posix_spawn,
// on Windows with CreateProcessW and a command line quoted as the C runtime reads it back.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
extern char** environ;
#endif

namespace tavrel::test
{

/** How a console program's text output ends its lines: Windows' C runtime writes standard output
    in text mode, which turns every line feed into CR LF. */
#if JUCE_WINDOWS
inline const char* const consoleLineEnd = "\r\n";
#else
inline const char* const consoleLineEnd = "\n";
#endif

struct ToolRun
{
    int exitCode = -1;
    juce::String out, err;

    juce::StringArray errLines() const { return juce::StringArray::fromLines (err.trimEnd()); }
};

struct StartedTool
{
   #if JUCE_WINDOWS
    HANDLE process = nullptr;
    bool started() const noexcept { return process != nullptr; }
   #else
    pid_t pid = -1;
    bool started() const noexcept { return pid > 0; }
   #endif
    juce::File outFile, errFile;
};

#if JUCE_WINDOWS
namespace detail
{
    /** One argument as CommandLineToArgvW and the C runtime split it again. */
    inline std::wstring quotedArgument (const std::wstring& a)
    {
        if (! a.empty() && a.find_first_of (L" \t\n\v\"") == std::wstring::npos)
            return a;
        std::wstring q = L"\"";
        for (size_t i = 0;; ++i)
        {
            size_t backslashes = 0;
            while (i < a.size() && a[i] == L'\\')
            {
                ++i;
                ++backslashes;
            }
            if (i == a.size())
            {
                q.append (backslashes * 2, L'\\');
                break;
            }
            if (a[i] == L'"')
                q.append (backslashes * 2 + 1, L'\\');
            else
                q.append (backslashes, L'\\');
            q.push_back (a[i]);
        }
        q.push_back (L'"');
        return q;
    }

    inline HANDLE inheritableFile (const juce::File& file)
    {
        SECURITY_ATTRIBUTES inherit { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
        return CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
} // namespace detail
#endif

inline StartedTool startTool (const juce::File& program, const juce::StringArray& arguments, const juce::File& scratch)
{
    StartedTool started;
    started.outFile = scratch.getChildFile ("stdout.txt");
    started.errFile = scratch.getChildFile ("stderr.txt");
   #if JUCE_WINDOWS
    std::wstring commandLine = detail::quotedArgument (program.getFullPathName().toWideCharPointer());
    for (const auto& a : arguments)
        commandLine += L" " + detail::quotedArgument (a.toWideCharPointer());
    const HANDLE out = detail::inheritableFile (started.outFile), err = detail::inheritableFile (started.errFile);
    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info {};
    if (CreateProcessW (program.getFullPathName().toWideCharPointer(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info))
    {
        CloseHandle (info.hThread);
        started.process = info.hProcess;
    }
    else
    {
        ADD_FAILURE() << "cannot start " << program.getFullPathName() << ": error " << GetLastError();
    }
    CloseHandle (out);
    CloseHandle (err);
   #else
    std::vector<std::string> args { program.getFullPathName().toStdString() };
    for (const auto& a : arguments)
        args.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, started.outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, started.errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = posix_spawn (&started.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
    {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror (spawned);
        started.pid = -1;
    }
   #endif
    return started;
}

/** Waits for the program to end; its exit code (on Linux 128 + the signal that ended it), its
    output and its errors. The two files are removed. */
inline ToolRun finishTool (const StartedTool& started)
{
    ToolRun run;
    if (! started.started())
        return run;
   #if JUCE_WINDOWS
    WaitForSingleObject (started.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess (started.process, &code);
    CloseHandle (started.process);
    run.exitCode = (int) code;
   #else
    int status = 0;
    while (waitpid (started.pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
   #endif
    run.out = started.outFile.loadFileAsString();
    run.err = started.errFile.loadFileAsString();
    started.outFile.deleteFile();
    started.errFile.deleteFile();
    return run;
}

inline ToolRun runToolToItsEnd (const juce::File& program, const juce::StringArray& arguments, const juce::File& scratch)
{
    return finishTool (startTool (program, arguments, scratch));
}

} // namespace tavrel::test
