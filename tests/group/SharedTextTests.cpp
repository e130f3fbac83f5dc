// Shared texts (member aliases, group names): cut to 23 UTF-8 bytes without splitting a
// character, and read either whole or not at all.

#include "group/SharedText.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavrel;

namespace
{
    const std::string euro = "\xE2\x82\xAC";       // 3 bytes
    const std::string eAcute = "\xC3\xA9";         // 2 bytes
    const std::string note = "\xF0\x9F\x8E\xB5";   // 4 bytes

    // Building from data() stops at the first NUL, so this shows the text but says nothing about
    // the padding after it.
    std::string textOf (const SharedText& t) { return std::string (t.data()); }

    // The expected length counts bytes, not characters.
    struct CutCase
    {
        const char* name;
        std::string text;
        size_t expected;
    };
} // namespace

TEST (SharedTextLength, CutsAt23BytesAndNeverInsideACharacter)
{
    // The limit falls on bytes, and a character crossing it is dropped whole. With 21 letters plus
    // the euro sign the text is 24 bytes, so the cut goes back to 21. Eight euro signs are also 24
    // bytes; seven end at byte 21, and the eighth does not fit in the two left.
    const CutCase cases[] = {
        { "empty", "", 0 },
        { "short ASCII kept", "KICK", 4 },
        { "30 ASCII characters keep 23", std::string (30, 'A'), 23 },
        { "exactly 23 bytes kept", std::string (23, 'B'), 23 },
        { "3-byte character ending at byte 23 kept", std::string (20, 'C') + euro, 23 },
        { "23rd byte is the 2nd of a 3-byte character", std::string (21, 'C') + euro, 21 },
        { "23rd byte is the 1st of a 3-byte character", std::string (22, 'C') + euro, 22 },
        { "23rd byte starts a 2-byte character", std::string (22, 'D') + eAcute, 22 },
        { "2-byte character ending at byte 23 kept", std::string (21, 'D') + eAcute, 23 },
        { "4-byte character cut whole", std::string (20, 'E') + note, 20 },
        { "4-byte character at the very start of a long text", note + std::string (30, 'F'), 23 },
        { "only multi-byte characters", euro + euro + euro + euro + euro + euro + euro + euro, 21 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (sharedTextLength (c.text.c_str()), c.expected);
    }

    // A null pointer counts as an empty text.
    EXPECT_EQ (sharedTextLength (nullptr), 0u);
}

TEST (SharedTextField, StoresTheCutTextNulPaddedAndReadsItBack)
{
    SharedTextField field;
    // The caller owns the sequence and hands the same one to each write and read. An even value
    // means the field is at rest, an odd one that a write is under way.
    std::atomic<int32_t> sequence { 0 };

    field.write (sequence, (std::string (21, 'G') + euro).c_str());
    EXPECT_EQ (sequence.load(), 2) << "one write moves the sequence through one odd value";

    const auto text = field.read (sequence);
    EXPECT_EQ (textOf (text), std::string (21, 'G'));
    // textOf stops at the first NUL, so leftovers behind it would show only in this bytewise
    // check.
    for (size_t i = 21; i < text.size(); ++i)
        EXPECT_EQ (text[i], '\0') << "byte " << i;

    field.write (sequence, "B");
    EXPECT_EQ (textOf (field.read (sequence)), "B") << "a shorter text leaves nothing of the longer one";

    field.write (sequence, nullptr);
    EXPECT_EQ (textOf (field.read (sequence)), "");
}

TEST (SharedTextField, ReadDuringAWriteGivesAnEmptyTextNotAMixture)
{
    SharedTextField field;
    std::atomic<int32_t> sequence { 0 };
    field.write (sequence, "OLD NAME");

    // A writer between its two increments: the words may be half old, half new.
    sequence.fetch_add (1);
    // The sequence went from 2 to 3. The stored words are untouched, so the odd value alone makes
    // the read come back empty.
    EXPECT_EQ (textOf (field.read (sequence)), "");

    sequence.fetch_add (1);
    EXPECT_EQ (textOf (field.read (sequence)), "OLD NAME") << "readable again once the write is over";
}
