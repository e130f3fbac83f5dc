/*
 * Hands a link to the opener a test has installed, or else to the system's default browser, and
 * returns the result.
 */
#include "support/Links.h"

namespace quillmerefx::support
{

namespace
{
    std::function<bool (const juce::String&)> testOpener;
} // namespace

bool openLink (const juce::String& link)
{
    if (testOpener)
        return testOpener (link);
    return juce::URL::createWithoutParsing (link).launchInDefaultBrowser();
}

void setLinkOpenerForTesting (std::function<bool (const juce::String&)> opener)
{
    testOpener = std::move (opener);
}

} // namespace quillmerefx::support
