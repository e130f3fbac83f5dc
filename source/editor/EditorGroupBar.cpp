// The group bar's own controls: the group box, which names each group with its members, and
// renaming the group.

#include "editor/EditorTexts.h"
#include "editor/TavrelAudioProcessorEditor.h"

#include <algorithm>

namespace tavrel
{

void TavrelAudioProcessorEditor::refreshGroupBox()
{
    // Item texts stay unchanged while the list is open; a later call catches up.
    if (groupBox.isPopupActive())
        return;

    const auto census = GroupRegistry::readGroupCensus();
    bool changed = false;
    for (int g = 1; g <= numGroups; ++g)
    {
        // Groups and item ids count from 1, but getItemText takes an index from 0, hence g - 1.
        const auto text = EditorTexts::groupBoxItem (juce::String::fromUTF8 (census.names[(size_t) g].data()), g,
                                                     census.memberCounts[(size_t) g]);
        if (groupBox.getItemText (g - 1) != text)
        {
            groupBox.changeItemText (g, text);
            changed = true;
        }
    }

    const int current = std::clamp ((int) processor.captureParameters().group, 1, numGroups);
    if (changed || groupBox.getSelectedId() != current)
    {
        // Passing through 0 makes the box take up the current item's text again even when only its
        // name changed. Neither step notifies listeners, so refreshing does not count as a user's
        // choice.
        groupBox.setSelectedId (0, juce::dontSendNotification);
        groupBox.setSelectedId (current, juce::dontSendNotification);
    }
}

void TavrelAudioProcessorEditor::startGroupRename()
{
    // Clamping keeps the index within the named groups.
    const int g = std::clamp ((int) processor.captureParameters().group, 1, numGroups);
    groupNameEditor.begin (juce::String::fromUTF8 (GroupRegistry::readGroupCensus().names[(size_t) g].data()));
    repaint();
}

} // namespace tavrel
