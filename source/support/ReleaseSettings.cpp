/*
 * Turns three build-time macros into a settings value, built afresh on each call to current()
 * unless a test override is in place, and derives display text from it.
 */
#include "support/ReleaseSettings.h"

#ifndef TAVREL_WEBSITE
 #define TAVREL_WEBSITE ""
#endif
#ifndef TAVREL_SUPPORT_EMAIL
 #define TAVREL_SUPPORT_EMAIL ""
#endif
#ifndef TAVREL_IMPRINT
 #define TAVREL_IMPRINT ""
#endif

namespace quillmerefx::support
{

namespace
{
    std::optional<ReleaseSettings> testSettings;
} // namespace

juce::String ReleaseSettings::websiteHost() const
{
    auto host = website.fromFirstOccurrenceOf ("://", false, false);
    if (host.isEmpty())
        host = website;
    return host.upToFirstOccurrenceOf ("/", false, false);
}

juce::String ReleaseSettings::imprintText() const
{
    juce::String text = "QUILLMEREFX\n";
    for (const auto& line : imprint)
        text << line << "\n";
    text << juce::String::fromUTF8 ("\xc2\xa9 2026 QUILLMEREFX. All rights reserved.\n\n");
    return text;
}

ReleaseSettings ReleaseSettings::current()
{
    if (testSettings)
        return *testSettings;
    ReleaseSettings s;
    s.website = juce::String (TAVREL_WEBSITE).trimCharactersAtEnd ("/");
    s.supportEmail = TAVREL_SUPPORT_EMAIL;
    // "A||B" splits into three tokens; the empty one is dropped next, so the imprint gets no blank
    // line.
    s.imprint = juce::StringArray::fromTokens (TAVREL_IMPRINT, "|", "");
    s.imprint.removeEmptyStrings();
    return s;
}

void ReleaseSettings::overrideForTesting (std::optional<ReleaseSettings> settings)
{
    testSettings = std::move (settings);
}

} // namespace quillmerefx::support
