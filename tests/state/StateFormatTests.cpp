// The project state block: what a save holds, what a reload restores, and that every block the
// reader refuses leaves the instance exactly as it was (parameters, A/B slots, program, registry
// and the live tree).

#include "processor/TavrelAudioProcessor.h"
#include "untrusted/NumericText.h"
#include "state/StateFormat.h"
#include "untrusted/UntrustedXml.h"
#include "helpers/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    /** A block in the framework's wrapper around the given XML text. */
    juce::MemoryBlock wrap (const std::string& xml)
    {
        // The layout is four bytes of magic, four of length, the text, then one zero byte. The
        // length counts the text alone, so "<a/>" stores 4 and makes a block of 13 bytes.
        juce::MemoryBlock block;
        // Both numbers go in as raw memory, in the byte order of the machine. The local copies
        // give append an address to read from.
        const uint32_t magic = StateFormat::magic;
        const uint32_t length = (uint32_t) xml.size();
        block.append (&magic, 4);
        block.append (&length, 4);
        block.append (xml.data(), xml.size());
        const char zero = 0;
        block.append (&zero, 1);
        return block;
    }

    // Undoes wrap(): skips the 8 header bytes and leaves out the closing zero, so a 13-byte block
    // gives 4 characters. The block must hold at least 9 bytes, because the size is unsigned and
    // the subtraction would wrap round.
    std::string xmlOf (const juce::MemoryBlock& block)
    {
        return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    }

    // The groupId here is a choice index counted from 0, so 2 comes back as group 3, while a SLOT
    // stores the group number itself. Tests below cut and replace exact pieces of this text:
    // "0.25" must stay unique to complement, and bypass must stay the last PARAM.
    const char* const allParams =
        "<PARAM id=\"complement\" value=\"0.25\"/><PARAM id=\"preserve\" value=\"0.5\"/>"
        "<PARAM id=\"groupId\" value=\"2\"/><PARAM id=\"roleTarget\" value=\"1\"/>"
        "<PARAM id=\"gainMatch\" value=\"0\"/><PARAM id=\"deltaListen\" value=\"0\"/>"
        "<PARAM id=\"roleLock\" value=\"1\"/><PARAM id=\"bypass\" value=\"0\"/>";

    // The XML declaration in front is 38 characters long, and the document type case below cuts it
    // off by that count. Empty root attributes leave "<Tavrel >", which is still a well-formed
    // tag.
    std::string tavrelXml (const std::string& rootAttributes, const std::string& children)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Tavrel " + rootAttributes + ">" + children + "</Tavrel>";
    }

    /** Everything a refused block must leave alone, in comparable form. */
    struct Fingerprint
    {
        EngineParameters parameters, slotA, slotB;
        int activeSlot = 0, program = 0;
        int32_t memberId = 0, leaderId = 0;
        std::vector<std::string> groupNames;
        std::string liveTree;

        // Collects the state through the processor's getters and the shared registry. The Leader
        // is looked up in the group the processor is registered in at that moment, so a change of
        // group can show up here as well.
        static Fingerprint of (TavrelAudioProcessor& p)
        {
            Fingerprint f;
            f.parameters = p.captureParameters();
            f.slotA = p.getCompareSlot (0);
            f.slotB = p.getCompareSlot (1);
            f.activeSlot = p.getActiveSlot();
            f.program = p.getCurrentProgram();
            f.memberId = p.getMemberHandle().memberId;
            f.leaderId = GroupRegistry::readGroupView (p.getMemberHandle(), p.getRegisteredGroup()).leaderId;
            const auto census = GroupRegistry::readGroupCensus();
            // Groups count from 1 but the vector from 0, so group 7 ends up in groupNames[6].
            for (int g = 1; g <= numGroups; ++g)
                f.groupNames.emplace_back (census.names[(size_t) g].data());
            // The tree is kept as text, so a changed, added or lost property or child shows up
            // even if no getter above reports it.
            f.liveTree = p.getValueTreeState().state.toXmlString().toStdString();
            return f;
        }

        // A field added to the struct must be added here too, or the refusal test will not notice
        // when it changes.
        bool operator== (const Fingerprint& o) const
        {
            return parameters == o.parameters && slotA == o.slotA && slotB == o.slotB && activeSlot == o.activeSlot
                && program == o.program && memberId == o.memberId && leaderId == o.leaderId
                && groupNames == o.groupNames && liveTree == o.liveTree;
        }
    };

    /** A processor with nothing at its defaults: parameters, B slot, program, Leader, a name. */
    struct Configured
    {
        // The order matters. The first values are applied and copied before slot 1 is selected;
        // complement, the program and preserve change only after that, with slot 1 active. The
        // state is saved last, so the block holds the Leader and the group name too.
        Configured()
        {
            EngineParameters p;
            p.complement = 0.4f;
            p.preserve = 0.3f;
            p.group = 7;
            p.roleTarget = 2;
            p.gainMatch = false;
            p.deltaListen = true;
            p.roleLock = true;
            EXPECT_TRUE (processor.applyParameters (p));
            processor.copyActiveSnapshot();
            processor.selectSnapshot (1);
            processor.setParameterById (ParamIDs::complement, 0.9f);
            processor.setCurrentProgram (3);
            processor.setParameterById (ParamIDs::preserve, 0.2f);
            // Comes after the parameters have put the processor in group 7, since that is the
            // group whose Leader the round trip checks.
            processor.setLeader (true);
            processor.setGroupName (7, "LOW END");
            processor.getStateInformation (block); // the live tree now holds every key
        }
        // The name sits in the shared registry and not in this object, so it could otherwise still
        // be there for a later test. This body runs before the members are destroyed, while the
        // processor still exists.
        ~Configured() { GroupRegistry::setSharedGroupName (7, ""); }

        TavrelAudioProcessor processor;
        juce::MemoryBlock block;
    };
} // namespace

