// Compares two renders of one stack by tavrel-render, made on two systems (the Linux and the
// Windows build of one commit): every processed layer sample for sample, and what the reports say
// of each layer (its role over time, its onsets, the bands it was cut in).
//
//   tavrel-render-compare [--tolerance T] FIRST_FOLDER SECOND_FOLDER
//
// Prints a line per layer (bit for bit, or the largest difference and where) and exits 0 when
// every sample differs by at most T (default 1e-4) and the roles, onsets and cut bands are the
// same; 1 otherwise; 2 for a usage error or a render it cannot read.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <iostream>

namespace
{
    int usage (const juce::String& why)
    {
        std::cerr << "tavrel-render-compare: " << why << "\nusage: tavrel-render-compare [--tolerance T] FIRST_FOLDER SECOND_FOLDER\n";
        return 2;
    }

    std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    /** A layer's bands that the render cut, by at least a tenth of a decibel. */
    juce::String cutBands (const juce::var& layer)
    {
        juce::StringArray bands;
        if (const auto* effects = layer["bandEffectDb"].getArray())
            for (int k = 0; k < effects->size(); ++k)
                if (! (*effects)[k].isVoid() && (double) (*effects)[k] <= -0.1)
                    bands.add (juce::String (k));
        return bands.joinIntoString (" ");
    }

    juce::String listText (const juce::var& value)
    {
        juce::StringArray items;
        if (const auto* array = value.getArray())
            for (const auto& v : *array)
                items.add (v.toString());
        return items.joinIntoString (" ");
    }
} // namespace

int main (int argc, char* argv[])
{
    double tolerance = 1.0e-4;
    juce::StringArray folders;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--tolerance" && i + 1 < argc)
            tolerance = juce::String (argv[++i]).getDoubleValue();
        else
            folders.add (arg);
    }
    if (folders.size() != 2)
        return usage ("two render folders are needed");

    const juce::File first = juce::File::getCurrentWorkingDirectory().getChildFile (folders[0]);
    const juce::File second = juce::File::getCurrentWorkingDirectory().getChildFile (folders[1]);
    const auto firstReport = juce::JSON::parse (first.getChildFile ("report.json"));
    const auto secondReport = juce::JSON::parse (second.getChildFile ("report.json"));
    const auto* firstLayers = firstReport["layers"].getArray();
    const auto* secondLayers = secondReport["layers"].getArray();
    if (firstLayers == nullptr || secondLayers == nullptr)
        return usage ("no report.json with layers in " + first.getFullPathName() + " and " + second.getFullPathName());

    bool same = firstLayers->size() == secondLayers->size();
    if (! same)
        std::cout << "the renders have " << firstLayers->size() << " and " << secondLayers->size() << " layers\n";

    for (int i = 0; same && i < firstLayers->size(); ++i)
    {
        const auto& a = (*firstLayers)[i];
        const auto& b = (*secondLayers)[i];
        const auto name = a["name"].toString();
        std::cout << name << ": ";

        // The samples.
        const auto readerA = open (first.getChildFile (name + ".wav")), readerB = open (second.getChildFile (name + ".wav"));
        if (readerA == nullptr || readerB == nullptr)
            return usage ("cannot read " + name + ".wav in both renders");
        if (readerA->numChannels != readerB->numChannels || readerA->lengthInSamples != readerB->lengthInSamples)
        {
            std::cout << "the outputs have other shapes\n";
            same = false;
            break;
        }
        const int channels = (int) readerA->numChannels, length = (int) readerA->lengthInSamples;
        juce::AudioBuffer<float> x (channels, length), y (channels, length);
        readerA->read (&x, 0, length, 0, true, true);
        readerB->read (&y, 0, length, 0, true, true);
        double largest = 0.0;
        int differing = 0, where = -1, whereChannel = 0;
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < length; ++n)
            {
                const float p = x.getSample (c, n), q = y.getSample (c, n);
                if (std::memcmp (&p, &q, sizeof (float)) == 0)
                    continue;
                ++differing;
                const double d = std::abs ((double) p - (double) q);
                if (! (d <= largest))
                {
                    largest = std::isnan (d) ? INFINITY : d;
                    where = n;
                    whereChannel = c;
                }
            }
        if (differing == 0)
            std::cout << "bit for bit";
        else
            std::cout << differing << " of " << channels * length << " samples differ, by at most " << largest << " (channel "
                      << whereChannel << ", sample " << where << ")";
        if (! (largest <= tolerance))
            same = false;

        // What the reports say of the layer.
        const struct
        {
            const char* what;
            juce::String left, right;
        } readings[] {
            { "role", a["dominantRole"].toString(), b["dominantRole"].toString() },
            { "roles over time", listText (a["roleOverTime"]["dominant"]), listText (b["roleOverTime"]["dominant"]) },
            { "onsets", listText (a["onsets"]), listText (b["onsets"]) },
            { "cut bands", cutBands (a), cutBands (b) },
        };
        for (const auto& r : readings)
            if (r.left != r.right)
            {
                std::cout << "; " << r.what << " differ: " << r.left << " | " << r.right;
                same = false;
            }
        std::cout << "; role " << a["dominantRole"].toString() << ", " << (a["onsets"].getArray() != nullptr ? a["onsets"].size() : 0)
                  << " onsets, cut in bands [" << cutBands (a) << "]\n";
    }

    const bool reportsIdentical = first.getChildFile ("report.json").loadFileAsString() == second.getChildFile ("report.json").loadFileAsString();
    std::cout << (reportsIdentical ? "the reports are identical\n" : "the reports differ\n");
    return same ? 0 : 1;
}
