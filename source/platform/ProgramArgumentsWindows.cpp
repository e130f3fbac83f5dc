/*
 * Converts the UTF-16 command line to owned UTF-8 strings, falling back to argv if it cannot be
 * split, then collects pointers once the strings no longer move.
 */
#include "platform/ProgramArguments.h"

#include <windows.h>
#include <shellapi.h>

namespace quillmerefx::platform
{

namespace
{
    std::string utf8Of (const wchar_t* text)
    {
        const int bytes = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        // The count includes the closing null: "é" gives 3, hence a 2-byte string; 1 is empty
        // text, 0 a failure.
        if (bytes <= 1)
            return {};
        std::string utf8 ((size_t) bytes - 1, '\0');
        WideCharToMultiByte (CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
        return utf8;
    }
} // namespace

ProgramArguments::ProgramArguments (int argc, char* argv[])
{
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 0; i < count; ++i)
            texts.push_back (utf8Of (wide[i]));
        // The array and its strings are one block.
        LocalFree (wide);
    }
    else
    {
        for (int i = 0; i < argc; ++i)
            texts.emplace_back (argv[i] != nullptr ? argv[i] : "");
    }
    for (const auto& t : texts)
        pointers.push_back (t.c_str());
    pointers.push_back (nullptr);
}

} // namespace quillmerefx::platform
