#pragma once

#include "editor/EditorReadouts.h"
#include "editor/MemberMotion.h"
#include "processor/TavrelAudioProcessor.h"

#include <optional>

namespace tavrel
{

/** The timer tick's readouts: the copy of what the processor shows that every painter reads,
    and whether a tick has anything new to paint. A still window costs nothing: a tick asks for a
    paint only when the copy or the window's own states that the painters read differ from what
    the last painting tick asked for.

    Threads: message thread only. It reads the processor through calls that are safe there. */
class TickReadouts
{
public:
    /** The window's own states that the painters read beside the readouts. */
    struct WindowState
    {
        bool analysisIdle = false, roleLockOn = false, nameEditorVisible = false, advancedOpen = false;
        int32_t reanalyzeCountdown = 0;
        double complement = 0.0, preserve = 0.0;
    };

    /** Copies the processor's readouts; `bypassed` is what the window's BYPASS button shows. */
    void copyFrom (TavrelAudioProcessor&, bool bypassed);
    /** Moves the members' bubbles in the copy by one tick (trackMemberMotion) and returns
        whether this layer's own analysis is idle. */
    bool moveMembers();
    const EditorReadouts& get() const noexcept { return readouts; }

    /** Whether the copy with this window state differs from what the last painting tick asked
        for; when it does, it becomes that and the painting ticks count one more. */
    bool needsPaint (const WindowState&);
    int getPaintingTickCount() const noexcept { return paintingTicks; }

private:
    struct Shown
    {
        EditorReadouts readouts;
        WindowState window;
    };

    EditorReadouts readouts;
    MotionCache motion {};
    std::optional<Shown> lastShown;
    int paintingTicks = 0;
};

} // namespace tavrel
