// The window's scale: the user's choice (stored in the project), the host's content scale, and
// what fits the screen the window is on.

#include "editor/TavrelAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    std::optional<juce::Rectangle<int>> screenAreaOverride;
} // namespace

void TavrelAudioProcessorEditor::setScreenAreaForTesting (std::optional<juce::Rectangle<int>> area)
{
    screenAreaOverride = area;
}

juce::Rectangle<int> TavrelAudioProcessorEditor::screenArea() const
{
    if (screenAreaOverride)
        return *screenAreaOverride;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isOnDesktop() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

float TavrelAudioProcessorEditor::fittingScale (float chosen) const
{
    const auto area = screenArea();
    if (area.isEmpty())
        return chosen;

    // The smallest window must fit at the applied scale; otherwise take the largest offered
    // scale below the chosen one that does, and the smallest offered one when none does.
    const auto fits = [&] (float s)
    {
        const float total = s * hostScale;
        return (float) EditorLayout::minimumWidth * total <= (float) area.getWidth()
            && (float) EditorLayout::minimumHeight * total <= (float) area.getHeight();
    };
    if (fits (chosen))
        return chosen;
    for (auto it = offeredScales.rbegin(); it != offeredScales.rend(); ++it)
        if (*it < chosen && fits (*it))
            return *it;
    return offeredScales.front();
}

void TavrelAudioProcessorEditor::applyTransform()
{
    appliedScale = fittingScale (scale);

    // A window larger than the screen at this scale shrinks to what fits, within the limits.
    const auto area = screenArea();
    if (! area.isEmpty())
    {
        const float total = appliedScale * hostScale;
        const int w = std::clamp ((int) std::floor ((float) area.getWidth() / total), EditorLayout::minimumWidth, EditorLayout::maximumWidth);
        const int h = std::clamp ((int) std::floor ((float) area.getHeight() / total), EditorLayout::minimumHeight, EditorLayout::maximumHeight);
        if (getWidth() > w || getHeight() > h)
            setSize (std::min (getWidth(), w), std::min (getHeight(), h));
    }

    juce::AudioProcessorEditor::setScaleFactor (hostScale * appliedScale);
}

void TavrelAudioProcessorEditor::setScaleFactor (float newHostScale)
{
    hostScale = std::isfinite (newHostScale) && newHostScale > 0.0f ? newHostScale : 1.0f;
    applyTransform();
}

void TavrelAudioProcessorEditor::applyScale (float s)
{
    scale = std::clamp (std::isfinite (s) ? s : 1.0f, 0.75f, 2.0f);
    processor.setUiScale (scale);
    applyTransform();
    updateSettingsButtons();
    repaint();
}

void TavrelAudioProcessorEditor::updateSettingsButtons()
{
    settingsOverlay.setChosenScale (scale);
    for (size_t i = 0; i < scaleButtons.size(); ++i)
    {
        const float value = offeredScales[i];
        scaleButtons[i].setToggleState (std::abs (scale - value) < 0.001f, juce::dontSendNotification);
        scaleButtons[i].onClick = [this, value] { applyScale (value); };
    }
}

} // namespace tavrel
