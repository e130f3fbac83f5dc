/*
 * Puts checks around JUCE's own text decoding and XML parsing. decodeUtf8 builds a string only
 * from bytes that isStrictUtf8 has passed. parse takes text that is already decoded, refuses some
 * documents by their text before the parser runs and others by the finished tree. A refusal is an
 * empty optional or a null pointer and carries no reason.
 */
#include "untrusted/UntrustedXml.h"

namespace tavrel::UntrustedXml
{

bool isStrictUtf8 (const char* bytes, size_t size) noexcept
{
    // The comparisons below need unsigned bytes, as a signed char would be negative above 0x7F.
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    size_t i = 0;
    while (i < size)
    {
        const unsigned char c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // The lead byte sets the length, and only the second byte's range depends on it. E0 80 80
        // is refused because after E0 a second byte below A0 would spell a character that fits in
        // fewer bytes; F0 with a second byte below 90 is the same case.
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c == 0xE0)
            length = 3, low = 0xA0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            length = 3;
        else if (c == 0xED)
            length = 3, high = 0x9F; // no surrogates
        else if (c == 0xF0)
            length = 4, low = 0x90;
        else if (c >= 0xF1 && c <= 0xF3)
            length = 4;
        else if (c == 0xF4)
            length = 4, high = 0x8F; // nothing above U+10FFFF
        else
            return false; // continuation byte first, overlong lead (C0, C1) or F5..FF

        // Comes before any later byte is read. As i < size holds here, the subtraction cannot
        // wrap.
        if (size - i < length)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        i += length;
    }
    return true;
}

std::optional<juce::String> decodeUtf8 (const char* bytes, size_t size)
{
    // The mark is itself valid UTF-8 and would pass the check, then stay in the text as a
    // character, so it comes off first.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }
    // fromUTF8 takes its length as an int, so a larger size has to be refused before the cast.
    if (size > (size_t) std::numeric_limits<int>::max() || ! isStrictUtf8 (bytes, size))
        return std::nullopt;
    return juce::String::fromUTF8 (bytes, (int) size);
}

namespace
{
    // Compares every pair of names within one element, then goes down into its children. The same
    // name on a parent and its child is no repeat.
    bool hasRepeatedAttribute (const juce::XmlElement& element)
    {
        const int n = element.getNumAttributes();
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (element.getAttributeName (a) == element.getAttributeName (b))
                    return true;
        for (const auto* child : element.getChildIterator())
            if (hasRepeatedAttribute (*child))
                return true;
        return false;
    }

    /** Everything before the root element: an optional declaration, white space and comments. */
    bool onlyDeclarationIsAnInstruction (const juce::String& text)
    {
        auto rest = text.trimStart();
        // The character after "<?xml" has to be white space, or "<?xml-stylesheet" would pass for
        // the declaration.
        if (rest.startsWith ("<?xml") && (rest.length() == 5 || juce::CharacterFunctions::isWhitespace (rest[5])))
        {
            const int end = rest.indexOf ("?>");
            if (end < 0)
                return false;
            rest = rest.substring (end + 2);
        }
        // The search covers all the remaining text, so "<?" inside a comment or a CDATA section is
        // refused as well.
        return ! rest.contains ("<?") && ! rest.contains ("<!DOCTYPE");
    }
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (! onlyDeclarationIsAnInstruction (text))
        return nullptr;

    auto root = juce::XmlDocument::parse (text);
    // Repeats can be looked for only once there is a tree, so this check follows the parse.
    // Returning null also frees the tree.
    if (root == nullptr || hasRepeatedAttribute (*root))
        return nullptr;
    return root;
}

} // namespace tavrel::UntrustedXml