//==============================================================================
TEST (StateBlock, IsTheFrameworksWrapperAroundTheTavrelTree)
{
    TavrelAudioProcessor p;
    const auto block = stateOf (p);
    // Stops the test here if there is no text between header and closing zero, since the reads and
    // the subtraction below rely on it.
    ASSERT_GT (block.getSize(), 9u);
    uint32_t magic = 0, length = 0;
    std::memcpy (&magic, block.getData(), 4);
    std::memcpy (&length, static_cast<const char*> (block.getData()) + 4, 4);
    // Written out as a number on purpose of the check: wrap() uses StateFormat::magic and would
    // follow a changed constant, while this line fails.
    EXPECT_EQ (magic, 0x21324356u);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    const auto tree = StateFormat::parse (juce::String (xmlOf (block)));
    ASSERT_TRUE (tree.hasType ("Tavrel"));
    // Compared as text, so a stamp of "1.0" would fail although it is the same number.
    EXPECT_EQ (tree.getProperty ("stateVersion").toString(), "1");
    for (const char* key : { "memberId", "groupName1", "groupName8", "groupLeader", "currentProgram" })
        EXPECT_TRUE (tree.hasProperty (key)) << key;
    const auto compare = tree.getChildWithName ("COMPARE");
    ASSERT_TRUE (compare.isValid());
    EXPECT_EQ (compare.getNumChildren(), 2);
    EXPECT_EQ ((double) compare.getChild (0).getProperty ("groupId"), 1.0) << "group numbers, not choice indices";

    // The version stamp is on the saved copy only.
    EXPECT_FALSE (p.getValueTreeState().state.hasProperty ("stateVersion"));
}

TEST (StateBlock, RoundTripRestoresParametersSlotsProgramLeaderAndGroupNames)
{
    juce::MemoryBlock block;
    Fingerprint saved;
    int32_t savedId = 0;
    {
        // The inner scope destroys the original before the reload, which frees its member ID. With
        // the original still alive the reloaded instance would be given another ID, as
        // ATakenMemberIdIsReplacedAndWrittenBack shows, and the memberId check below would fail.
        Configured original;
        block = original.block;
        saved = Fingerprint::of (original.processor);
        savedId = original.processor.getMemberHandle().memberId;
    } // the original goes away, as when a project is closed
    // Puts a different name in the registry after the save, so "LOW END" can only come back from
    // the block.
    GroupRegistry::setSharedGroupName (7, "RENAMED ELSEWHERE");

    TavrelAudioProcessor reloaded;
    ASSERT_TRUE (reloaded.readStateBlob (block.getData(), (int) block.getSize()));
    const auto now = Fingerprint::of (reloaded);
    EXPECT_EQ (now.parameters, saved.parameters);
    EXPECT_EQ (now.slotA, saved.slotA);
    EXPECT_EQ (now.slotB, saved.slotB);
    // The slot and the program are checked against the numbers Configured chose, not against the
    // fingerprint, so a fixture that failed to set them cannot pass unnoticed.
    EXPECT_EQ (now.activeSlot, 1);
    EXPECT_EQ (now.program, 3);
    EXPECT_EQ (now.memberId, savedId);
    // The Leader role returns under the same ID: the group's Leader must be the reloaded instance
    // itself.
    EXPECT_EQ (now.leaderId, savedId);
    EXPECT_EQ (now.groupNames[6], "LOW END");
    EXPECT_EQ (reloaded.getRegisteredGroup(), 7);
    GroupRegistry::setSharedGroupName (7, "");
}

