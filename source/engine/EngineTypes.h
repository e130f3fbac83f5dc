#pragma once

#include <array>
#include <cstdint>

namespace tavrel
{

/** Number of analysis bands in every spectrum the product exchanges or draws. */
constexpr int numBands = 24;

/** At most this many peers reach an engine per block. */
constexpr int maxPeers = 3;

/** Onset age that stands for "no onset since the last reset". */
constexpr float noOnsetAgeMs = 65535.0f;

/** The Manual Role choice; the values are the parameter's choice indices. */
enum class LayerRole : int32_t
{
    Auto = 0,
    Attack = 1,
    Body = 2,
    Tail = 3
};

/** Where each role sits in the role field (x across, y down); a layer's field point is the
    share-weighted mix of these. */
struct FieldPoint
{
    float x, y;
};
inline constexpr FieldPoint attackFieldPoint { 0.5f, 0.14f };
inline constexpr FieldPoint bodyFieldPoint { 0.18f, 0.84f };
inline constexpr FieldPoint tailFieldPoint { 0.82f, 0.84f };
/** Where a layer with no role yet sits: the field's neutral point (the stored role target's
    default, in state/PropertyRules.h, is the same decimal in double precision). */
inline constexpr FieldPoint neutralFieldPoint { 0.5f, 0.58f };

/** The parameter set of one block (also of each A/B slot and each factory program). */
struct EngineParameters
{
    float complement = 0.0f;
    float preserve = 0.65f;
    int32_t group = 1;
    int32_t roleTarget = 0;
    bool gainMatch = true;
    bool deltaListen = false;
    bool roleLock = false;
    bool bypass = false;

    bool operator== (const EngineParameters& o) const noexcept
    {
        return complement == o.complement && preserve == o.preserve && group == o.group
            && roleTarget == o.roleTarget && gainMatch == o.gainMatch && deltaListen == o.deltaListen
            && roleLock == o.roleLock && bypass == o.bypass;
    }
    bool operator!= (const EngineParameters& o) const noexcept { return ! (*this == o); }
};

/** A layer's role as shares of Attack, Body and Tail, with how sure and how loud it is.
    The empty estimate sits in the middle of the role field and is not valid. */
struct RoleEstimate
{
    float attackShare = 0.0f;
    float bodyShare = 0.0f;
    float tailShare = 0.0f;
    float confidence = 0.0f;
    float strength = 0.0f;
    float fieldX = neutralFieldPoint.x;
    float fieldY = neutralFieldPoint.y;
    bool valid = false;
};

/** One peer member's analysis, as the engine holds it. */
struct PeerDescriptor
{
    RoleEstimate role;
    std::array<float, numBands> spectrum {};
    float onsetAgeMs = noOnsetAgeMs;
    bool isLeader = false;
};

} // namespace tavrel
