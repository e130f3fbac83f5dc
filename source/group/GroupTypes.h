#pragma once

#include "engine/EngineTypes.h"

#include <array>
#include <cstdint>

namespace tavrel
{

/** Slots in the process-wide member table. */
constexpr int numRegistrySlots = 64;

/** Groups A..H are numbered 1..8. */
constexpr int numGroups = 8;

/** Members beyond this many in one group are not exchanged. */
constexpr int processedGroupSize = 4;

/** Fixed-size text field shared between instances: UTF-8, at most 23 bytes, NUL-padded. */
using SharedText = std::array<char, 24>;

/** An instance's registration: slot -1 and member ID 0 when it holds no slot. */
struct MemberHandle
{
    int32_t slotIndex = -1;
    int32_t memberId = 0;
};

/** What a member publishes for the others once per block. */
struct PublishedAnalysis
{
    RoleEstimate role;
    std::array<float, numBands> spectrum {};
    float onsetAgeMs = noOnsetAgeMs;
    float peak = 0.0f;
    float rms = 0.0f;
    float maxCutDb = 0.0f;
};

/** One member as another member sees it. */
struct MemberView
{
    int32_t group = 1;
    int32_t memberId = 0;
    int32_t analysisSequence = 0;
    int32_t slotIndex = -1;
    RoleEstimate role;
    std::array<float, numBands> spectrum {};
    float onsetAgeMs = noOnsetAgeMs;
    float peak = 0.0f;
    float rms = 0.0f;
    float maxCutDb = 0.0f;
    bool hasAnalysis = false;
    bool isSelf = false;
    bool isLeader = false;
    SharedText alias {};
};

/** One group as seen by one member. `members` holds the first four members in ascending slot
    order; `memberCount` counts all of them. */
struct GroupView
{
    int32_t group = 1;
    int32_t selfId = 0;
    int32_t leaderId = 0;
    int32_t soloId = 0;
    int32_t memberCount = 0;
    int32_t validCount = 0;
    bool hasOthers = false;
    bool unavailable = false;
    std::array<MemberView, processedGroupSize> members {};
};

/** Every group's shared name and how many Active members it has; entry 0 is never filled. */
struct GroupCensus
{
    std::array<SharedText, numGroups + 1> names {};
    std::array<int32_t, numGroups + 1> memberCounts {};
};

} // namespace tavrel
