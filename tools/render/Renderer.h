#pragma once

#include "render/RenderTypes.h"
#include "render/StackFile.h"

#include <functional>
#include <optional>
#include <vector>

namespace tavrel::render
{

/** Everything a render needs, checked and read: the stack, each layer's audio (all at one
    sample rate) and each layer's preset, if it names one. */
struct RenderInput
{
    StackDescription stack;
    std::vector<juce::AudioBuffer<float>> audio;        // per layer, mono or stereo, unpadded
    std::vector<std::optional<PresetValues>> presets;   // per layer
    double sampleRate = 48000.0;
    double tailSeconds = 0.5;                            // silence after the longest layer, for releases
    bool editorSnapshots = false;                        // draw each instance's window ...
    int snapshotBlock = -1;                              // ... after this block (-1: the last) ...
    int editorSnapshotScalePercent = 100;                // ... as a display of this scale shows it
};

/** The number of blocks the render of this input runs: the longest layer and the tail, in whole
    blocks of the stack's size. */
int renderBlockCount (const RenderInput& input);


/** The logical size the windows are drawn at: the window's default. */
constexpr int editorSnapshotWidth = 1200, editorSnapshotHeight = 800;

enum class RenderFailure
{
    none,
    pluginLoad,  // the bundle could not be loaded or refused the layout
    setting,     // a setting the plug-in does not offer (e.g. an unknown program name)
    plugin,      // the plug-in misbehaved while being set up or run
    interrupted  // the progress callback asked to stop
};

/** Renders the stack through one hosted instance of the bundle per layer, all in one group of
    this process, as a DAW would play them: the transport running, every layer's block b before
    any layer's block b + 1, the group's snapshot read after each block.

    Each instance runs in its file's own layout: a mono file through a mono instance, a stereo
    file through a stereo one, so the output has the input's channels. Layers are padded with
    silence to the longest plus the tail.

    Before the transport starts, each instance is set up in three steps, each followed by one
    silent block with the transport stopped, because hosted parameter changes reach the plug-in
    only with its next block and a program overwrites the values set with it: group and
    program; then the preset's seven values and the layer's own settings; then Leader, through
    the state. In the result, each layer's settings hold the values the instance really ran with,
    read back from its state.

    With editorSnapshots, each instance's plug-in window is drawn as it looks right after block
    snapshotBlock (the last block when it is -1 or past the end), by the module itself at its
    default size, into the layer's result.

    Message thread only (a ScopedJuceInitialiser_GUI must exist). progress, if given, is called
    after every block with the seconds rendered so far; when it returns false the render stops
    and fails as interrupted. */
bool renderStack (const RenderInput& input, const juce::File& bundle, RenderResult& result, juce::String& error,
                  RenderFailure& failure, const std::function<bool (double)>& progress = {});

} // namespace tavrel::render
