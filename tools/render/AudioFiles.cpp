#include "render/AudioFiles.h"
#include "platform/PlainFiles.h"

namespace tavrel::render
{

namespace
{
    // A bound that keeps every sample index an int and the whole stack in memory: 2^29 samples
    // is over three hours at 44.1 kHz.
    constexpr juce::int64 maximumSamples = juce::int64 (1) << 29;

    // Twelve hex digits of a random UUID, enough to keep the temporary names of parallel runs
    // apart.
    juce::String uniqueSuffix() { return juce::Uuid().toString().substring (0, 12); }
} // namespace

bool checkInputFile (const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();
    if (file.isDirectory())
    {
        error = path + " is a folder, not an audio file";
        return false;
    }
    if (! file.existsAsFile())
    {
        error = path + ": no such file";
        return false;
    }
    if (! file.hasReadAccess())
    {
        error = path + " cannot be read: permission denied";
        return false;
    }
    return true;
}

bool readAudioFile (const juce::File& file, AudioFileData& out, juce::String& error)
{
    if (! checkInputFile (file, error))
        return false;

    const auto name = file.getFullPathName();
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
    {
        error = name + " cannot be read: " + stream->getStatus().getErrorMessage();
        return false;
    }

    // The content decides the format, not the file's extension.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
    {
        error = name + " is not a WAV or FLAC file that tavrel-render can read";
        return false;
    }

    const auto format = reader->getFormatName();
    // The basic formats include more than these two, so another known type gets this far and is
    // named in the message: "AIFF file" is shortened to "AIFF" before " file" is added again.
    if (format != "WAV file" && format != "FLAC file")
    {
        error = name + " is a " + format.upToLastOccurrenceOf (" file", false, false)
                + " file: tavrel-render reads WAV and FLAC files";
        return false;
    }
    if (reader->numChannels != 1 && reader->numChannels != 2)
    {
        error = name + " has " + juce::String (reader->numChannels)
                + " channels: tavrel-render takes mono or stereo files";
        return false;
    }
    // Written as a negated range so that a NaN rate, for which every comparison is false, is
    // refused too.
    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
    {
        error = name + " has an unsupported sample rate of " + juce::String (reader->sampleRate) + " Hz";
        return false;
    }
    if (reader->lengthInSamples <= 0)
    {
        error = name + " holds no audio";
        return false;
    }
    // Must come before the casts to int below: the largest length let through, 536870912, still
    // fits.
    if (reader->lengthInSamples > maximumSamples)
    {
        error = name + " is too long (" + juce::String (reader->lengthInSamples) + " samples)";
        return false;
    }

    // Filled locally and moved out only at the end, so a failed read leaves the caller's data as
    // it was.
    AudioFileData data;
    data.sampleRate = reader->sampleRate;
    data.formatName = format;
    data.bitsPerSample = reader->bitsPerSample;
    data.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&data.audio, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = name + " could not be read to its end";
        return false;
    }
    out = std::move (data);
    return true;
}

bool encodeFloatWav (const juce::AudioBuffer<float>& audio, double sampleRate, juce::MemoryBlock& out,
                     juce::String& error)
{
    out.reset();
    // The writer takes ownership of the stream only when it is created; on a null writer the
    // stream is still ours to delete.
    auto* stream = new juce::MemoryOutputStream (out, false);
    juce::WavAudioFormat wav;
    // 32 bits is floating point in the framework's WAV writer: the samples go out unchanged.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream, sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        error = "the WAV writer refused " + juce::String (audio.getNumChannels()) + " channels at "
                + juce::String (sampleRate) + " Hz";
        return false;
    }
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
    {
        error = "the WAV writer failed";
        return false;
    }
    writer.reset(); // writes the final header into the block
    return true;
}

bool writeNewFile (const juce::File& file, const void* data, size_t size, juce::String& error)
{
    return quillmerefx::platform::writeNewFile (file, data, size, &error);
}

