#pragma once

#include "group/GroupRegistry.h"
#include "group/PeerExchange.h"

#include <atomic>

namespace tavrel
{

/** One instance's side of the group: its registration (slot and member ID), the group it is
    registered in, and the per-block exchange with the other members.

    Threads:
    - construction, destruction, changeMemberId and publishAlias: message thread (or the host's
      state thread), never an audio thread (they take the registry mutex).
    - syncGroup, claimLeader, claimSolo, readView: any thread, lock-free.
    - exchangeForBlock, publish and resetExchange: the owner's audio thread (resetExchange also
      while the host does not process); the freshness tables are that thread's alone.

    The member ID can change on the message thread while the audio thread works, so it is kept
    in an atomic and every registry call takes a fresh copy of the handle. */
class GroupMember
{
public:
    GroupMember();
    ~GroupMember();

    MemberHandle handle() const noexcept { return { slotIndex, memberId.load (std::memory_order_acquire) }; }
    bool isRegistered() const noexcept { return slotIndex >= 0; }
    int group() const noexcept { return currentGroup.load (std::memory_order_acquire); }

    /** Keeps the registration in the requested group (clamped to 1..8). After a move it asks
        `requestAgain` for the group once more and follows a change made meanwhile: two passes
        at most. `requestAgain` must be lock-free when called on an audio thread. */
    template <typename RequestAgain>
    void syncGroup (int requested, RequestAgain&& requestAgain) noexcept
    {
        int target = clampGroup (requested);
        for (int pass = 0; pass < 2; ++pass)
        {
            if (currentGroup.load (std::memory_order_acquire) == target)
                return;
            GroupRegistry::moveToGroup (handle(), target);
            currentGroup.store (target, std::memory_order_release);
            target = clampGroup ((int) requestAgain());
        }
    }

    /** What the engine gets for one block. */
    struct BlockExchange
    {
        std::array<PeerDescriptor, maxPeers> peers {};
        int taken = 0;
        GroupFlags flags;
        bool unavailable = false;
    };

    /** Reads the group, ages and selects the peers and works out the Leader and Solo flags.
        While this instance holds no slot, or the registry is full, the engine gets no peers and
        no solo dimming, so it processes neutrally. */
    BlockExchange exchangeForBlock (float blockMs) noexcept;

    /** Publishes one block's analysis (cleaned by the registry). */
    void publish (const PublishedAnalysis& analysis) noexcept;

    /** Forgets every peer's freshness and publishes the neutral record, so the others stop
        using this member at once. */
    void resetExchange() noexcept;

    GroupView readView() const noexcept { return GroupRegistry::readGroupView (handle(), group()); }

    /** Asks for a member ID (0: keep the current one); returns the ID now held. */
    int32_t changeMemberId (int32_t requested);
    void publishAlias (const char* utf8Text);
    void claimLeader (bool on) noexcept { GroupRegistry::claimLeader (handle(), on); }
    void claimSolo (bool on) noexcept { GroupRegistry::claimSolo (handle(), on); }

    GroupMember (const GroupMember&) = delete;
    GroupMember& operator= (const GroupMember&) = delete;

private:
    static int clampGroup (int g) noexcept { return g < 1 ? 1 : (g > numGroups ? numGroups : g); }

    GroupMember (MemberHandle registered) noexcept;

    const int32_t slotIndex;
    std::atomic<int32_t> memberId;
    std::atomic<int> currentGroup { 1 };
    PeerFreshness freshness;
};

} // namespace tavrel
