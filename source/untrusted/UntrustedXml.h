#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tavrel
{

/** Reading XML that came from outside: a host's project or a preset file someone handed over.
    The framework's parser is built for documents we wrote; a few shapes it mishandles are
    refused here before or after it sees them.

    Any thread; nothing shared. */
namespace UntrustedXml
{
    /** Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated
        sequences. (The framework's own check lets overlong forms through, and its writer then
        cuts such a character in half on the next save.) */
    bool isStrictUtf8 (const char* bytes, size_t size) noexcept;

    /** Decodes strictly checked UTF-8 bytes (a leading byte-order mark is skipped); nothing for
        anything else. */
    std::optional<juce::String> decodeUtf8 (const char* bytes, size_t size);

    /** The document's root element, or null. Refused: a processing instruction anywhere but the
        leading declaration (the framework's parser never returns from one inside an element),
        a document type declaration, and any element with the same attribute twice (the instance
        would run on the first and save the last). */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
} // namespace UntrustedXml

} // namespace tavrel
