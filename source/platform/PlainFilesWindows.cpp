/*
 * Does the plain-file work through Win32 calls on UTF-16 paths. Reading opens whatever is at the
 * path, a link itself included, and judges it by its handle before taking any bytes. Writing
 * creates, fills, flushes and closes a new file, which moveReplacing can then put over another.
 * Failures turn the thread's last error code into text for the caller.
 */
#include "platform/PlainFiles.h"

#include <windows.h>

namespace quillmerefx::platform
{

namespace
{
    bool failed (juce::String* error, const juce::String& what, const juce::File& file, const char* after = "")
    {
        // Taken before anything else, since the string work and FormatMessageW below may overwrite
        // the thread's last error.
        const auto code = GetLastError();
        if (error != nullptr)
        {
            WCHAR text[512] {};
            // No insert arguments are passed, so placeholders such as %1 must stay as they are. A
            // length of 0 means the system has no text, and the bare number is shown.
            const auto length = FormatMessageW (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                                0, text, (DWORD) std::size (text), nullptr);
            *error = what + " " + file.getFullPathName() + after + ": "
                     + (length > 0 ? juce::String (text).trim() : "error " + juce::String ((juce::int64) code));
        }
        return false;
    }
} // namespace

bool isLinkOrReparsePoint (const juce::File& file)
{
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a reparse point.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

PlainFileRead readPlainFile (const juce::File& file, size_t maxBytes)
{
    PlainFileRead result;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so it is seen and refused below.
    const auto name = file.getFullPathName();
    const HANDLE h = CreateFileW (name.toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        const auto code = GetLastError();
        // A missing folder on the way counts as missing, just like a missing file.
        result.outcome = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PlainFileRead::Outcome::missing
                                                                                      : PlainFileRead::Outcome::refused;
        return result;
    }

    BY_HANDLE_FILE_INFORMATION info {};
    // Asked of the handle, so a swap at the path after the open changes nothing. The file type
    // test turns away pipes and consoles.
    bool ok = GetFileInformationByHandle (h, &info)
              && (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0
              && GetFileType (h) == FILE_TYPE_DISK;
    if (ok)
    {
        result.bytes.setSize (maxBytes + 1);
        size_t size = 0;
        while (size < result.bytes.getSize())
        {
            DWORD got = 0;
            // ReadFile counts in 32 bits, so larger requests are cut to 1 GiB: 2.5 GiB takes at
            // least three calls.
            const auto want = (DWORD) juce::jmin<size_t> (result.bytes.getSize() - size, 1u << 30);
            if (! ReadFile (h, static_cast<char*> (result.bytes.getData()) + size, want, &got, nullptr))
                ok = false;
            // A successful read of 0 bytes is the end of the file.
            if (! ok || got == 0)
                break;
            size += got;
        }
        result.bytes.setSize (size);
    }
    CloseHandle (h);
    result.outcome = ok ? PlainFileRead::Outcome::read : PlainFileRead::Outcome::refused;
    if (! ok)
        result.bytes.reset();
    return result;
}

bool writeNewFile (const juce::File& file, const void* data, size_t size, juce::String* error)
{
    // CREATE_NEW fails on anything already at the name, a link included.
    const auto name = file.getFullPathName();
    // Share mode 0 keeps others from opening the file until it is closed.
    const HANDLE h = CreateFileW (name.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return failed (error, "cannot create", file);

    const auto* bytes = static_cast<const char*> (data);
    bool ok = true;
    while (ok && size > 0)
    {
        DWORD written = 0;
        const auto chunk = (DWORD) juce::jmin<size_t> (size, 1u << 30);
        // Success with nothing written counts as failure, or the loop could run forever.
        if (! WriteFile (h, bytes, chunk, &written, nullptr) || written == 0)
        {
            ok = failed (error, "cannot write", file);
            break;
        }
        bytes += written;
        size -= written;
    }
    if (ok && ! FlushFileBuffers (h))
        ok = failed (error, "cannot write", file);
    if (! CloseHandle (h) && ok)
        ok = failed (error, "cannot write", file);
    // Must come after CloseHandle: the handle shares no delete access, so deleting while it is
    // open would fail.
    if (! ok)
        DeleteFileW (name.toWideCharPointer());
    return ok;
}

bool moveReplacing (const juce::File& from, const juce::File& to, juce::String* error)
{
    const auto source = from.getFullPathName(), target = to.getFullPathName();
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy,
    // which would not be one step.
    if (! MoveFileExW (source.toWideCharPointer(), target.toWideCharPointer(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failed (error, "cannot put", to, " in place");
    return true;
}

} // namespace quillmerefx::platform
