/*
 * Copies argv into owned strings, taking pointers only when all are stored, since growing the
 * vector moves them.
 */
#include "platform/ProgramArguments.h"

namespace quillmerefx::platform
{

ProgramArguments::ProgramArguments (int argc, char* argv[])
{
    for (int i = 0; i < argc; ++i)
        texts.emplace_back (argv[i] != nullptr ? argv[i] : "");
    for (const auto& t : texts)
        pointers.push_back (t.c_str());
    pointers.push_back (nullptr);
}

} // namespace quillmerefx::platform