TEST (StateBlock, RefusedBlocksChangeNothingAtAll)
{
    // One processor serves all the cases. That works because each refused block has to leave it as
    // it was.
    Configured c;
    const auto good = xmlOf (c.block);
    // Cuts one exact piece out of the valid save. If the piece is not found the text comes back
    // whole and would be a valid block, so the expectation reports the missing piece by its text.
    const auto goodWithout = [&good] (const std::string& what)
    {
        auto s = good;
        const auto at = s.find (what);
        EXPECT_NE (at, std::string::npos) << what;
        if (at != std::string::npos)
            s.erase (at, what.size());
        return s;
    };

    struct Case
    {
        // A bare pointer, not a copy. The names passed in are string literals, which outlive the
        // vector.
        const char* name;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    const auto add = [&cases] (const char* name, juce::MemoryBlock b) { cases.push_back ({ name, std::move (b) }); };

    // The parameters inside are complete, so the root's name is the only thing wrong.
    add ("root is not Tavrel", wrap ("<Other stateVersion=\"1\">" + std::string (allParams) + "</Other>"));
    {
        auto b = c.block;
        static_cast<char*> (b.getData())[0] = 'X';
        add ("wrong magic", b);
    }
    {
        auto b = c.block;
        // Bytes 4 to 7 are the length field. The text behind it stays intact, so only the header
        // can cause the refusal.
        std::memset (static_cast<char*> (b.getData()) + 4, 0, 4);
        add ("length field 0", b);
    }
    {
        auto b = c.block;
        // Byte 7 is the highest byte of a little-endian length. With its top bit set, a length of
        // 1000 reads as 2147484648, or as a negative number in a signed 32-bit integer.
        static_cast<unsigned char*> (b.getData())[7] |= 0x80;
        add ("length field with its top bit set", b);
    }
    // Just the header: its length field still announces the whole text, but no text and no closing
    // zero follow.
    add ("eight bytes only", juce::MemoryBlock (c.block.getData(), 8));
    add ("not XML", wrap ("this is not xml <"));
    // The bytes FF and FE cannot occur anywhere in UTF-8.
    add ("not UTF-8", wrap (std::string ("<Tavrel a=\"\xff\xfe\"/>")));
    // Spaces around the version are accepted, as a later test shows with " 1 ", so " 01 " is
    // refused for its leading zero. "1.0" shows that equal value is not enough either.
    for (const char* v : { "2", "1.0", " 01 " })
        add ("unsupported stateVersion", wrap (tavrelXml (std::string ("stateVersion=\"") + v + "\"", allParams)));
    // Keeps everything in front of the bypass PARAM. A missing parameter is refused only because
    // version 1 is declared; without a version it would take its default.
    add ("version 1 without bypass", wrap (tavrelXml ("stateVersion=\"1\"", std::string (allParams).substr (0, std::string (allParams).find ("<PARAM id=\"bypass\"")))));
    // Missing parameters are filled in when there is no version, but at least one known PARAM has
    // to be there.
    add ("no known PARAM", wrap (tavrelXml ("", "<PARAM id=\"volume\" value=\"1\"/>")));
    add ("duplicate PARAM", wrap (tavrelXml ("stateVersion=\"1\"", std::string (allParams) + "<PARAM id=\"complement\" value=\"0.1\"/>")));
    // Has no version, so the seven absent parameters are allowed and the missing value alone
    // decides.
    add ("PARAM without value", wrap (tavrelXml ("", "<PARAM id=\"complement\"/>")));
    add ("two COMPARE children", wrap (tavrelXml ("stateVersion=\"1\"", std::string (allParams)
        + "<COMPARE active=\"0\"><SLOT complement=\"0\" preserve=\"0\" groupId=\"1\" roleTarget=\"0\" gainMatch=\"1\" deltaListen=\"0\" roleLock=\"0\" bypass=\"0\"/>"
          "<SLOT complement=\"0\" preserve=\"0\" groupId=\"1\" roleTarget=\"0\" gainMatch=\"1\" deltaListen=\"0\" roleLock=\"0\" bypass=\"0\"/></COMPARE>"
          "<COMPARE active=\"0\"/>")));

    // A complete slot that the COMPARE cases below build on. The group cases search it for
    // groupId="1", so that piece must stay as written.
    const std::string slot = "<SLOT complement=\"0.5\" preserve=\"0\" groupId=\"1\" roleTarget=\"0\" gainMatch=\"1\" deltaListen=\"0\" roleLock=\"0\" bypass=\"0\"/>";
    const auto withCompare = [&] (const std::string& compare) { return wrap (tavrelXml ("stateVersion=\"1\"", std::string (allParams) + compare)); };
    add ("COMPARE with one SLOT", withCompare ("<COMPARE active=\"0\">" + slot + "</COMPARE>"));
    add ("COMPARE active 2", withCompare ("<COMPARE active=\"2\">" + slot + slot + "</COMPARE>"));
    add ("COMPARE active missing", withCompare ("<COMPARE>" + slot + slot + "</COMPARE>"));
    // Unlike stateVersion, the active attribute tolerates no spaces.
    add ("COMPARE active with spaces", withCompare ("<COMPARE active=\" 1\">" + slot + slot + "</COMPARE>"));
    // Group numbers start at 1 and are whole. "+1" and "0x1" are spellings that numericValue
    // refuses too, as the NumericText test shows.
    for (const char* bad : { "groupId=\"0\"", "groupId=\"2.5\"", "groupId=\"+1\"", "groupId=\"0x1\"" })
    {
        auto s = slot;
        s.replace (s.find ("groupId=\"1\""), std::strlen ("groupId=\"1\""), bad);
        // The first slot stays valid and the second carries the bad value, so checking only the
        // first would not be enough.
        add (bad, withCompare ("<COMPARE active=\"0\">" + slot + s + "</COMPARE>"));
    }
    add ("SLOT value missing", withCompare ("<COMPARE active=\"0\">" + slot + "<SLOT complement=\"0.5\"/></COMPARE>"));
    add ("COMPARE child that is not a SLOT", withCompare ("<COMPARE active=\"0\">" + slot + "<OTHER/></COMPARE>"));
    // The processor's own save writes "0.0" where allParams has "0", so this piece must match the
    // saved spelling exactly.
    add ("good block without its PARAM for bypass", wrap (goodWithout ("<PARAM id=\"bypass\" value=\"0.0\"/>")));

    // Shapes the framework's parser mishandles: an instruction inside an element (it never
    // returns), a repeated attribute (the instance would run on one value and save the other),
    // an overlong UTF-8 name (the next save could not be read back), a document type.
    add ("instruction inside an element", wrap ("<Tavrel><?x?>b</Tavrel>"));
    // The position found in one copy of allParams is used in another copy with the same text. The
    // result is a single bypass PARAM with two value attributes, 0 and 1.
    add ("repeated attribute", wrap (tavrelXml ("stateVersion=\"1\"", std::string (allParams).replace (
        std::string (allParams).find ("<PARAM id=\"bypass\" value=\"0\"/>"), std::strlen ("<PARAM id=\"bypass\" value=\"0\"/>"),
        "<PARAM id=\"bypass\" value=\"0\" value=\"1\"/>"))));
    add ("overlong UTF-8 in a name", wrap (tavrelXml ("stateVersion=\"1\"", std::string (allParams) + "<X\xC1\xB2/>")));
    // Dropping the first 38 characters removes the declaration that tavrelXml() adds. Left in, it
    // would stand after the document type and be an error of its own.
    add ("document type", wrap ("<?xml version=\"1.0\"?><!DOCTYPE Tavrel [<!ENTITY e \"1\">]>" + tavrelXml ("stateVersion=\"1\"", allParams).substr (38)));

    // Taken once and never refreshed, so a case that changes something makes its own check fail
    // and, as long as the change lasts, those after it. The first failing name is the one to look
    // at.
    const auto before = Fingerprint::of (c.processor);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        EXPECT_FALSE (c.processor.readStateBlob (k.block.getData(), (int) k.block.getSize()));
        EXPECT_TRUE (Fingerprint::of (c.processor) == before);
    }
    // setStateInformation returns nothing, so for null data with a size of 100 the fingerprint is
    // the only evidence.
    c.processor.setStateInformation (nullptr, 100);
    EXPECT_TRUE (Fingerprint::of (c.processor) == before);
}

