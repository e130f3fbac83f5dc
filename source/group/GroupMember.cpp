/*
 * Ties one instance to its registry slot for the object's lifetime and passes its analysis and its
 * peers' data through the registry. The constructor takes the slot and the destructor gives it
 * back; the calls between them identify themselves with a fresh handle.
 */
#include "group/GroupMember.h"

namespace tavrel
{

// One acquireSlot() call supplies both slot and ID, so they describe the same registration.
GroupMember::GroupMember() : GroupMember (GroupRegistry::acquireSlot()) {}

GroupMember::GroupMember (MemberHandle registered) noexcept
    : slotIndex (registered.slotIndex), memberId (registered.memberId)
{
}

GroupMember::~GroupMember()
{
    GroupRegistry::releaseSlot (handle());
}

GroupMember::BlockExchange GroupMember::exchangeForBlock (float blockMs) noexcept
{
    const auto self = handle();
    const auto view = GroupRegistry::readGroupView (self, group());

    BlockExchange result;
    result.unavailable = view.unavailable;
    // Ages are kept up to date even when the peers are not used, so nothing looks fresh later
    // that was not.
    result.taken = selectPeers (view, freshness, blockMs, result.peers);
    result.flags = groupFlags (view, self.memberId);

    if (view.unavailable)
    {
        result.peers.fill (PeerDescriptor {});
        result.taken = 0;
        result.flags.otherMemberSoloed = false;
    }
    return result;
}

void GroupMember::publish (const PublishedAnalysis& analysis) noexcept
{
    GroupRegistry::publishAnalysis (handle(), analysis);
}

void GroupMember::resetExchange() noexcept
{
    freshness.clear();
    GroupRegistry::publishAnalysis (handle(), PublishedAnalysis {});
}

int32_t GroupMember::changeMemberId (int32_t requested)
{
    const int32_t id = GroupRegistry::changeMemberId (handle(), requested);
    // The registry already holds the new ID here; until this store, a block published under the
    // old one fails the ownership check and is dropped.
    memberId.store (id, std::memory_order_release);
    return id;
}

void GroupMember::publishAlias (const char* utf8Text)
{
    GroupRegistry::publishAlias (handle(), utf8Text);
}

} // namespace tavrel
