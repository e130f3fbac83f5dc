#pragma once

#include "group/GroupTypes.h"

namespace tavrel
{

/** The process-wide meeting point of all instances loaded from this module: 64 member slots,
    member IDs, aliases, the eight groups' shared names and their Leader and Solo holders.

    All storage is static and fixed in size; no operation allocates. Every operation that takes
    a handle ignores one whose slot index is outside 0..63 or whose member ID no longer matches
    the slot, so an unregistered or outdated instance changes nothing.

    Threads:
    - acquireSlot, releaseSlot, changeMemberId, publishAlias, setSharedGroupName and
      readGroupCensus take the registry mutex; message thread (or the host's state thread) only.
    - moveToGroup, claimLeader, claimSolo and readGroupView are lock-free and wait-free (apart
      from the two attempts at reading an alias); any thread, including audio threads.
    - publishAnalysis is lock-free; only the slot owner's audio thread (or its reset) calls it. */
class GroupRegistry
{
public:
    static MemberHandle acquireSlot();
    static void releaseSlot (const MemberHandle& handle);
    static void moveToGroup (const MemberHandle& handle, int group) noexcept;
    static int32_t changeMemberId (const MemberHandle& handle, int32_t requestedId);
    static void claimLeader (const MemberHandle& handle, bool on) noexcept;
    static void claimSolo (const MemberHandle& handle, bool on) noexcept;
    static void publishAnalysis (const MemberHandle& handle, const PublishedAnalysis& analysis) noexcept;
    static void publishAlias (const MemberHandle& handle, const char* utf8Text);
    static void setSharedGroupName (int group, const char* utf8Text);
    static GroupView readGroupView (const MemberHandle& handle, int group) noexcept;
    static GroupCensus readGroupCensus();
};

} // namespace tavrel
