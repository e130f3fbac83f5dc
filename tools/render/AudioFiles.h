#pragma once

// Reading the layers' audio and writing what the render made.
//
// Inputs: WAV or FLAC, mono or stereo, at any one sample rate (tavrel-render never resamples).
// Outputs: 32-bit floating-point WAV, the samples exactly as the plug-in returned them, so that
// a transparent setting gives the input back bit for bit and nothing is dithered or clipped.

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace tavrel::render
{

struct AudioFileData
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    juce::String formatName;
    unsigned int bitsPerSample = 0;
};

/** Whether the file can be opened at all: exists, is a file, is readable. The cheap check made
    for every input before anything else happens, so a typing error costs nothing. */
bool checkInputFile (const juce::File& file, juce::String& error);

/** Reads a WAV or FLAC file, mono or stereo, whole. False and error says why, naming the file. */
bool readAudioFile (const juce::File& file, AudioFileData& out, juce::String& error);

/** The whole file as 32-bit float WAV bytes. */
bool encodeFloatWav (const juce::AudioBuffer<float>& audio, double sampleRate, juce::MemoryBlock& out,
                     juce::String& error);

/** Writes the bytes to a new file (which must not exist yet) and makes them durable. */
bool writeNewFile (const juce::File& file, const void* data, size_t size, juce::String& error);

/** Files that become visible in a folder only together, once each of them is complete.

    Each output is written under a hidden temporary name in the destination folder (or, for a
    writer that picks its own file names, in a hidden staging folder inside it) and renamed into
    place by commit(). Until then, and whenever the set is destroyed without a commit, the
    temporaries are removed, so a failed or interrupted run leaves nothing half-written. A folder
    created for the outputs is removed again when nothing was committed into it. */
class StagedOutputs
{
public:
    explicit StagedOutputs (const juce::File& destination);
    ~StagedOutputs();

    StagedOutputs (const StagedOutputs&) = delete;
    StagedOutputs& operator= (const StagedOutputs&) = delete;

    /** Creates the destination folder if needed. */
    bool open (juce::String& error);

    /** A fresh temporary file for the output that will be called finalName. */
    juce::File temporaryFor (const juce::String& finalName);

    /** A fresh, empty hidden folder for a writer that names its own files; each file it holds at
        commit() moves into the destination under its own name. */
    juce::File stagingFolder (juce::String& error);

    /** Renames everything into place. False and error says why when a rename fails; the
        temporaries still left are removed. */
    bool commit (juce::String& error);

    /** The files commit() put in place, in the order they were staged. */
    const std::vector<juce::File>& committed() const noexcept { return placed; }

private:
    void discard();
    void removeCreatedFolders();

    juce::File folder;
    std::vector<juce::File> createdFolders; // by open(), deepest first
    std::vector<std::pair<juce::File, juce::File>> pending; // temporary, final
    std::vector<juce::File> stagingFolders;
    std::vector<juce::File> placed;
};

} // namespace tavrel::render
