#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace tavrel
{

/** User presets: ".tavrelpreset" XML files holding a copy of the live parameter tree, of which
    a recall uses only seven parameter values (never the group, the A/B slots or anything else).

    Message thread only (file dialogs and message boxes belong there), except the pure helpers,
    which any thread may call. */
namespace Presets
{
    inline constexpr const char* fileExtension = ".tavrelpreset";
    inline constexpr const char* fileFilter = "*.tavrelpreset";
    inline constexpr const char* makerFolderName = "QUILLMEREFX";

    /** A warning to show in an asynchronous message box with the warning icon. */
    struct Message
    {
        juce::String title;
        juce::String text;
    };

    Message alreadyExists();   // "Preset already exists"
    Message couldNotBeSaved(); // "Preset could not be saved"
    Message couldNotBeLoaded(); // "Preset could not be loaded"

    /** The roaming application-data folder / QUILLMEREFX / first [/ second], or an empty path when
        there is no such base folder. Looked up without creating anything. */
    juce::File makerDataFolder (const juce::String& first, const juce::String& second);

    /** documents/QUILLMEREFX/Tavrel/Presets when that folder already exists, otherwise
        makerDataFolder ("Tavrel", "Presets"). */
    juce::File userPresetFolder();

    /** The preset files of a folder (not recursive, hidden ones included), in listing order. */
    std::vector<juce::File> listUserPresets (const juce::File& folder);

    /** The menu text of a preset file: its name without the extension, unless the only dot is
        the first character (".tavrelpreset" keeps its full name). */
    juce::String menuNameOf (const juce::File& file);

    /** Validates the seven recalled values of a preset tree and applies them, each in its own
        change gesture; false (and nothing changed) for a wrong root, an unsupported stateVersion,
        or a value that is missing, not a number or out of range. */
    bool applyPresetTree (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree);

    /** Reads and applies a preset file; the message to show when it is refused. */
    std::optional<Message> loadPresetFile (juce::AudioProcessorValueTreeState& parameters, const juce::File& file);

    /** Writes the live tree (a copyState()) to the chosen file with its extension forced to
        ".tavrelpreset", through a temporary file and a rename; the message to show when refused
        or failed. An empty chosen file writes nothing and shows nothing. */
    std::optional<Message> savePresetTo (const juce::ValueTree& liveTreeCopy, const juce::File& chosen);
} // namespace Presets

} // namespace tavrel
