#pragma once

#include <string>
#include <vector>

namespace quillmerefx::platform
{

/** A program's arguments as UTF-8 text, whatever letters they hold. On Linux they are argv as
    the system hands them over (UTF-8 on any current system). On Windows argv holds them in the
    system's ANSI code page, which cannot spell most names (a folder called "Jürgen" on a Greek or
    Japanese system, any letter outside it); the arguments are taken again from the UTF-16
    command line instead, split as the C runtime splits it. */
class ProgramArguments
{
public:
    ProgramArguments (int argc, char* argv[]);

    int count() const noexcept { return (int) pointers.size() - 1; }
    /** Like argv: count() arguments, then a null pointer; valid while this object lives. */
    const char* const* values() const noexcept { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

} // namespace quillmerefx::platform
