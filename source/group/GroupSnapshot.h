/* A read-only copy of one group as the registry holds it, for programs that host the plug-in
   module (test hosts, renderers) and want to watch its instances at work.

   The module exports one C function, tavrelCopyGroupSnapshot. A host that has loaded the bundle
   resolves it from the very same module (dlopen of the already-loaded binary with RTLD_NOLOAD,
   then dlsym), so it reads the registry that the instances in that process use.

   The caller fills in structVersion and structSize; a record of another version or size is
   refused and left untouched. The function never writes to the registry and takes no lock: it
   reads like an audio thread does, so it may be called at any time from any thread.

   Plain C, fixed size, 32-bit fields only: keep it that way, and raise the version on any
   change of layout. */

#ifndef TAVREL_GROUP_SNAPSHOT_H
#define TAVREL_GROUP_SNAPSHOT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAVREL_GROUP_SNAPSHOT_VERSION 1u
#define TAVREL_GROUP_SNAPSHOT_FUNCTION "tavrelCopyGroupSnapshot"
#define TAVREL_SNAPSHOT_MAX_MEMBERS 64
#define TAVREL_SNAPSHOT_BANDS 24
#define TAVREL_SNAPSHOT_GROUPS 8
#define TAVREL_SNAPSHOT_TEXT_BYTES 24

typedef struct TavrelSnapshotMember
{
    int32_t memberId;
    int32_t slotIndex;          /* 0..63 */
    int32_t analysisSequence;   /* the sequence the analysis was read under; 0 if it could not be read */
    int32_t hasAnalysis;        /* 1: read consistently and its role estimate is valid */
    int32_t roleValid;          /* 1: the published role estimate is valid */
    int32_t isLeader;
    int32_t isSoloed;
    char alias[TAVREL_SNAPSHOT_TEXT_BYTES]; /* UTF-8, NUL-terminated */
    float attackShare, bodyShare, tailShare, confidence, strength, fieldX, fieldY;
    float spectrum[TAVREL_SNAPSHOT_BANDS];
    float onsetAgeMs;           /* 65535: no onset */
    float peak;
    float rms;
    float maxCutDb;
} TavrelSnapshotMember;

typedef struct TavrelGroupSnapshot
{
    uint32_t structVersion;     /* set by the caller: TAVREL_GROUP_SNAPSHOT_VERSION */
    uint32_t structSize;        /* set by the caller: sizeof (TavrelGroupSnapshot) */

    int32_t group;              /* 1..8 (Group A..H) */
    int32_t leaderId;           /* member ID holding Leader in this group; 0 = none */
    int32_t soloId;             /* member ID holding Solo in this group; 0 = none */
    int32_t registryFull;       /* 1 while some instance found no free slot */

    /* Census of all groups; index 0 is Group A. */
    char groupNames[TAVREL_SNAPSHOT_GROUPS][TAVREL_SNAPSHOT_TEXT_BYTES];
    int32_t groupMemberCounts[TAVREL_SNAPSHOT_GROUPS];

    int32_t memberCount;        /* entries used in members, in ascending slot order */
    TavrelSnapshotMember members[TAVREL_SNAPSHOT_MAX_MEMBERS];
} TavrelGroupSnapshot;

/* Returns 1 when the snapshot was copied; 0 (and writes nothing) when the pointer is null, the
   version or size differs, or the group is not 1..8. */
typedef int32_t (*TavrelCopyGroupSnapshotFunction) (int32_t group, TavrelGroupSnapshot* destination);

#ifdef __cplusplus
}
#endif

#endif
