// The preset box: the factory programs, the user presets of the preset folder, saving one.

#include "editor/TavrelAudioProcessorEditor.h"

namespace tavrel
{

// Item IDs carry the meaning: 1 to numFactoryPrograms are factory programs, so ID 3 applies
// program 2, and IDs from userPresetIdBase up are indices into userPresetFiles. An ID of 0,
// nothing selected, does nothing.
void TavrelAudioProcessorEditor::presetBoxChanged()
{
    const int id = presetBox.getSelectedId();
    if (id >= userPresetIdBase)
        loadUserPreset (id - userPresetIdBase);
    else if (id >= 1 && id <= numFactoryPrograms)
        processor.setCurrentProgram (id - 1); // applies the program and remembers it when it took
}

void TavrelAudioProcessorEditor::refreshPresetMenu()
{
    const int selected = presetBox.getSelectedId();
    // Silent, as is the selection below, so that rebuilding the menu does not act as a choice and
    // load a preset.
    presetBox.clear (juce::dontSendNotification);
    for (int i = 0; i < numFactoryPrograms; ++i)
        presetBox.addItem (factoryPrograms()[(size_t) i].name, i + 1);

    // Refilled together with the items, because loadUserPreset uses an item's ID to index this
    // list.
    userPresetFiles = Presets::listUserPresets (Presets::userPresetFolder());
    if (! userPresetFiles.empty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("USER");
        for (size_t i = 0; i < userPresetFiles.size(); ++i)
        {
            // A file without a menu name is skipped but keeps its index, so the IDs may have gaps
            // and still point at the right file.
            const auto name = Presets::menuNameOf (userPresetFiles[i]);
            if (name.isNotEmpty())
                presetBox.addItem (name, userPresetIdBase + (int) i);
        }
    }

    presetBox.setSelectedId (selected >= 1 ? selected : processor.getCurrentProgram() + 1, juce::dontSendNotification);
}

void TavrelAudioProcessorEditor::saveUserPreset()
{
    const auto folder = Presets::userPresetFolder();
    folder.createDirectory(); // a failure shows later, as a failed save

    // Kept in a member because launchAsync returns at once and the chooser must outlive this call.
    presetChooser = std::make_unique<juce::FileChooser> ("Save Tavrel preset", folder.getChildFile ("My Preset.tavrelpreset"),
                                                         Presets::fileFilter);
    const auto dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;
    // The editor may be closed while the dialog is open; the safe pointer then reads null and the
    // callback stops.
    juce::Component::SafePointer<TavrelAudioProcessorEditor> self (this);
    presetChooser->launchAsync (dialogFlags, [self] (const juce::FileChooser& chooser)
    {
        if (self == nullptr)
            return;
        const auto chosen = chooser.getResult();
        // An empty file means the dialog was cancelled.
        if (chosen == juce::File())
            return;
        const auto message = Presets::savePresetTo (self->processor.getValueTreeState().copyState(), chosen);
        if (message)
            self->showWarning (*message);
        // Refused because the forced name exists: nothing was written and the menu stays.
        if (! message || message->title != Presets::alreadyExists().title)
            self->refreshPresetMenu();
    });
}

void TavrelAudioProcessorEditor::loadUserPreset (int index)
{
    if (index < 0 || index >= (int) userPresetFiles.size())
        return;
    // A message means the load failed. The box already shows the chosen item, so it is set back to
    // the current program without a notification.
    if (const auto message = Presets::loadPresetFile (processor.getValueTreeState(), userPresetFiles[(size_t) index]))
    {
        presetBox.setSelectedId (processor.getCurrentProgram() + 1, juce::dontSendNotification);
        showWarning (*message);
    }
}

void TavrelAudioProcessorEditor::showWarning (const Presets::Message& message)
{
    lastWarning = message;
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, message.title, message.text);
}

} // namespace tavrel
