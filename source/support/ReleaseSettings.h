#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace quillmerefx::support
{

/** The maker's addresses, set when the plug-in is built (TAVREL_WEBSITE, TAVREL_SUPPORT_EMAIL,
    TAVREL_IMPRINT with its lines separated by "|").
    Both are empty unless the build names them: without a web site the web actions are disabled
    and the support reminder never shows; without a support address the mail and copy-address
    actions are disabled. Message thread. */
struct ReleaseSettings
{
    juce::String website;       // the site's root, e.g. "https://example.com", without a trailing slash
    juce::String supportEmail;  // a plain address
    juce::StringArray imprint;  // the maker's responsible person and postal address, line by line

    bool hasWebsite() const { return website.isNotEmpty(); }
    bool hasSupportEmail() const { return supportEmail.isNotEmpty(); }

    /** The host part of the web site ("example.com"), for buttons and the About text. */
    juce::String websiteHost() const;

    /** The imprint as the About page shows it: the maker's name, the configured lines, the
        rights notice, each on its own line, then an empty line. */
    juce::String imprintText() const;

    /** The build's settings, unless a test has put others in place. */
    static ReleaseSettings current();

    /** Tests run with addresses of their own; nullopt returns to the build's. */
    static void overrideForTesting (std::optional<ReleaseSettings> settings);
};

} // namespace quillmerefx::support
