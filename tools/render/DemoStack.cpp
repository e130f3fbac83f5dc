#include "DemoStack.h"

#include "Report.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace tavrel::render
{

namespace
{
    /** RBJ high-pass, for the click. */
    struct HighPass
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        HighPass (double hz, double sampleRate)
        {
            const double w = juce::MathConstants<double>::twoPi * hz / sampleRate, alpha = std::sin (w) / (2.0 * 0.7071), c = std::cos (w);
            const double a0 = 1.0 + alpha;
            b0 = (1.0 + c) / 2.0 / a0;
            b1 = -(1.0 + c) / a0;
            b2 = b0;
            a1 = -2.0 * c / a0;
            a2 = (1.0 - alpha) / a0;
        }

        void clear() { x1 = x2 = y1 = y2 = 0.0; }

        double process (double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    // Every layer is shaped as the layers of a kick stack sound: a short click, a steady body, a
    // boom that falls away, a held bass line. The plug-in reads them as Attack, Body, Tail and
    // Body, as the end-to-end separation test measures for the same shapes. Body, tail and bass all fill the two lowest cut bands, where
    // they compete as a kick and its bass do; the body's knock (563 Hz) and the click's top
    // (3 to 16 kHz) each belong to one layer only, so the plug-in should leave them alone.

    void renderClick (float* out, int length, double sampleRate)
    {
        // 3 ms of noise above about 3 kHz on every hit, peaking near -6 dBFS as a sampled click
        // does. The filters ring out for 2 ms and the layer is then exactly silent.
        const int beat = (int) std::lround (demoBeatSeconds * sampleRate);
        const int noise = (int) std::lround (0.003 * sampleRate);
        const int ring = (int) std::lround (0.002 * sampleRate);
        constexpr double amplitude = 0.34;

        juce::Random random (0x5EED + demoClick);
        HighPass hp1 (3000.0, sampleRate), hp2 (3000.0, sampleRate);
        for (int n = 0; n < length; ++n)
        {
            const int inBeat = n % beat;
            if (inBeat == 0)
            {
                hp1.clear();
                hp2.clear();
            }
            if (inBeat >= noise + ring)
            {
                out[n] = 0.0f;
                continue;
            }
            const double white = inBeat < noise ? random.nextDouble() * 2.0 - 1.0 : 0.0;
            out[n] = (float) (amplitude * hp2.process (hp1.process (white)));
        }
    }

    void renderBody (float* out, int length, double sampleRate)
    {
        // A 62 Hz body and a knock at 560 Hz, both steady: no decay, so it reads as Body.
        for (int n = 0; n < length; ++n)
        {
            const double t = (double) n / sampleRate;
            const double fadeIn = std::min (1.0, t / 0.01);
            out[n] = (float) (fadeIn * (0.3 * std::sin (juce::MathConstants<double>::twoPi * 62.0 * t) + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 560.0 * t)));
        }
    }

    void renderTail (float* out, int length, double sampleRate)
    {
        // 25 ms after each hit a 50 Hz boom that falls by more than 12 dB within a few tens of
        // milliseconds and then rings on quietly until just before the next.
        const int beat = (int) std::lround (demoBeatSeconds * sampleRate);
        const int start = (int) std::lround (0.025 * sampleRate);
        constexpr double ringSeconds = 0.47;
        for (int n = 0; n < length; ++n)
        {
            if (n < start)
            {
                out[n] = 0.0f;
                continue;
            }
            const double s = (double) ((n - start) % beat) / sampleRate;
            if (s >= ringSeconds)
            {
                out[n] = 0.0f;
                continue;
            }
            const double in = std::min (1.0, s / 0.005);
            const double release = std::min (1.0, (ringSeconds - s) / 0.02);
            const double envelope = in * release * (0.94 * std::exp (-s / 0.02) + 0.06 * std::exp (-s / 0.2));
            out[n] = (float) (0.4 * envelope * std::sin (juce::MathConstants<double>::twoPi * 50.0 * s));
        }
    }

    void renderBass (float* out, int length, double sampleRate)
    {
        // Held notes, D1 and A1 for two seconds each, joined without a break in phase.
        double phase = 0.0;
        const auto twoSeconds = (juce::int64) std::lround (2.0 * sampleRate);
        for (int n = 0; n < length; ++n)
        {
            const double t = (double) n / sampleRate;
            const double fadeIn = std::min (1.0, t / 0.01);
            const double hz = ((juce::int64) n / twoSeconds) % 2 == 0 ? 36.71 : 55.0;
            phase = std::fmod (phase + juce::MathConstants<double>::twoPi * hz / sampleRate, juce::MathConstants<double>::twoPi);
            out[n] = (float) (fadeIn * 0.3 * std::sin (phase));
        }
    }

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
    {
        juce::MemoryBlock bytes;
        {
            // No metadata: nothing that depends on the date or the machine gets into the file.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), sampleRate,
                                     (unsigned int) audio.getNumChannels(), 24, {}, 0));
            if (writer == nullptr)
            {
                error = "cannot encode " + file.getFileName() + " as a 24-bit WAV at " + juce::String (sampleRate) + " Hz";
                return false;
            }
            if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            {
                error = "cannot encode " + file.getFileName();
                return false;
            }
        }
        if (! replaceFileAtomically (file, [&bytes] (juce::OutputStream& out) { return out.write (bytes.getData(), bytes.getSize()); }))
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
        return true;
    }
} // namespace

