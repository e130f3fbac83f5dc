// Loads an installed Tavrel bundle through the framework's VST3 hosting, exactly as a DAW would,
// and shows what the host sees: identity, parameters, programs, a short render and a state
// round trip. Exit code 0 means the bundle loaded and behaved.
//
//   tavrel-inspect [path/to/Tavrel.vst3]
//
// Without a path it takes the bundle installed with it, else the one in the folders VST3 hosts
// search (hosting/PluginLoader.h).

#include "hosting/PluginLoader.h"
#include "params/Product.h"
#include "platform/ProgramArguments.h"

#include <cmath>
#include <iostream>

namespace
{
    // Besides being the rate given to the plug-in, this sets the test signal's length, since one
    // second is taken as (int) sampleRate frames. The render report spells out "1 s" and "48 kHz"
    // as plain text, so a new rate needs that text changed too.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // log10 of zero is minus infinity, so silence is shown as -200 instead; a gain of 0.5 gives
    // about -6.02.
    double toDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -200.0; }

    // One second of a decaying 55 Hz body with a click every quarter second: a kick-like layer.
    juce::AudioBuffer<float> makeTestSignal (int numChannels)
    {
        const int length = (int) sampleRate;
        juce::AudioBuffer<float> signal (numChannels, length);
        // The fixed seed gives the same click noise on each call, so the mono and stereo renders,
        // and separate runs, start from identical input.
        juce::Random random (7);
        for (int i = 0; i < length; ++i)
        {
            // A beat is 48000 / 4 = 12000 frames, so frame 12001 has inBeat 1. Time restarts with
            // each beat, which brings the sine back to zero phase and the decay back to full
            // level.
            const int inBeat = i % (int) (sampleRate / 4);
            const double t = inBeat / sampleRate;
            const double body = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t) * std::exp (-t * 8.0);
            // 96 frames last 2 ms at 48 kHz. The random value is stretched from 0..1 to -1..1
            // before scaling, so body and click together stay within 0.8 of full scale.
            const double click = inBeat < 96 ? 0.3 * (random.nextFloat() * 2.0f - 1.0f) : 0.0;
            for (int c = 0; c < numChannels; ++c)
                signal.setSample (c, i, (float) (body + click));
        }
        return signal;
    }

    // Averages over the samples of all channels together, so two identical channels read the same
    // as one. An empty buffer divides by 1 and gives 0.
    double rmsOf (const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                sum += (double) b.getSample (c, i) * b.getSample (c, i);
        return std::sqrt (sum / std::max (1, b.getNumChannels() * b.getNumSamples()));
    }

    int run (const juce::File& bundle)
    {
        juce::String error;
        juce::PluginDescription description;
        auto plugin = tavrel::hosting::loadVst3 (bundle, sampleRate, blockSize, error, &description);
        if (plugin == nullptr)
        {
            std::cerr << "Could not load the plug-in: " << error << "\n";
            return 1;
        }

        std::cout << "Loaded " << bundle.getFullPathName() << "\n\n"
                  << "  name      " << description.name << "\n"
                  << "  maker     " << description.manufacturerName << "\n"
                  << "  version   " << description.version << "\n"
                  << "  category  " << description.category << "\n"
                  << "  buses     " << description.numInputChannels << " in, " << description.numOutputChannels << " out\n\n";

        std::cout << "Parameters\n";
        for (auto* p : plugin->getParameters())
            std::cout << "  " << juce::String (p->getName (64)).paddedRight (' ', 14)
                      << juce::String (p->getCurrentValueAsText()).paddedRight (' ', 20)
                      << (p->isAutomatable() ? "automatable" : "") << "\n";

        std::cout << "\nPrograms\n";
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            std::cout << "  " << i << "  " << plugin->getProgramName (i) << "\n";

        // Only refused layouts add to this. The loop goes on after a refusal, so one run reports
        // on both layouts, and a single refusal makes the exit code 1.
        int failures = 0;
        for (const auto& layout : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        {
            juce::AudioProcessor::BusesLayout buses;
            buses.inputBuses.add (layout);
            buses.outputBuses.add (layout);
            // Buses may only change while the plug-in is not prepared, so this comes before
            // prepareToPlay; releaseResources at the end of a pass makes way for the next layout.
            if (! plugin->setBusesLayout (buses))
            {
                std::cout << "\n" << layout.getDescription() << " layout refused\n";
                ++failures;
                continue;
            }

            plugin->prepareToPlay (sampleRate, blockSize);
            const auto input = makeTestSignal (layout.size());
            // processBlock overwrites its buffer, so it works on a copy and the input stays intact
            // for the comparison below.
            auto output = input;
            juce::MidiBuffer midi;
            for (int start = 0; start < output.getNumSamples(); start += blockSize)
            {
                // 48000 frames make 93 full blocks and a last one of 384, which stays within the
                // announced maximum of 512.
                const int n = std::min (blockSize, output.getNumSamples() - start);
                // Refers to the output's own samples from start onwards without copying, so the
                // plug-in writes straight into output.
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
                plugin->processBlock (view, midi);
            }
            plugin->releaseResources();

            // Samples are compared at equal positions, so a delay shows up here as well as a
            // change of level or shape.
            float maxDifference = 0.0f;
            for (int c = 0; c < input.getNumChannels(); ++c)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    maxDifference = std::max (maxDifference, std::abs (output.getSample (c, i) - input.getSample (c, i)));

            std::cout << "\nRendered 1 s of a kick-like layer, " << layout.getDescription() << ", 48 kHz, "
                      << blockSize << "-sample blocks\n"
                      << "  input RMS  " << juce::String (toDb (rmsOf (input)), 2) << " dBFS\n"
                      << "  output RMS " << juce::String (toDb (rmsOf (output)), 2) << " dBFS\n"
                      << "  largest sample difference " << maxDifference << "\n";
        }

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        std::cout << "\nState: " << state.getSize() << " bytes written and read back\n";

        return failures == 0 ? 0 : 1;
    }
} // namespace

int main (int rawArgc, char* rawArgv[])
{
    const quillmerefx::platform::ProgramArguments arguments (rawArgc, rawArgv);
    const int argc = arguments.count();
    const auto* const* argv = arguments.values();
    const juce::String first = argc > 1 ? juce::String::fromUTF8 (argv[1]) : juce::String();
    // Both options are answered before the framework starts and before a bundle is looked for.
    if (first == "--version")
    {
        std::cout << "tavrel-inspect " << tavrel::product::version << "\n";
        return 0;
    }
    if (first == "--help" || first == "-h")
    {
        std::cout << "tavrel-inspect: loads a Tavrel.vst3 bundle as a VST3 host does and shows what the host sees.\n\n"
                     "Usage: tavrel-inspect [PATH/Tavrel.vst3]\n\n"
                     "Without a path: the bundle installed with this tool, else the one in "
                  #if JUCE_WINDOWS
                     "the user's\nor the common VST3 folder."
                  #else
                     "~/.vst3,\n/usr/lib/vst3 or /usr/local/lib/vst3."
                  #endif
                     " Exit code 0 means the bundle loaded and behaved.\n";
        return 0;
    }

    // Must outlive the hosted plug-in, which run destroys before it returns.
    const juce::ScopedJuceInitialiser_GUI juce;
    // A relative path is resolved against the working directory: build/Tavrel.vst3 given in /tmp
    // becomes /tmp/build/Tavrel.vst3. An absolute path is taken as it stands.
    const auto bundle = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]))
                                 : tavrel::hosting::defaultBundle (juce::File::getSpecialLocation (juce::File::hostApplicationPath));
    return run (bundle);
}
