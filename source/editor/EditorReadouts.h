#pragma once

#include "engine/LayerEngine.h"
#include "group/GroupTypes.h"
#include "state/PropertyRules.h"

#include <juce_core/juce_core.h>

namespace tavrel
{

/** Everything the window paints from, copied once per timer tick on the message thread. Every
    painter reads only this copy, so one paint never mixes two versions of a readout, and nothing
    that touches the registry or the state tree runs while painting. */
struct EditorReadouts
{
    EngineMeters meters;
    RoleEstimate localRole;
    GroupView groupView;

    // This layer's values beyond the engine's role and meters.
    float maxCutDb = 0.0f;
    float analysisConfidence = 0.0f;
    float onsetOffsetMs = noOnsetAgeMs;
    bool onsetAligned = false;
    int32_t ownMemberId = 0;
    int currentGroup = 1;      // the group parameter, 1..8
    bool bypassed = false;

    juce::String alias;        // this layer's display name
    RolePoint roleTarget;      // the pinned point in the role field
    juce::String statusText, statusLongText;
};

/** Whether two copies of the readouts hold the same values, bit for bit (a NaN equals itself):
    a tick that copies the same readouts again has nothing new to paint. */
bool sameReadouts (const EditorReadouts&, const EditorReadouts&);

} // namespace tavrel
