#pragma once

#include "group/GroupTypes.h"

namespace tavrel
{

/** The process-wide meeting point of all instances loaded from this module.

    For now it hands out slots and member IDs so that every instance has an identity; the shared
    member table (analysis, aliases, group names, Leader and Solo) is added on top of the same
    calls, so the processor does not change when it arrives. Until then every instance sees
    itself alone in its group.

    Threads: acquireSlot, releaseSlot, changeMemberId, publishAlias and setSharedGroupName are
    message-thread calls; moveToGroup, claim*, publishAnalysis and readGroupView are lock-free
    and may run on audio threads. */
class GroupRegistry
{
public:
    static MemberHandle acquireSlot();
    static void releaseSlot (const MemberHandle& handle);
    static void moveToGroup (const MemberHandle& handle, int group);
    static int32_t changeMemberId (const MemberHandle& handle, int32_t requestedId);
    static void claimLeader (const MemberHandle& handle, bool on);
    static void claimSolo (const MemberHandle& handle, bool on);
    static void publishAnalysis (const MemberHandle& handle, const PublishedAnalysis& analysis);
    static void publishAlias (const MemberHandle& handle, const char* utf8Text);
    static void setSharedGroupName (int group, const char* utf8Text);
    static GroupView readGroupView (const MemberHandle& handle, int group);
};

} // namespace tavrel