TEST (StateBlock, VersionZeroTreesAreRepairedAndAcceptedWithSpacesAroundOne)
{
    TavrelAudioProcessor p;
    // Only Complement stored, no version: the other seven take their defaults.
    auto block = wrap (tavrelXml ("", "<PARAM id=\"complement\" value=\"0.75\"/>"));
    ASSERT_TRUE (p.readStateBlob (block.getData(), (int) block.getSize()));
    const auto params = p.captureParameters();
    EXPECT_NEAR (params.complement, 0.75f, 1e-6f);
    EXPECT_NEAR (params.preserve, 0.65f, 1e-6f);
    EXPECT_EQ (params.group, 1);
    EXPECT_TRUE (params.gainMatch);
    EXPECT_FALSE (params.bypass);
    // A fresh processor has no stamp in its live tree, but loading a version 0 block puts one
    // there.
    EXPECT_EQ (p.getValueTreeState().state.getProperty ("stateVersion").toString(), "1");

    block = wrap (tavrelXml ("stateVersion=\" 1 \"", allParams));
    EXPECT_TRUE (p.readStateBlob (block.getData(), (int) block.getSize()));
}

TEST (StateBlock, ParameterValuesAreClampedOrDefaulted)
{
    struct Case
    {
        const char* value;
        float expectedComplement;
    };
    // Finite values outside 0 to 1 go to the nearer end: "5" gives 1 and "-2" gives 0. "inf" gives
    // 0 and not 1, so it is not treated as a very large number.
    for (const auto& c : { Case { "5", 1.0f }, Case { "-2", 0.0f }, Case { "inf", 0.0f }, Case { "nan", 0.0f }, Case { "0.3", 0.3f } })
    {
        SCOPED_TRACE (c.value);
        TavrelAudioProcessor p;
        // Starts away from each expected result, so a load that left the old value in place would
        // be noticed.
        p.setParameterById (ParamIDs::complement, 0.5f);
        auto params = std::string (allParams);
        // The 4 is the length of "0.25", the stored complement.
        params.replace (params.find ("0.25"), 4, c.value);
        const auto block = wrap (tavrelXml ("stateVersion=\"1\"", params));
        ASSERT_TRUE (p.readStateBlob (block.getData(), (int) block.getSize()));
        EXPECT_NEAR (p.captureParameters().complement, c.expectedComplement, 1e-6f);
    }
}