int demoLengthSamples (double sampleRate)
{
    return (int) std::lround (demoLengthSeconds * sampleRate);
}

juce::AudioBuffer<float> synthesiseDemoStream (int layer, double sampleRate, int length)
{
    length = sampleRate > 0.0 ? std::max (0, length) : 0;
    juce::AudioBuffer<float> audio (1, length);
    audio.clear();
    auto* out = audio.getWritePointer (0);
    switch (layer)
    {
        case demoClick: renderClick (out, length, sampleRate); break;
        case demoBody: renderBody (out, length, sampleRate); break;
        case demoTail: renderTail (out, length, sampleRate); break;
        case demoBass: renderBass (out, length, sampleRate); break;
        default: break;
    }
    return audio;
}

juce::AudioBuffer<float> synthesiseDemoLayer (int layer, double sampleRate)
{
    auto audio = synthesiseDemoStream (layer, sampleRate, sampleRate > 0.0 ? demoLengthSamples (sampleRate) : 0);
    const int length = audio.getNumSamples();

    // The sustained layers stop with a short fade rather than a click at the end of the file.
    if (layer == demoBody || layer == demoBass)
    {
        const int fade = std::min (length, (int) std::lround (0.01 * sampleRate));
        audio.applyGainRamp (0, length - fade, fade, 1.0f, 0.0f);
    }
    return audio;
}

bool writeDemoStack (const juce::File& folder, double sampleRate, juce::String& error)
{
    if (! (sampleRate >= 8000.0 && sampleRate <= 384000.0))
    {
        error = "the demo stack needs a sample rate from 8000 to 384000 Hz, not " + juce::String (sampleRate);
        return false;
    }
    if (folder.existsAsFile())
    {
        error = folder.getFullPathName() + " is a file, not a folder";
        return false;
    }
    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();
        if (created.failed())
        {
            error = "cannot create " + folder.getFullPathName() + ": " + created.getErrorMessage();
            return false;
        }
    }

    juce::Array<juce::var> layers;
    for (int l = 0; l < numDemoLayers; ++l)
    {
        const juce::String name (demoLayerNames[(size_t) l]);
        if (! writeWav (folder.getChildFile (name + ".wav"), synthesiseDemoLayer (l, sampleRate), sampleRate, error))
            return false;

        auto layer = std::make_unique<juce::DynamicObject>();
        layer->setProperty ("file", name + ".wav");
        layer->setProperty ("name", name);
        layer->setProperty ("complement", 1.0);
        layer->setProperty ("preserve", 0.0);
        // Gain Match would lift each layer back to its input loudness, which shows as a boost in
        // every band the equaliser left alone and hides where it cut.
        layer->setProperty ("gainMatch", false);
        layers.add (layer.release());
    }

    auto stack = std::make_unique<juce::DynamicObject>();
    stack->setProperty ("group", "A");
    stack->setProperty ("blockSize", 512);
    stack->setProperty ("layers", layers);
    const juce::var json (stack.release());

    const auto stackFile = folder.getChildFile ("demo.json");
    if (! replaceFileAtomically (stackFile, [&json] (juce::OutputStream& out)
        {
            juce::JSON::writeToStream (out, json, false);
            out << juce::newLine;
            return true;
        }))
    {
        error = "cannot write " + stackFile.getFullPathName();
        return false;
    }
    return true;
}

} // namespace tavrel::render
