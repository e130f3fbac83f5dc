/*
 * Reads a saved project block back into a value tree and converts the two compare slots to and
 * from their COMPARE child. Control runs from raw bytes to text in unwrap(), then to a tree in
 * parse(), then through the version, compare and parameter checks. The version check has to come
 * before repairParameterChildren(), which overwrites a version below 1 in place.
 * validateCompareTree() refuses bad slot data, while readCompareSlots() and readCurrentProgram()
 * never refuse: they clamp or fall back.
 */
#include "state/StateFormat.h"
#include "untrusted/NumericText.h"
#include "untrusted/UntrustedXml.h"
#include "params/Parameters.h"

#include <cmath>
#include <cstring>

namespace tavrel::StateFormat
{

namespace
{
    // Built byte by byte, so neither the alignment of p nor the host's byte order matters: 56 43
    // 32 21 (hex) gives 0x21324356. Each byte is widened to unsigned before its shift, as a high
    // byte shifted by 24 would not fit a signed int.
    uint32_t readLittleEndian32 (const uint8_t* p) noexcept
    {
        return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
    }

    /** A stored value read as a double: the decimal form, or the words for infinity and
        not-a-number (which read as non-finite), or else the leading number the framework would
        read (0 when there is none). */
    double readStoredDouble (const juce::var& v)
    {
        const auto text = v.toString().trim();
        if (const auto number = numericValue (text))
            return *number;

        // The sign can be dropped because the caller asks only whether the result is finite:
        // "-Infinity" becomes "infinity" and reads as not-a-number.
        auto word = text.toLowerCase();
        if (word.startsWithChar ('-') || word.startsWithChar ('+'))
            word = word.substring (1);
        if (word.startsWith ("inf") || word.startsWith ("nan"))
            return std::numeric_limits<double>::quiet_NaN();
        return leadingNumber (text);
    }

    // An infinity would count as whole here, so validateCompareTree() checks the range first.
    bool isWhole (double v) noexcept { return std::floor (v) == v; }

    struct SlotField
    {
        // Kept as a plain string so that the table can be constexpr; the juce::Identifier is made
        // where it is used.
        const char* id;
        double minimum, maximum;
        bool whole;
    };

    // COMPARE slots store the group number 1..8, not the choice index.
    constexpr SlotField slotFields[] = {
        { ParamIDs::complement, 0.0, 1.0, false }, { ParamIDs::preserve, 0.0, 1.0, false },
        { ParamIDs::groupId, 1.0, 8.0, true },     { ParamIDs::roleTarget, 0.0, 3.0, true },
        { ParamIDs::gainMatch, 0.0, 1.0, true },   { ParamIDs::deltaListen, 0.0, 1.0, true },
        { ParamIDs::roleLock, 0.0, 1.0, true },    { ParamIDs::bypass, 0.0, 1.0, true },
    };
} // namespace

std::optional<juce::String> unwrap (const void* data, int sizeInBytes)
{
    // The header is 4 bytes of magic and 4 of length. Refusing 8 or less also stops negative sizes
    // before the cast to size_t below, and leaves at least one byte of text.
    if (data == nullptr || sizeInBytes <= 8)
        return std::nullopt;

    const auto* bytes = static_cast<const uint8_t*> (data);
    if (readLittleEndian32 (bytes) != magic)
        return std::nullopt;

    const uint32_t length = readLittleEndian32 (bytes + 4);
    if (length == 0 || (length & 0x80000000u) != 0)
        return std::nullopt;

    // A length field larger than the data is cut, not refused: length 100 in a 58-byte block reads
    // 50 bytes. As n never exceeds sizeInBytes - 8, the cast back to int below cannot overflow.
    const size_t available = (size_t) sizeInBytes - 8;
    const size_t n = std::min ((size_t) length, available);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);

    // Bytes that are not UTF-8 cannot be decoded into a document.
    if (! UntrustedXml::isStrictUtf8 (text, n))
        return std::nullopt;
    return juce::String::fromUTF8 (text, (int) n);
}