TEST (StateBlock, CurrentProgramIsClampedAndTruncated)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // The fraction is dropped and the result held within 0 to 7: "2.9" gives 2, "9" gives 7. Text
    // that is no number gives 0, and so does "1e309", which is too large for a double, instead of
    // 7.
    for (const auto& c : { Case { "9", 7 }, Case { "-3", 0 }, Case { "abc", 0 }, Case { "2.9", 2 }, Case { " 5 ", 5 }, Case { "1e309", 0 } })
    {
        SCOPED_TRACE (c.text);
        TavrelAudioProcessor p;
        const auto block = wrap (tavrelXml (std::string ("stateVersion=\"1\" currentProgram=\"") + c.text + "\"", allParams));
        ASSERT_TRUE (p.readStateBlob (block.getData(), (int) block.getSize()));
        EXPECT_EQ (p.getCurrentProgram(), c.expected);
    }
}

TEST (StateBlock, WithoutCompareBothSlotsHoldTheRestoredParametersAndAIsActive)
{
    TavrelAudioProcessor p;
    // Moves to slot B first, so slot 0 being active afterwards must be the work of the load.
    p.selectSnapshot (1);
    const auto block = wrap (tavrelXml ("stateVersion=\"1\"", allParams));
    ASSERT_TRUE (p.readStateBlob (block.getData(), (int) block.getSize()));
    const auto live = p.captureParameters();
    EXPECT_EQ (p.getActiveSlot(), 0);
    EXPECT_EQ (p.getCompareSlot (0), live);
    EXPECT_EQ (p.getCompareSlot (1), live);
    // The PARAM stored choice index 2, which is group 3. The role target below is not shifted.
    EXPECT_EQ (live.group, 3);
    EXPECT_EQ (live.roleTarget, 1);
}

