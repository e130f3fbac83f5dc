#pragma once

#include "editor/Overlay.h"

namespace tavrel
{

/** The settings overlay: it dims the window and paints the card around the scale buttons and
    SAVE PRESET... (which the window places on it), with the chosen UI scale and the product's
    version. A press outside the card closes it, as any overlay.

    Threads: message thread only. */
class SettingsCard : public Overlay
{
public:
    /** The UI scale the card names (the user's choice, not what fits the screen). */
    void setChosenScale (float scale);

    void paint (juce::Graphics&) override;

private:
    float chosenScale = 1.0f;
};

} // namespace tavrel
