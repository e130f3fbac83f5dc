#pragma once

// Recorded samples for the tests that need real sound: Debian's sonic-pi-samples, read where the
// package installs them (never copied into the repository). Needs juce_audio_formats.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <optional>

namespace tavrel::test
{

inline const juce::File recordingsFolder { "/usr/share/sonic-pi/samples" };

struct Recording
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

/** A sample by name ("bd_haus"), all its channels; nothing (and a test failure) when it cannot
    be read. */
inline std::optional<Recording> loadRecording (const juce::String& name)
{
    const auto file = recordingsFolder.getChildFile (name + ".flac");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName() << " (is sonic-pi-samples installed?)";
        return std::nullopt;
    }
    Recording r;
    r.sampleRate = reader->sampleRate;
    r.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&r.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return r;
}

} // namespace tavrel::test
