#pragma once

// How much the host torture test does in each tree, and what it judges there: the shipping tree
// runs all of it; the checking trees trade length for the sanitizer's eyes.

#include "helpers/UnderSanitizer.h"

namespace tavrel::test
{
struct TortureProfile
{
    int stepsPerSeed;         // message-thread steps of one sequence
    int seedCount;            // how many of the fixed seeds run
    bool withWindows;         // opens, resizes, closes windows and clicks their S button
    bool attributesCallSites; // fails on any call site of ours on the audio thread
};

#if TAVREL_UNDER_ASAN
// A step with windows costs about twenty times as much here, and each host operation seconds:
// what this tree adds is the sanitizer's eyes on the same kinds of sequence, not more sequences,
// and one sequence already holds every kind of operation.
inline constexpr TortureProfile tortureProfile { 80, 1, true, true };
#elif TAVREL_UNDER_TSAN
// No windows: the instrumented software renderer needs seconds for a frame, so a window would take
// every step's time (the window's threads and lifetimes have tests of their own in this tree,
// EditorLifetime and EditorShell). Call sites are not judged: the framework, compiled at -O1 with
// the plug-in here, keeps its lock wrappers as functions of their own, which hide their callers.
inline constexpr TortureProfile tortureProfile { 240, 3, false, false };
#else
inline constexpr TortureProfile tortureProfile { 240, 3, true, true };
#endif
} // namespace tavrel::test