juce::ValueTree parse (const juce::String& xmlText)
{
    if (const auto xml = UntrustedXml::parse (xmlText))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

bool isStateVersionSupported (const juce::ValueTree& tree)
{
    // Compared as text, so " 1 " passes but "1.0" does not.
    const auto version = tree.getProperty (stateVersion, 0).toString().trim();
    return version == "0" || version == "1";
}

bool validateCompareTree (const juce::ValueTree& tree)
{
    // This finds only the first COMPARE child; a second one is caught by
    // repairParameterChildren().
    const auto compareTree = tree.getChildWithName (compare);
    if (! compareTree.isValid())
        return true;

    if (! compareTree.hasProperty (active))
        return false;
    // Not trimmed, unlike stateVersion: " 1" is refused.
    const auto activeText = compareTree.getProperty (active).toString();
    if (activeText != "0" && activeText != "1")
        return false;

    if (compareTree.getNumChildren() != 2)
        return false;

    for (const auto& slotTree : compareTree)
    {
        if (! slotTree.hasType (slot))
            return false;
        for (const auto& field : slotFields)
        {
            const juce::Identifier key (field.id);
            if (! slotTree.hasProperty (key))
                return false;
            // For groupId, "9" fails the range here, while "2.5" passes it and fails the
            // whole-number test below.
            const auto number = numericValue (slotTree.getProperty (key).toString());
            if (! number || *number < field.minimum || *number > field.maximum)
                return false;
            if (field.whole && ! isWhole (*number))
                return false;
        }
    }
    return true;
}

// Works on the tree in place, so a false return can leave it already stamped and partly clamped.
bool repairParameterChildren (juce::ValueTree& tree)
{
    // Remembered before the stamp, because the last loop still has to know whether this was a
    // version 0 tree.
    const auto versionBefore = wholeNumberValue (tree.getProperty (stateVersion, 0).toString()).value_or (0);
    if (versionBefore < 1)
        tree.setProperty (stateVersion, 1, nullptr);

    std::array<bool, numParameters> seen {};
    bool anyValid = false;
    bool compareSeen = false;

    // Each child is a handle to the shared node, so setting a property on this copy changes the
    // tree itself.
    for (auto child : tree)
    {
        if (child.hasType (compare))
        {
            if (compareSeen)
                return false;
            compareSeen = true;
            continue;
        }
        if (! child.hasType (param))
            continue;

        const auto idText = child.getProperty (id).toString();
        const auto* range = findParameterRange (idText);
        if (range == nullptr)
            continue;

        // The subtraction gives a valid index only because findParameterRange() points into
        // parameterRanges; seen has one flag for each entry there.
        const auto index = (size_t) (range - parameterRanges.data());
        if (seen[index] || ! child.hasProperty (value))
            return false;
        seen[index] = true;
        anyValid = true;

        double v = readStoredDouble (child.getProperty (value));
        // Replaced before clamping, since jlimit passes not-a-number through unchanged. With a
        // range of 0 to 1, "1.7" is stored as 1.0 and "nan" as the default.
        if (! std::isfinite (v))
            v = (double) range->defaultValue;
        v = juce::jlimit ((double) range->minimum, (double) range->maximum, v);
        child.setProperty (value, v, nullptr);
    }

    // Tested before the gaps are filled; otherwise a version 0 tree with no known parameter would
    // be accepted as a full set of defaults.
    if (! anyValid)
        return false;

    for (size_t i = 0; i < parameterRanges.size(); ++i)
    {
        if (seen[i])
            continue;
        if (versionBefore != 0)
            return false;

        juce::ValueTree child (param);
        child.setProperty (id, parameterRanges[i].id, nullptr);
        child.setProperty (value, (double) parameterRanges[i].defaultValue, nullptr);
        tree.appendChild (child, nullptr);
    }
    return true;
}

juce::ValueTree makeCompareTree (const std::array<EngineParameters, 2>& slots, int activeSlot)
{
    juce::ValueTree compareTree (compare);
    // Stored as an int so that its text is exactly "0" or "1", as validateCompareTree() demands; a
    // double would be written "1.0". An index other than 1 selects A.
    compareTree.setProperty (active, activeSlot == 1 ? 1 : 0, nullptr);

    for (const auto& s : slots)
    {
        juce::ValueTree slotTree (slot);
        slotTree.setProperty (ParamIDs::complement, (double) s.complement, nullptr);
        slotTree.setProperty (ParamIDs::preserve, (double) s.preserve, nullptr);
        // Limited to the ranges in slotFields: a group of 0 is stored as 1.
        slotTree.setProperty (ParamIDs::groupId, (double) juce::jlimit (1, 8, (int) s.group), nullptr);
        slotTree.setProperty (ParamIDs::roleTarget, (double) juce::jlimit (0, 3, (int) s.roleTarget), nullptr);
        slotTree.setProperty (ParamIDs::gainMatch, s.gainMatch ? 1.0 : 0.0, nullptr);
        slotTree.setProperty (ParamIDs::deltaListen, s.deltaListen ? 1.0 : 0.0, nullptr);
        slotTree.setProperty (ParamIDs::roleLock, s.roleLock ? 1.0 : 0.0, nullptr);
        slotTree.setProperty (ParamIDs::bypass, s.bypass ? 1.0 : 0.0, nullptr);
        compareTree.appendChild (slotTree, nullptr);
    }
    return compareTree;
}

StoredCompareSlots readCompareSlots (const juce::ValueTree& tree, const EngineParameters& live)
{
    StoredCompareSlots result;
    // Start from live, so that the early return below already holds a complete answer.
    result.slots = { live, live };
    result.active = 0;

    const auto compareTree = tree.getChildWithName (compare);
    if (! compareTree.isValid() || compareTree.getNumChildren() != 2)
        return result;

    for (int k = 0; k < 2; ++k)
    {
        const auto slotTree = compareTree.getChild (k);
        const auto number = [&slotTree] (const char* key, double fallback)
        {
            const auto v = numericValue (slotTree.getProperty (juce::Identifier (key)).toString());
            return v ? *v : fallback;
        };
        const auto rounded = [] (double v, int lo, int hi)
        {
            // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5
            // gives 4. Limiting before the cast keeps huge values within int32_t.
            return (int32_t) juce::jlimit ((double) lo, (double) hi, std::nearbyint (v));
        };

        auto& s = result.slots[(size_t) k];
        s.complement = (float) juce::jlimit (0.0, 1.0, number (ParamIDs::complement, live.complement));
        s.preserve = (float) juce::jlimit (0.0, 1.0, number (ParamIDs::preserve, live.preserve));
        s.group = rounded (number (ParamIDs::groupId, live.group), 1, 8);
        s.roleTarget = rounded (number (ParamIDs::roleTarget, live.roleTarget), 0, 3);
        // Switches turn on from 0.5 upwards, so 0.5 is on and 0.49 is off.
        s.gainMatch = number (ParamIDs::gainMatch, live.gainMatch ? 1.0 : 0.0) >= 0.5;
        s.deltaListen = number (ParamIDs::deltaListen, live.deltaListen ? 1.0 : 0.0) >= 0.5;
        s.roleLock = number (ParamIDs::roleLock, live.roleLock ? 1.0 : 0.0) >= 0.5;
        s.bypass = number (ParamIDs::bypass, live.bypass ? 1.0 : 0.0) >= 0.5;
    }

    const auto activeNumber = numericValue (compareTree.getProperty (active).toString());
    // Limited, then truncated: 0.9 selects A, 5 selects B.
    result.active = activeNumber ? (int) juce::jlimit (0.0, 1.0, *activeNumber) : 0;
    return result;
}

int readCurrentProgram (const juce::ValueTree& tree)
{
    const auto number = numericValue (tree.getProperty ("currentProgram").toString());
    if (! number)
        return 0;
    // Limiting comes before the cast, as converting a double that does not fit an int is
    // undefined. 3.9 gives 3, and -2 gives 0.
    return (int) juce::jlimit (0.0, (double) (numFactoryPrograms - 1), *number);
}

} // namespace tavrel::StateFormat
