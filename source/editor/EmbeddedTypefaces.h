#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavrel
{

/** The window draws every text in two faces it carries with it, DejaVu Sans and DejaVu Sans
    Bold, so that it looks the same on every system: the framework would otherwise take each
    system's own sans serif (Verdana on Windows; on Linux the first of Verdana, Bitstream Vera,
    Liberation or DejaVu that fontconfig offers).

    The framework finds the face for a font through the module's default look and feel, whatever
    look and feel a component has, so this makes a look and feel that answers with the embedded
    faces the module's default. Message thread; any number of calls, the first does the work. */
void useEmbeddedTypefaces();

/** The embedded face for a font of the default sans serif family, regular or bold. */
juce::Typeface::Ptr embeddedTypeface (bool bold);

} // namespace tavrel
