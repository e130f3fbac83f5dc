#include "platform/PlainFiles.h"

namespace quillmerefx::platform
{

bool replaceFileContents (const juce::File& target, const void* data, size_t size, juce::String* error)
{
    const auto fail = [error] (const juce::String& why)
    {
        if (error != nullptr)
            *error = why;
        return false;
    };
    if (isLinkOrReparsePoint (target))
        return fail (target.getFullPathName() + " is a link");
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return fail ("the folder " + folder.getFullPathName() + " is missing");

    // Hidden and with an extension of its own, so an interrupted write is never taken for the
    // file itself (a preset menu, say, lists only its own extension). A fresh name every time,
    // created exclusively, so nothing planted there is ever written through.
    juce::File temporary;
    bool created = false;
    for (int attempt = 0; attempt < 8 && ! created; ++attempt)
    {
        temporary = folder.getChildFile ("." + target.getFileName() + "." + juce::Uuid().toString() + ".tmp");
        if (temporary.exists() || isLinkOrReparsePoint (temporary))
            continue;
        if (! writeNewFile (temporary, data, size, error))
            return false;
        created = true;
    }
    if (! created)
        return fail ("no free temporary name beside " + target.getFullPathName());

    if (! moveReplacing (temporary, target, error))
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}

} // namespace quillmerefx::platform