TEST (StateBlock, TheLiveParametersWinOverTheStoredActiveSlot)
{
    TavrelAudioProcessor p;
    // Slot A is marked active but differs from allParams in everything except roleLock, so a
    // reader that preferred the stored slot would fail the comparison below.
    const std::string slotA = "<SLOT complement=\"0.9\" preserve=\"0.9\" groupId=\"5\" roleTarget=\"3\" gainMatch=\"1\" deltaListen=\"1\" roleLock=\"1\" bypass=\"1\"/>";
    const std::string slotB = "<SLOT complement=\"0.125\" preserve=\"0\" groupId=\"4\" roleTarget=\"2\" gainMatch=\"0\" deltaListen=\"0\" roleLock=\"0\" bypass=\"0\"/>";
    const auto block = wrap (tavrelXml ("stateVersion=\"1\"", std::string (allParams) + "<COMPARE active=\"0\">" + slotA + slotB + "</COMPARE>"));
    ASSERT_TRUE (p.readStateBlob (block.getData(), (int) block.getSize()));
    EXPECT_EQ (p.getCompareSlot (0), p.captureParameters());
    const auto b = p.getCompareSlot (1);
    // 0.125 has an exact binary form, so it can be compared without a tolerance.
    EXPECT_EQ (b.complement, 0.125f);
    EXPECT_EQ (b.group, 4);
    EXPECT_EQ (b.roleTarget, 2);
    EXPECT_FALSE (b.gainMatch);
}

TEST (StateBlock, ATakenMemberIdIsReplacedAndWrittenBack)
{
    // Stays alive through the whole test, which is what keeps its member ID taken when the second
    // instance loads the same block.
    TavrelAudioProcessor original;
    const auto block = stateOf (original);
    TavrelAudioProcessor duplicate;
    ASSERT_TRUE (duplicate.readStateBlob (block.getData(), (int) block.getSize()));
    EXPECT_NE (duplicate.getMemberHandle().memberId, original.getMemberHandle().memberId);
    const auto saved = stateOf (duplicate);
    // Read with the framework's own function, which also shows that the block is in the form JUCE
    // expects.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("memberId"), duplicate.getMemberHandle().memberId) << "the next saved state carries the new ID";
}

TEST (StateBlock, AGroupNameIsCutAtAWholeCharacter)
{
    TavrelAudioProcessor p;
    const std::string thirty (30, 'G');
    auto block = wrap (tavrelXml ("stateVersion=\"1\" groupName3=\"" + thirty + "\"", allParams));
    ASSERT_TRUE (p.readStateBlob (block.getData(), (int) block.getSize()));
    // A name holds at most 23 bytes, so 30 letters are cut to 23.
    EXPECT_EQ (std::string (GroupRegistry::readGroupCensus().names[3].data()), std::string (23, 'G'));

    // 21 letters and a three-byte character make 24 bytes. A cut at 23 would leave two bytes of
    // the last character, so the whole character goes and 21 letters remain.
    block = wrap (tavrelXml ("stateVersion=\"1\" groupName3=\"" + std::string (21, 'G') + "\xE2\x82\xAC" + "\"", allParams));
    ASSERT_TRUE (p.readStateBlob (block.getData(), (int) block.getSize()));
    EXPECT_EQ (std::string (GroupRegistry::readGroupCensus().names[3].data()), std::string (21, 'G'));
    GroupRegistry::setSharedGroupName (3, "");
}

TEST (StateBlock, UnknownKeysAndChildrenTravelUnchanged)
{
    TavrelAudioProcessor p;
    const auto block = wrap (tavrelXml ("stateVersion=\"1\" futureKey=\"kept\"", std::string (allParams) + "<FUTURE x=\"1\"/>"));
    ASSERT_TRUE (p.readStateBlob (block.getData(), (int) block.getSize()));
    // Loads, saves and parses again, so both the unknown attribute and the unknown child have
    // passed through the live tree.
    const auto again = StateFormat::parse (juce::String (xmlOf (stateOf (p))));
    EXPECT_EQ (again.getProperty ("futureKey").toString(), "kept");
    EXPECT_TRUE (again.getChildWithName ("FUTURE").isValid());
}

