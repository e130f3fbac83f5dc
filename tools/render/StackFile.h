#pragma once

// How tavrel-render is told what to render: one layer per command-line argument, or a small JSON
// stack file that says the same and can be saved and run again.
//
// A layer on the command line is a file, optionally followed by a colon and settings:
//
//     click.wav
//     body.wav:name=body,complement=0.6,role=Body,leader
//     tail.flac:program=Kick Stack,preset=~/Presets/Tail.tavrelpreset,gainmatch=off
//
// A stack file:
//
//     {
//       "group": "A",                  Group A..H (or 1..8); default A
//       "blockSize": 512,              16..8192 samples; default 512
//       "layers": [
//         { "file": "click.wav",       required; relative to the stack file's folder
//           "name": "click",           output name; default: the file's name without extension
//           "program": "Kick Stack",   factory program, applied first
//           "preset": "x.tavrelpreset", applied after the program
//           "complement": 1.0, "preserve": 0.0,        0..1 (or "45%")
//           "role": "Auto",            Auto, Attack, Body or Tail (the Manual Role)
//           "gainMatch": true, "delta": false, "roleLock": false, "bypass": false,
//           "leader": false }
//       ]
//     }
//
// Settings a layer does not name keep what the instance has after its program and preset (the
// plug-in's defaults when there is neither). Keys are matched without regard to case, dashes or
// underscores, so "gainmatch", "gain-match" and "gainMatch" are one key. Unknown keys are
// refused, so that a typing error never renders silently with a default.

#include "render/RenderTypes.h"

#include <array>

namespace tavrel::render
{

constexpr int minimumBlockSize = 16;
constexpr int maximumBlockSize = 8192;
constexpr int maximumLayers = 64; // the module's registry holds 64 members

/** One layer from its command-line form, file paths relative to baseFolder. False and error
    says why (the message names the layer argument). */
bool parseLayerArgument (const juce::String& argument, const juce::File& baseFolder, LayerSettings& out,
                         juce::String& error);

/** One setting by key; the value may be text (command line) or a JSON value. */
bool applyLayerSetting (LayerSettings& layer, const juce::String& key, const juce::var& value,
                        const juce::File& baseFolder, juce::String& error);

/** "A".."H", "Group A".."Group H" or 1..8, to 1..8; 0 when it is none of these. */
int parseGroup (const juce::var& value);

/** The name of a group, "A".."H". */
juce::String groupLetter (int group);

/** Reads a stack file. False and error says why, naming the file. */
bool readStackFile (const juce::File& file, StackDescription& out, juce::String& error);

/** The stack as stack-file JSON, file paths relative to the folder the stack file is written to
    where they are below or beside it. */
juce::String stackToJson (const StackDescription& stack, const juce::File& stackFolder);

/** Checks the stack as a whole: layers present and not too many, output names usable as file
    names and distinct, at most one Leader. */
bool checkStack (const StackDescription& stack, juce::String& error);

//==============================================================================
/** The seven values a preset recalls, in real units, in the order the plug-in applies them. */
struct PresetValues
{
    static constexpr std::array<const char*, 7> ids { "complement", "preserve", "roleTarget", "gainMatch",
                                                      "deltaListen", "roleLock", "bypass" };
    /** The names under which a host sees those parameters. */
    static constexpr std::array<const char*, 7> parameterNames { "Complement", "Preserve", "Manual Role", "Gain Match",
                                                                 "Delta Listen", "Role Lock", "Bypass" };
    std::array<float, 7> values {};
};

/** Reads a .tavrelpreset file with the plug-in's own preset loader, so exactly the files the
    plug-in accepts are accepted: a "Tavrel" document of a supported state version whose seven
    recalled values are all present, complete finite decimal numbers and within range. The values
    come back as the plug-in took them. A refused file's error says what is wrong with it.
    Needs the framework initialised (a ScopedJuceInitialiser_GUI). */
bool readPresetFile (const juce::File& file, PresetValues& out, juce::String& error);

} // namespace tavrel::render
