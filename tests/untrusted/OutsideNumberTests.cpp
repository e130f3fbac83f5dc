// Numbers that arrive as text from outside (project state blocks, preset files, values a host or a
// user types) are read by our own reader, exactly and without undefined behaviour: a number beyond
// a double reads as infinity and is refused or replaced as any non-finite value is, a number too
// small reads as zero, and a digit string too long for an integer is no integer. These tests also
// run in the sanitizer build of the fuzzer, where an overflowing reader stops the run.

#include "engine/Sanitise.h"
#include "params/Parameters.h"
#include "processor/TavrelAudioProcessor.h"
#include "untrusted/NumericText.h"
#include "state/StateFormat.h"
#include "helpers/OutsideNumberTexts.h"
#include "helpers/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    juce::MemoryBlock blockOf (const std::string& rootAttributes, const std::string& children)
    {
        const auto xml = juce::parseXML ("<Tavrel " + juce::String (rootAttributes) + ">" + juce::String (children) + "</Tavrel>");
        EXPECT_NE (xml, nullptr);
        juce::MemoryBlock block;
        if (xml != nullptr)
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    /** A switch stored as text is on when the text begins with a whole number other than 0, as
        the framework reads it ("0.7" is off, "1e-400" is on). */
    bool startsWithNonZeroWholeNumber (const std::string& text)
    {
        size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (text[i] != '0')
                return true;
        return false;
    }

    bool isLeader (TavrelAudioProcessor& p)
    {
        const auto handle = p.getMemberHandle();
        return GroupRegistry::readGroupView (handle, p.getRegisteredGroup()).leaderId == handle.memberId;
    }

    std::string params (const std::string& preserveText)
    {
        return "<PARAM id=\"complement\" value=\"0.25\"/><PARAM id=\"preserve\" value=\"" + preserveText + "\"/>"
               "<PARAM id=\"groupId\" value=\"2\"/><PARAM id=\"roleTarget\" value=\"1\"/>"
               "<PARAM id=\"gainMatch\" value=\"0\"/><PARAM id=\"deltaListen\" value=\"0\"/>"
               "<PARAM id=\"roleLock\" value=\"1\"/><PARAM id=\"bypass\" value=\"0\"/>";
    }

    std::string compareWithComplement (const std::string& complementText)
    {
        const std::string rest = "preserve=\"0.5\" groupId=\"3\" roleTarget=\"1\" gainMatch=\"1\" deltaListen=\"0\" "
                                 "roleLock=\"0\" bypass=\"0\"/>";
        // Slot B: slot A, the active one, takes the live parameters.
        return "<COMPARE active=\"0\"><SLOT complement=\"0.5\" " + rest + "<SLOT complement=\"" + complementText + "\" "
               + rest + "</COMPARE>";
    }
} // namespace

//==============================================================================
TEST (OutsideNumbers, OurReaderGivesWhatAnExactReaderGives)
{
    for (const auto& c : outsideNumberTexts())
    {
        SCOPED_TRACE (c.name);
        const auto text = juce::String (c.text);

        const auto decimal = decimalValue (c.text);
        ASSERT_TRUE (decimal.has_value());
        EXPECT_TRUE (sameBits (*decimal, c.decimal)) << *decimal;

        const auto numeric = numericValue (text);
        EXPECT_EQ (numeric.has_value(), std::isfinite (c.decimal));
        if (numeric)
        {
            EXPECT_TRUE (sameBits (*numeric, c.decimal));
        }

        // With white space and a trailing unit, as typed into a host's value field.
        EXPECT_TRUE (sameBits (leadingNumber (text), c.decimal));
        EXPECT_TRUE (sameBits (leadingNumber ("  " + text + " %"), c.decimal));
        EXPECT_TRUE (sameBits (storedNumber (juce::var (text)), c.decimal));

        EXPECT_EQ (wholeNumberValue (text), c.whole);
        EXPECT_EQ (storedFlag (juce::var (text)), startsWithNonZeroWholeNumber (c.text));
    }
}

