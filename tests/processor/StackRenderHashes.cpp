// Prints a 64-bit FNV-1a hash of what the processors give for two stacks, at several block sizes and at
// every vector level this processor runs: the demo stack (synthesised, 48 kHz) and a stack of
// recorded sonic-pi samples (44.1 kHz), one processor per layer in one group, processed in lock
// step as a host would. Then the hash of a state block and of a preset file. A change that must
// keep every sample and every stored byte (a refactoring) prints the same lines before and after:
//
//   tavrel-stack-hashes > before.txt      (on the commit before)
//   tavrel-stack-hashes | diff before.txt -
//
// The processors run in this program (the module is not loaded), so the level can be forced.

#include "processor/TavrelAudioProcessor.h"
#include "params/Parameters.h"
#include "render/DemoStack.h"
#include "state/Presets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <memory>
#include <vector>

using namespace tavrel;

namespace
{
    struct Layer
    {
        juce::String name;
        juce::AudioBuffer<float> audio;
        float complement = 1.0f, preserve = 0.0f;
        bool gainMatch = false, leader = false;
        int program = -1;
    };

    juce::AudioBuffer<float> readRecording (const juce::String& name, double& rate)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (juce::File ("/usr/share/sonic-pi/samples").getChildFile (name + ".flac")));
        if (reader == nullptr)
        {
            std::cerr << "cannot read the sonic-pi sample " << name << "\n";
            std::exit (1);
        }
        rate = reader->sampleRate;
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    juce::String hashOf (const void* data, size_t size)
    {
        uint64_t h = 14695981039346656037ull;
        for (size_t i = 0; i < size; ++i)
            h = (h ^ static_cast<const uint8_t*> (data)[i]) * 1099511628211ull;
        return juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16);
    }

    /** The stack through one processor per layer, in lock step, at this block size and level;
        a line per layer with the hash of its output. */
    void renderStack (const juce::String& stackName, const std::vector<Layer>& layers, double rate, int blockSize, SimdLevel level,
                 int group)
    {
        std::vector<std::unique_ptr<TavrelAudioProcessor>> processors;
        int longest = 0;
        for (const auto& l : layers)
        {
            auto p = std::make_unique<TavrelAudioProcessor>();
            const int channels = l.audio.getNumChannels();
            p->setPlayConfigDetails (channels, channels, rate, blockSize);
            if (l.program >= 0)
                p->applyFactoryProgram (l.program);
            p->setParameterById (ParamIDs::complement, l.complement);
            p->setParameterById (ParamIDs::preserve, l.preserve);
            p->setParameterById (ParamIDs::gainMatch, l.gainMatch ? 1.0f : 0.0f);
            p->setParameterById (ParamIDs::groupId, (float) group);
            if (l.leader)
                p->setLeader (true);
            p->getEngine().forceSimdLevel (level);
            p->prepareToPlay (rate, blockSize);
            longest = std::max (longest, l.audio.getNumSamples());
            processors.push_back (std::move (p));
        }
        const int total = longest + (int) (0.5 * rate);

        std::vector<juce::AudioBuffer<float>> outputs;
        for (const auto& l : layers)
            outputs.emplace_back (l.audio.getNumChannels(), total);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            for (size_t i = 0; i < layers.size(); ++i)
            {
                const auto& in = layers[i].audio;
                juce::AudioBuffer<float> block (in.getNumChannels(), n);
                block.clear();
                for (int c = 0; c < in.getNumChannels(); ++c)
                    if (start < in.getNumSamples())
                        block.copyFrom (c, 0, in, c, start, std::min (n, in.getNumSamples() - start));
                processors[i]->processBlock (block, midi);
                for (int c = 0; c < block.getNumChannels(); ++c)
                    outputs[i].copyFrom (c, start, block, c, 0, n);
            }
        }

        for (size_t i = 0; i < layers.size(); ++i)
        {
            juce::MemoryBlock bytes;
            for (int c = 0; c < outputs[i].getNumChannels(); ++c)
                bytes.append (outputs[i].getReadPointer (c), sizeof (float) * (size_t) total);
            std::cout << stackName << " block " << blockSize << " " << nameOf (level) << " " << layers[i].name << " "
                      << hashOf (bytes.getData(), bytes.getSize()) << "\n";
        }
    }
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    std::vector<Layer> demo;
    const char* demoNames[] { "click", "body", "tail", "bass" };
    for (int i = 0; i < 4; ++i)
    {
        Layer l;
        l.name = demoNames[i];
        l.audio = render::synthesiseDemoLayer (i, 48000.0);
        demo.push_back (std::move (l));
    }

    double rate = 0.0, otherRate = 0.0;
    std::vector<Layer> recorded (4);
    recorded[0] = { "amen", readRecording ("loop_amen", rate), 0.8f, 0.0f, false, false, -1 };
    recorded[1] = { "bass", readRecording ("bass_voxy_c", otherRate), 1.0f, 0.0f, false, false, 3 }; // Bass Stack
    recorded[2] = { "choir", readRecording ("ambi_choir", otherRate), 1.0f, 0.2f, false, false, -1 };
    recorded[3] = { "twip", readRecording ("elec_twip", otherRate), 1.0f, 0.0f, false, true, -1 };

    for (const int blockSize : { 512, 333, 64 })
        for (const auto level : allSimdLevels)
        {
            if (! runsOnThisProcessor (level))
                continue;
            renderStack ("demo", demo, 48000.0, blockSize, level, 1);
            renderStack ("sonic-pi", recorded, rate, blockSize, level, 3);
        }

    // What a project and a preset store of an instance with settings of every kind.
    TavrelAudioProcessor p;
    p.setParameterById (ParamIDs::complement, 0.45f);
    p.setParameterById (ParamIDs::preserve, 0.3f);
    p.setParameterById (ParamIDs::groupId, 5.0f);
    p.setParameterById (ParamIDs::roleTarget, 2.0f);
    p.setParameterById (ParamIDs::roleLock, 1.0f);
    p.setMemberAlias ("kick body");
    p.setGroupName (5, "Drums");
    juce::MemoryBlock state;
    p.getStateInformation (state);
    // The member ID is the registry's (a fresh process gives the same one); stated for reading.
    std::cout << "state block " << hashOf (state.getData(), state.getSize()) << "\n";

    const auto presetFile = juce::File::createTempFile (".tavrelpreset");
    Presets::savePresetTo (p.getValueTreeState().copyState(), presetFile);
    juce::MemoryBlock preset;
    presetFile.loadFileAsData (preset);
    presetFile.deleteFile();
    std::cout << "preset file " << hashOf (preset.getData(), preset.getSize()) << "\n";
    return 0;
}
