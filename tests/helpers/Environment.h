#pragma once

// An environment variable of this process set while the object lives and put back after, on
// Linux and on Windows alike (a child process started meanwhile inherits it).

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace tavrel::test
{

inline void setEnvironmentVariable (const juce::String& name, const std::optional<juce::String>& value)
{
   #if JUCE_WINDOWS
    // The C runtime's copy (getenv) and the system's (what a child inherits) both.
    _wputenv_s (name.toWideCharPointer(), value ? value->toWideCharPointer() : L"");
    SetEnvironmentVariableW (name.toWideCharPointer(), value ? value->toWideCharPointer() : nullptr);
   #else
    if (value)
        ::setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
    else
        ::unsetenv (name.toRawUTF8());
   #endif
}

class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const juce::String& variable, const std::optional<juce::String>& value) : name (variable)
    {
        if (const char* before = std::getenv (name.toRawUTF8()))
            saved = juce::String::fromUTF8 (before);
        setEnvironmentVariable (name, value);
    }

    ~ScopedEnvironmentVariable() { setEnvironmentVariable (name, saved); }

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    juce::String name;
    std::optional<juce::String> saved;
};

} // namespace tavrel::test