TEST (OutsideNumbers, DecimalFormAndWholeNumbersRefuseEverythingElse)
{
    for (const char* text : { "", "+1", "0x10", "1e", "1e+", ".", "-", "inf", "nan", "1,5", "1 2", "2a", "--1", " 1" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (decimalValue (text).has_value());
    }
    for (const char* text : { "", "+", "-", "1.0", "1e3", "0x10", "1 2", "--1", "+-1", "99999999999999999999" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (wholeNumberValue (text).has_value());
    }
    EXPECT_EQ (wholeNumberValue (" +007 "), 7);
    EXPECT_EQ (wholeNumberValue ("-0"), 0);

    // The framework's leading-number grammar: signs, the words, and where a number stops.
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = { { "45%", 45.0 },  { "+5", 5.0 },     { "-.5e1x", -5.0 }, { "5e", 5.0 },     { "5e+", 5.0 },
                           { "abc", 0.0 },   { ".", 0.0 },      { "--5", 0.0 },     { "+-5", 0.0 },    { "-+5", 0.0 },
                           { "\t\n7", 7.0 }, { "1,5", 1.0 },    { "0x10", 0.0 },    { "", 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (leadingNumber (c.text), c.value);
    }
    EXPECT_EQ (leadingNumber ("-inf"), -INFINITY);
    EXPECT_EQ (leadingNumber ("Infinity"), INFINITY);
    EXPECT_TRUE (std::isnan (leadingNumber ("NaN")));

    for (const char* on : { "1", " -3", "0010", "true", " YES ", "99999999999999999999", "4294967296" })
        EXPECT_TRUE (storedFlag (juce::var (on))) << on;
    for (const char* off : { "0", "-0", "", "no", "false", "0.9", "abc" })
        EXPECT_FALSE (storedFlag (juce::var (off))) << off;
}

TEST (OutsideNumbers, TypedParameterValuesAreReadExactlyThenLimited)
{
    TavrelAudioProcessor p;
    auto* complement = p.getValueTreeState().getParameter (ParamIDs::complement);
    for (const auto& c : outsideNumberTexts())
    {
        SCOPED_TRACE (c.name);
        for (const auto& typed : { juce::String (c.text), juce::String (c.text) + " %" })
        {
            const float expected = clampFinite ((float) (c.decimal / 100.0), 0.0f, 0.0f, 1.0f);
            EXPECT_EQ (percentFromText (typed), expected);
            EXPECT_EQ (complement->getValueForText (typed), complement->convertTo0to1 (expected));
        }
    }
}

TEST (OutsideNumbers, StateBlocksRefuseOrLimitThemAsAnyOtherValue)
{
    for (const auto& c : outsideNumberTexts())
    {
        SCOPED_TRACE (c.name);
        const bool finite = std::isfinite (c.decimal);

        // A COMPARE slot is checked strictly: a value beyond a double, or outside 0..1, refuses the block.
        {
            TavrelAudioProcessor p;
            const auto block = blockOf ("stateVersion=\"1\"", params ("0.5") + compareWithComplement (c.text));
            const bool inRange = finite && c.decimal >= 0.0 && c.decimal <= 1.0;
            EXPECT_EQ (p.readStateBlob (block.getData(), (int) block.getSize()), inRange);
            if (inRange)
            {
                EXPECT_EQ (p.getCompareSlot (1).complement, (float) c.decimal);
            }
        }

        // A stored parameter value is repaired: non-finite takes the default, the rest is limited.
        {
            TavrelAudioProcessor p;
            const auto block = blockOf ("stateVersion=\"1\"", params (c.text));
            ASSERT_TRUE (p.readStateBlob (block.getData(), (int) block.getSize()));
            // What the same block with the plain limited value gives, or else a fresh instance.
            TavrelAudioProcessor reference;
            if (finite)
            {
                const auto plain = blockOf ("stateVersion=\"1\"", params (juce::String (juce::jlimit (0.0, 1.0, c.decimal), 17).toStdString()));
                ASSERT_TRUE (reference.readStateBlob (plain.getData(), (int) plain.getSize()));
            }
            EXPECT_EQ (p.captureParameters().preserve, reference.captureParameters().preserve);
        }

        // Any version but "0" or "1" refuses the block.
        {
            TavrelAudioProcessor p;
            const auto block = blockOf ("stateVersion=\"" + c.text + "\"", params ("0.5"));
            EXPECT_FALSE (p.readStateBlob (block.getData(), (int) block.getSize()));
        }

        // The properties the processor reads from its tree when asked.
        {
            TavrelAudioProcessor p;
            const auto block = blockOf ("stateVersion=\"1\" roleTargetX=\"" + c.text + "\" roleTargetY=\"0.25\" uiScale=\""
                                            + c.text + "\" memberId=\"" + c.text + "\" groupLeader=\"" + c.text + "\"",
                                        params ("0.5"));
            ASSERT_TRUE (p.readStateBlob (block.getData(), (int) block.getSize()));

            const auto target = p.getRoleTarget();
            EXPECT_EQ (target.x, finite ? juce::jlimit (0.0, 1.0, c.decimal) : 0.5);
            EXPECT_EQ (target.y, finite ? 0.25 : 0.58);
            EXPECT_EQ (p.getUiScale(), snapUiScale (c.decimal));

            const auto id = p.getMemberHandle().memberId;
            EXPECT_GE (id, 1);
            if (c.whole && *c.whole >= 1 && *c.whole <= INT32_MAX)
            {
                EXPECT_EQ (id, *c.whole);
            }
            EXPECT_EQ (isLeader (p), startsWithNonZeroWholeNumber (c.text));
            p.setLeader (false);
        }
    }
}

TEST (OutsideNumbers, FuzzerFoundBlockWithAHugeSlotExponentIsRefusedAndChangesNothing)
{
    // The whole fuzzer input; its first byte (0: a state block as a host hands it over, through
    // readStateBlob, from a default instance) selects the path, the rest is the block.
    const char* const input =
        "AFZDMiEQBAAAPD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4gPFRhdnJlbCBtZW1iZXJJZD0iMSIgbWVtYmVyQWxpYXM9IktJQ0sgQk9EWSIgbWVtYmVy"
        "QWxpYXNNYW51YWw9IjEiIGdyb3VwTmFtZTM9IkRSVU1TIiBncm91cExlYWRlcj0iMSIgcm9sZVRhcmdldFh1cE5hbWU0PSIiIGdyb3VwTmFtZTU9IiIgZ3JvdXBOYW1lNj0i"
        "IiBncm91cE5hbWU3PSIiIGdyb3VwTmFtZTg9IiIgY3VycmVudFByb2dyYW09IjMiIHN0YXRlVmVyc21vbj0iMSI+PFBBUkFNIGlkPSJieXBhc3MiIHZhbHVlPSIwLjAiLz48"
        "UEFSQU0gaWQ9ImNvbXBsZW1lbnQiIHZhbHVlPSIwLjcyMDAwMDAyODYxMDIyOTUiLz48UEFSQU0gaWQ9ImRlbHRhTGlzdGVuIiB2YWx1ZT0iMS4wIi8+PFBBUkFNIGlkPSJn"
        "YWluTWF0Y2giIHZhbHVlPSIwLjAiLz48UEFSQU0gaWQ9Imdyb3VwSWQiIHZhbHVlPSIyLjAiLz48UEFSQU0gaWQ9InFyZXNlcnZlIiB2YWx1ZT0iMC40MDAwMDAwMDU5NjA0"
        "NjQ1Ii8+PFBBUkFNIGlkPSJyb2xlTG9jayIgdmFsdWU9IjEuMCIvPjxQQVJBTSBpZD0icm9sZVRhcmdldCIgdmFsdWU9IjIuMCIvPjxDT01QQVJFIGFjdGl2ZT0iMCI+PFNM"
        "T1QgY29tcGxlbWVudD0iMC43RTIwMDAwMDI4NjEwMjI5NSIgcHJlc2VydmU9IjAuNDAwMDAwMDA1OTYwNDY0NSIgZ3JvdXBJZD0iMy4wIiByb2xlVGFyZ2V0PSIyLjAiIGdh"
        "aW5NYXRjaD0iMC4wIiBkZWx0YUxpc3Rlbj0iMS4wIiByb2xlTG9jaz0iMS4wIiBieXBhc3M9IjAuMCIvPjxTTE9UIGNvbXBsZW1lbnQ9IjAuMCIgcHJlc2VydmU9IjAuNjUw"
        "MDAwMDM1NzYyNzg2OSIgZ3JvdXBJZD0iMS4wIiByb2xlVGFyZ2V0PSIwLjAiIGdhaW5NYXRjaD0iMS4wIiBkZWx0YUxpc3Rlbj0iMC4wIiByb2xlTG9jaz0iMC4wIiBicHNz"
        "MHlhPSIuMCIvPjwvQ09NUEFSRT48L1RhdnJlbD4A";
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, input));
    const auto* bytes = static_cast<const char*> (decoded.getData());
    ASSERT_GT (decoded.getDataSize(), 9u);
    ASSERT_EQ (bytes[0], 0);
    ASSERT_NE (std::string (bytes + 1, decoded.getDataSize() - 1).find ("complement=\"0.7E200000286102295\""), std::string::npos);

    TavrelAudioProcessor p;
    p.getValueTreeState().copyState();
    const auto treeBefore = p.getValueTreeState().state.toXmlString();
    const auto parametersBefore = p.captureParameters();
    const auto slotsBefore = std::make_pair (p.getCompareSlot (0), p.getCompareSlot (1));

    EXPECT_FALSE (p.readStateBlob (bytes + 1, (int) decoded.getDataSize() - 1));
    p.setStateInformation (bytes + 1, (int) decoded.getDataSize() - 1);

    EXPECT_EQ (p.getValueTreeState().state.toXmlString(), treeBefore);
    EXPECT_TRUE (p.captureParameters() == parametersBefore);
    EXPECT_TRUE (p.getCompareSlot (0) == slotsBefore.first);
    EXPECT_TRUE (p.getCompareSlot (1) == slotsBefore.second);
    EXPECT_FALSE (isLeader (p));
}