//==============================================================================
StagedOutputs::StagedOutputs (const juce::File& destination) : folder (destination) {}

// After a commit that moved at least one file this finds nothing left to delete.
StagedOutputs::~StagedOutputs()
{
    discard();
}

bool StagedOutputs::open (juce::String& error)
{
    if (folder.existsAsFile())
    {
        error = "the output folder " + folder.getFullPathName() + " is a file";
        return false;
    }
    if (! folder.isDirectory())
    {
        // Every folder of the path that is not there yet, deepest first: a failed run removes each
        // one it made, also when only a deeper one could not be made (a name too long, say).
        for (auto f = folder; ! f.exists() && f != f.getParentDirectory(); f = f.getParentDirectory())
            createdFolders.push_back (f);
        // Creates missing parents as well. With only /a present, /a/b/c has been recorded above as
        // c, then b, the order in which they can be removed while empty.
        const auto result = folder.createDirectory();
        if (result.failed())
        {
            removeCreatedFolders();
            error = "cannot create the output folder " + folder.getFullPathName() + ": " + result.getErrorMessage();
            return false;
        }
    }
    return true;
}

void StagedOutputs::removeCreatedFolders()
{
    // Only empty folders go (deleteFile never removes a folder with anything in it).
    for (const auto& f : createdFolders)
        f.deleteFile();
    createdFolders.clear();
}

// Only reserves a name, such as ".mix.wav.<suffix>.part" for "mix.wav"; the caller writes the
// file, and commit() fails if it is absent. Staying in the destination folder lets the final step
// be a plain rename within one directory.
juce::File StagedOutputs::temporaryFor (const juce::String& finalName)
{
    // Hidden and with an extension of its own, so an interrupted run is never mistaken for an output.
    const auto temporary = folder.getChildFile ("." + finalName + "." + uniqueSuffix() + ".part");
    pending.emplace_back (temporary, folder.getChildFile (finalName));
    return temporary;
}

// For writers that choose their own file names: commit() moves each file directly inside under the
// name it has there. Subfolders are not moved and go away with the staging folder. An empty File
// signals failure.
juce::File StagedOutputs::stagingFolder (juce::String& error)
{
    const auto staging = folder.getChildFile (".tavrel-render-" + uniqueSuffix());
    const auto result = staging.createDirectory();
    if (result.failed())
    {
        error = "cannot create " + staging.getFullPathName() + ": " + result.getErrorMessage();
        return {};
    }
    stagingFolders.push_back (staging);
    return staging;
}

bool StagedOutputs::commit (juce::String& error)
{
    // Everything is checked to be there before the first rename, so a writer that silently
    // produced nothing is caught while nothing has moved yet.
    for (const auto& [temporary, final] : pending)
    {
        if (! temporary.existsAsFile())
        {
            error = final.getFileName() + " was not written";
            discard();
            return false;
        }
    }

    std::vector<std::pair<juce::File, juce::File>> moves (pending);
    for (const auto& staging : stagingFolders)
    {
        auto files = staging.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
        files.sort();
        for (const auto& f : files)
            moves.emplace_back (f, folder.getChildFile (f.getFileName()));
    }

    for (const auto& [from, to] : moves)
    {
        if (! quillmerefx::platform::moveReplacing (from, to, &error))
        {
            discard();
            return false;
        }
        placed.push_back (to);
    }
    pending.clear();
    for (const auto& staging : stagingFolders)
        staging.deleteRecursively();
    stagingFolders.clear();
    return true;
}

// Can be called repeatedly, since the lists are emptied. Temporaries that commit() has already
// renamed no longer exist under their old names, so deleting them does nothing.
void StagedOutputs::discard()
{
    for (const auto& p : pending)
        p.first.deleteFile();
    pending.clear();
    for (const auto& staging : stagingFolders)
        staging.deleteRecursively();
    stagingFolders.clear();

    // Once an output has been placed, the folders made for it have to stay.
    if (placed.empty())
        removeCreatedFolders();
}

} // namespace tavrel::render
