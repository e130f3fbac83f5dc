#include "state/Presets.h"
#include "untrusted/UntrustedXml.h"
#include "params/Parameters.h"
#include "untrusted/NumericText.h"
#include "state/StateFormat.h"
#include "platform/PlainFiles.h"
#include "platform/UserFolders.h"

#include <array>

namespace tavrel::Presets
{

namespace
{
    // What a preset recalls, in the order it is applied. The group is left out on purpose: a
    // preset shared between instances must never move one of them to another group.
    constexpr std::array<const char*, 7> recalledIds {
        ParamIDs::complement, ParamIDs::preserve, ParamIDs::roleTarget, ParamIDs::gainMatch,
        ParamIDs::deltaListen, ParamIDs::roleLock, ParamIDs::bypass
    };

    // A preset we write is about a kilobyte. Anything far larger is not ours, and reading it
    // whole on the message thread would stall the editor (or exhaust memory).
    constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;

    /** The first child of any type that carries this id: the same child the framework's own
        state loading picks, so a file that repeats an id means one thing everywhere. */
    juce::ValueTree firstChildWithId (const juce::ValueTree& tree, const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.getProperty (StateFormat::id).toString() == id)
                return child;
        return {};
    }

    /** The document text of a preset file, or nothing when the file is missing, empty, not a
        plain file of a sensible size, or not text. */
    std::optional<juce::String> readPresetText (const juce::File& file)
    {
        // The size is checked before opening: a FIFO or a device reports 0 and would block or
        // never end if read.
        if (! file.existsAsFile())
            return std::nullopt;
        const auto size = file.getSize();
        if (size <= 0 || size > maxPresetFileBytes)
            return std::nullopt;

        juce::FileInputStream in (file);
        if (! in.openedOk())
            return std::nullopt;

        // Bounded even if the file grows between the size check and the read.
        juce::MemoryBlock bytes;
        if (in.readIntoMemoryBlock (bytes, (ssize_t) maxPresetFileBytes + 1) > (size_t) maxPresetFileBytes)
            return std::nullopt;
        if (bytes.isEmpty())
            return std::nullopt;

        // We write UTF-8; anything else (other encodings, overlong forms) is not one of ours.
        return UntrustedXml::decodeUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

} // namespace

//==============================================================================
Message alreadyExists()
{
    return { "Preset already exists", "Select the existing .tavrelpreset file to confirm replacement." };
}

Message couldNotBeSaved()
{
    return { "Preset could not be saved", "Check the folder and write permissions." };
}

Message couldNotBeLoaded()
{
    return { "Preset could not be loaded", "The preset file is corrupt, incomplete, or invalid." };
}

//==============================================================================
juce::File makerDataFolder (const juce::String& first, const juce::String& second)
{
    const auto base = quillmerefx::platform::roamingDataFolder();
    if (base == juce::File() || ! base.isDirectory())
        return {};

    auto folder = base.getChildFile (makerFolderName).getChildFile (first);
    if (second.isNotEmpty())
        folder = folder.getChildFile (second);
    return folder;
}

juce::File userPresetFolder()
{
    const auto documents = quillmerefx::platform::documentsFolder();
    if (documents != juce::File())
    {
        const auto folder = documents.getChildFile (makerFolderName).getChildFile ("Tavrel").getChildFile ("Presets");
        if (folder.isDirectory())
            return folder;
    }
    return makerDataFolder ("Tavrel", "Presets");
}

std::vector<juce::File> listUserPresets (const juce::File& folder)
{
    std::vector<juce::File> files;
    if (folder == juce::File() || ! folder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, fileFilter, juce::File::findFiles))
        files.push_back (entry.getFile());
    return files;
}

juce::String menuNameOf (const juce::File& file)
{
    const auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

//==============================================================================
bool applyPresetTree (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree)
{
    if (! tree.isValid() || tree.getType() != parameters.state.getType())
        return false;
    // Presets get no version-0 repair: a file that lacks a value is refused, not completed.
    if (! StateFormat::isStateVersionSupported (tree))
        return false;

    struct Pending
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float normalised = 0.0f;
    };
    std::array<Pending, recalledIds.size()> pending {};

    // Everything is checked before anything moves, so a refused file leaves the sound as it was.
    for (size_t i = 0; i < recalledIds.size(); ++i)
    {
        const juce::String id (recalledIds[i]);
        auto* parameter = parameters.getParameter (id);
        const auto* range = findParameterRange (id);
        if (parameter == nullptr || range == nullptr)
            return false;

        const auto child = firstChildWithId (tree, id);
        if (! child.isValid() || ! child.hasProperty (StateFormat::value))
            return false;

        const auto number = numericValue (child.getProperty (StateFormat::value).toString());
        if (! number || *number < (double) range->minimum || *number > (double) range->maximum)
            return false;

        const float legal = parameter->getNormalisableRange().snapToLegalValue ((float) *number);
        pending[i] = { parameter, parameter->convertTo0to1 (legal) };
    }

    // One gesture per parameter, as a user moving each control would make, so hosts record
    // each change as its own automation event.
    for (const auto& p : pending)
    {
        p.parameter->beginChangeGesture();
        p.parameter->setValueNotifyingHost (p.normalised);
        p.parameter->endChangeGesture();
    }
    return true;
}

std::optional<Message> loadPresetFile (juce::AudioProcessorValueTreeState& parameters, const juce::File& file)
{
    // Parsed from the text rather than from the file, so a document type declaration cannot
    // make the parser open other files next to the preset.
    if (const auto text = readPresetText (file))
    {
        if (const auto xml = UntrustedXml::parse (*text))
            if (applyPresetTree (parameters, juce::ValueTree::fromXml (*xml)))
                return std::nullopt;
    }
    return couldNotBeLoaded();
}

std::optional<Message> savePresetTo (const juce::ValueTree& liveTreeCopy, const juce::File& chosen)
{
    if (chosen == juce::File())
        return std::nullopt;

    // A name the dialog did not show as existing must not silently replace a preset; choosing
    // the existing file itself is the confirmation.
    const auto target = chosen.withFileExtension (fileExtension);
    if (target != chosen && (target.exists() || quillmerefx::platform::isLinkOrReparsePoint (target)))
        return alreadyExists();

    const auto xml = liveTreeCopy.createXml();
    if (xml == nullptr)
        return std::nullopt;

    juce::MemoryOutputStream text;
    xml->writeTo (text, juce::XmlElement::TextFormat());

    // The target holds the old preset or the whole new one, whatever happens; a link at its
    // name could be aimed anywhere, so a save never writes through one.
    if (! quillmerefx::platform::replaceFileContents (target, text.getData(), text.getDataSize()))
        return couldNotBeSaved();
    return std::nullopt;
}

} // namespace tavrel::Presets
