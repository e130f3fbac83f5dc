#pragma once

// What a render of a layer stack is given and what it produces. Shared by the stack reader, the
// renderer, the report and the pictures of tavrel-render.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

namespace tavrel::render
{

constexpr int numAnalysisBands = 24;
constexpr int numCutBands = 12;

/** One layer of the stack: its audio file and the settings of its plug-in instance. Unset
    settings keep the instance's own (default or program/preset) values. */
struct LayerSettings
{
    juce::String name;                // short name for reports and output files; the file's name by default
    juce::File file;                  // WAV or FLAC, mono or stereo
    juce::String program;             // factory program by name, applied first
    juce::File preset;                // .tavrelpreset file, applied after the program
    std::optional<float> complement;  // 0..1
    std::optional<float> preserve;    // 0..1
    std::optional<int> manualRole;    // 0 Auto, 1 Attack, 2 Body, 3 Tail
    std::optional<bool> gainMatch, delta, roleLock, bypass;
    bool leader = false;              // set through the state block, as a project reload would
};

struct StackDescription
{
    int group = 1;                    // 1..8 (Group A..H)
    int blockSize = 512;
    std::vector<LayerSettings> layers;
};

/** What the module's group snapshot said about one layer after one block. */
struct LayerFrame
{
    double timeSeconds = 0.0;         // end of the block
    bool hasAnalysis = false;
    float attackShare = 0.0f, bodyShare = 0.0f, tailShare = 0.0f;
    float confidence = 0.0f, strength = 0.0f;
    float maxCutDb = 0.0f;
    float onsetAgeMs = 65535.0f;
    float peak = 0.0f, rms = 0.0f;
    std::array<float, numAnalysisBands> spectrum {};
};

struct LayerResult
{
    LayerSettings settings;
    int32_t memberId = 0;
    bool isLeader = false;
    juce::AudioBuffer<float> input;   // the file's audio, padded with silence to the stack's length
    juce::AudioBuffer<float> output;  // what the instance returned
    std::vector<LayerFrame> frames;   // one per processed block
    juce::Image editorSnapshot;       // the instance's window, when asked for
};

struct RenderResult
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int group = 1;
    double editorSnapshotSeconds = 0.0; // where the windows were drawn: the end of that block
    std::vector<LayerResult> layers;
};

} // namespace tavrel::render
