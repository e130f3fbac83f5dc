#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quillmerefx::support
{

/** Opens a web or mail link with the system's default handler, exactly as written (the link is
    not parsed again, so percent-encoding stays as made). False when it could not be launched; on
    Linux a launch counts as made once the handler process has started. Message thread. */
bool openLink (const juce::String& link);

/** Tests see the links instead of opening them; an empty function restores the system's. */
void setLinkOpenerForTesting (std::function<bool (const juce::String&)> opener);

} // namespace quillmerefx::support
