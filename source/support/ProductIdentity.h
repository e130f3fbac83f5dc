#pragma once

#include <juce_core/juce_core.h>

namespace quillmerefx::support
{

/** What the maker's support parts say about the product they sit in, handed over by that
    product: these parts know nothing of any product of their own. */
struct ProductIdentity
{
    juce::String name;         // "Tavrel": the about text, the bug report and the mail subject
    juce::String version;      // the build's version: the same three, and the manual's anchor
    juce::String description;  // one line under the name on the about page
    juce::String slug;         // the product's folder below the web site's /manuals/
    juce::File sharedFolder;   // where the maker's products share the support reminder's state
};

} // namespace quillmerefx::support