//==============================================================================
TEST (NumericText, AcceptsOnlyCompleteFiniteDecimalNumbers)
{
    struct Case
    {
        const char* text;
        bool accepted;
        double value;
    };
    // A plus sign is allowed in the exponent but not in front of the number. "1e400" has the right
    // form but overflows a double, and "1,5" is refused because only a point separates decimals.
    const Case cases[] = {
        { "0", true, 0.0 }, { "-1.5", true, -1.5 }, { " 2 ", true, 2.0 }, { ".5", true, 0.5 }, { "5.", true, 5.0 },
        { "1e3", true, 1000.0 }, { "1E-2", true, 0.01 }, { "-0", true, 0.0 }, { "1e+2", true, 100.0 },
        { "+1", false, 0 }, { "0x10", false, 0 }, { "1e", false, 0 }, { ".", false, 0 }, { "-", false, 0 },
        { "", false, 0 }, { "inf", false, 0 }, { "nan", false, 0 }, { "1e400", false, 0 }, { "1,5", false, 0 },
        { "1 2", false, 0 }, { "2a", false, 0 }, { "--1", false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto v = numericValue (c.text);
        EXPECT_EQ (v.has_value(), c.accepted);
        // Reading an empty optional is undefined, so the value is compared only when there is one.
        // "-0" matches 0.0 because the two zeros compare equal.
        if (v && c.accepted)
        {
            EXPECT_EQ (*v, c.value);
        }
    }
}

TEST (UntrustedXml, StrictUtf8RefusesWhatCannotBeWrittenBackUnchanged)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    // Several cases sit on either side of a limit: F4 8F BF BF is the last valid code point and F4
    // 90 80 80 the first one beyond it. The overlong cases spell a character in more bytes than it
    // needs.
    const Case cases[] = {
        { "ASCII", "Tavrel", true },
        { "two-byte", "\xC3\xA9", true },
        { "three-byte", "\xE2\x82\xAC", true },
        { "four-byte", "\xF0\x9F\x8E\xB5", true },
        { "highest code point", "\xF4\x8F\xBF\xBF", true },
        { "overlong two-byte", "\xC1\xB2", false },
        { "overlong C0", "\xC0\x80", false },
        { "overlong three-byte", "\xE0\x80\xAF", false },
        { "overlong four-byte", "\xF0\x8F\xBF\xBF", false },
        { "surrogate", "\xED\xA0\x80", false },
        { "above U+10FFFF", "\xF4\x90\x80\x80", false },
        { "F5 lead", "\xF5\x80\x80\x80", false },
        { "lone continuation", "\x80", false },
        { "truncated", "\xE2\x82", false },
        { "bad continuation", "\xE2\x28\xA1", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The size is passed along with the bytes, so the end of the truncated case is given by
        // its count of 2.
        EXPECT_EQ (UntrustedXml::isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.accepted);
    }
}

TEST (UntrustedXml, ParsesOurOwnDocumentsAndRefusesTheShapesTheParserMishandles)
{
    EXPECT_NE (UntrustedXml::parse ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Tavrel a=\"1\"><PARAM id=\"x\"/></Tavrel>"), nullptr);
    EXPECT_NE (UntrustedXml::parse ("<Tavrel/>"), nullptr);
    EXPECT_NE (UntrustedXml::parse ("<!-- saved --><Tavrel/>"), nullptr);
    // The repeated attribute is tried on the root and on a child, so a check of the root alone
    // would not do. The last text is a declaration that never ends.
    for (const char* bad : { "<Tavrel><?x?>b</Tavrel>", "<?xml version=\"1.0\"?><?other?><Tavrel/>", "<Tavrel a=\"1\" a=\"2\"/>",
                             "<Tavrel><C b=\"1\" b=\"1\"/></Tavrel>", "<!DOCTYPE Tavrel><Tavrel/>", "<?xml version=\"1.0\"" })
    {
        SCOPED_TRACE (bad);
        EXPECT_EQ (UntrustedXml::parse (bad), nullptr);
    }
}
