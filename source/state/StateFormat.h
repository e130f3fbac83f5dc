#pragma once

#include "engine/EngineTypes.h"
#include "state/StateKeys.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>

namespace tavrel
{

/** The project state block: the framework's binary wrapper around the XML of the parameter tree,
    with the instance's own root keys and the A/B slots in a COMPARE child. These are the pure
    parts, working on trees and bytes only; the processor does the installing.

    Threads: any; nothing here touches shared state. */
namespace StateFormat
{
    using StateKeys::active;
    using StateKeys::compare;
    using StateKeys::id;
    using StateKeys::param;
    using StateKeys::slot;
    using StateKeys::stateVersion;
    using StateKeys::value;

    constexpr uint32_t magic = 0x21324356; // "VC2!"

    /** The XML text of a block, or nothing when the block is refused: null or at most 8 bytes,
        a wrong magic, or a length field of 0 or with its top bit set. The text is the UTF-8 of
        the smaller of the length field and the bytes that follow the header. */
    std::optional<juce::String> unwrap (const void* data, int sizeInBytes);

    /** The tree of an unwrapped block, or an invalid tree when the text does not parse. */
    juce::ValueTree parse (const juce::String& xmlText);

    /** stateVersion, trimmed, is exactly "0" or "1" (absent reads as 0). */
    bool isStateVersionSupported (const juce::ValueTree& tree);

    /** No COMPARE child, or one with `active` exactly "0" or "1" and exactly two SLOT children
        whose eight values are numbers in range (whole numbers except the two amounts). */
    bool validateCompareTree (const juce::ValueTree& tree);

    /** Stamps a version 0 tree as version 1, clamps PARAM values into range (a non-finite value
        becomes the default), adds missing PARAM children to a version 0 tree. False rejects the
        tree: a second COMPARE, a duplicate or valueless PARAM, no known PARAM at all, or a
        version 1 tree that lacks one. */
    bool repairParameterChildren (juce::ValueTree& tree);

    /** A COMPARE child holding both slots, A first, and the active index. */
    juce::ValueTree makeCompareTree (const std::array<EngineParameters, 2>& slots, int activeSlot);

    /** Slots from a COMPARE child of exactly two children, each value clamped and rounded as it
        is stored (a missing value takes `live`'s); slots equal to `live` and A active when the
        tree has no such child. */
    struct StoredCompareSlots
    {
        std::array<EngineParameters, 2> slots;
        int active = 0;
    };
    StoredCompareSlots readCompareSlots (const juce::ValueTree& tree, const EngineParameters& live);

    /** currentProgram read as a number (missing or not numeric: 0), clamped to 0..7, truncated. */
    int readCurrentProgram (const juce::ValueTree& tree);
} // namespace StateFormat

} // namespace tavrel
