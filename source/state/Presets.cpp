#include "state/Presets.h"
#include "untrusted/UntrustedXml.h"
#include "params/Parameters.h"
#include "untrusted/NumericText.h"
#include "state/StateFormat.h"

#include <array>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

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

   #if JUCE_WINDOWS
    bool replaceAtomically (const juce::File& target, const void* data, size_t size)
    {
        if (target.isSymbolicLink() || ! target.getParentDirectory().isDirectory())
            return false;

        const auto temporary = target.getParentDirectory().getNonexistentChildFile (
            "." + target.getFileName() + "." + juce::Uuid().toString(), ".tmp", false);

        bool written = false;
        {
            juce::FileOutputStream out (temporary);
            if (out.openedOk())
            {
                written = out.write (data, size);
                out.flush();
                written = written && out.getStatus().wasOk();
            }
        }

        if (written && temporary.replaceFileIn (target))
            return true;

        temporary.deleteFile();
        return false;
    }
   #else
    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto n = ::write (fd, data, size);
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += n;
            size -= (size_t) n;
        }
        return true;
    }

    /** Writes the bytes to a fresh temporary file beside the target, makes them durable, then
        renames it over the target, so the target holds either the old file or the whole new one
        whatever happens. */
    bool replaceAtomically (const juce::File& target, const void* data, size_t size)
    {
        // A link at the target could be aimed anywhere; a preset save never writes through one.
        if (target.isSymbolicLink())
            return false;

        const auto folder = target.getParentDirectory();
        if (! folder.isDirectory())
            return false;

        // Hidden and without the preset extension, so an interrupted save never shows up in the
        // preset menu. O_EXCL and O_NOFOLLOW: the name must be new, never something planted there.
        juce::File temporary;
        int fd = -1;
        for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
        {
            temporary = folder.getChildFile ("." + target.getFileName() + "." + juce::Uuid().toString() + ".tmp");
            fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                return false;
        }
        if (fd < 0)
            return false;

        bool ok = writeAll (fd, static_cast<const char*> (data), size);
        ok = (::fsync (fd) == 0) && ok;
        ok = (::close (fd) == 0) && ok;
        ok = ok && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

        if (! ok)
        {
            ::unlink (temporary.getFullPathName().toRawUTF8());
            return false;
        }

        // The rename itself is made durable too; failing here cannot undo a finished save.
        const int folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0)
        {
            ::fsync (folderFd);
            ::close (folderFd);
        }
        return true;
    }
   #endif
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
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    if (base == juce::File() || ! base.isDirectory())
        return {};

    auto folder = base.getChildFile (makerFolderName).getChildFile (first);
    if (second.isNotEmpty())
        folder = folder.getChildFile (second);
    return folder;
}

juce::File userPresetFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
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
    if (target != chosen && (target.exists() || target.isSymbolicLink()))
        return alreadyExists();

    const auto xml = liveTreeCopy.createXml();
    if (xml == nullptr)
        return std::nullopt;

    juce::MemoryOutputStream text;
    xml->writeTo (text, juce::XmlElement::TextFormat());

    if (! replaceAtomically (target, text.getData(), text.getDataSize()))
        return couldNotBeSaved();
    return std::nullopt;
}

} // namespace tavrel::Presets
