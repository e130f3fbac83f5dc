#pragma once

// The LV2 hosting tests' process runs with a home folder of its own. Like every LV2 host, the
// framework's LV2 host loads the bundles of ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 before
// anything it is asked for, and where two bundles describe the same plug-in the first loaded
// wins. A producer's machine may hold an installed Tavrel.lv2 in any of them; ~/.lv2 is searched
// first, so the home folder of this process holds one bundle there: a link to the one just built.
// Any installed Tavrel.lv2 in the system folders then comes second and is ignored.

#include <juce_core/juce_core.h>

namespace tavrel::test
{

/** Set (to anything) in the environment of a child run of the LV2 test binary: its home's ~/.lv2
    then holds a copy of the built bundle (the same files, another binary on disk) in place of
    the link, so the child shows what happens when an installed namesake wins. */
inline constexpr const char* lv2DecoyInHomeVariable = "TAVREL_LV2_DECOY_IN_HOME";

/** The home folder this process runs with. */
juce::File isolatedHome();

} // namespace tavrel::test
