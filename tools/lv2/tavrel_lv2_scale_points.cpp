// Build step for the LV2 bundle: corrects the values of the parameters' scale points in the
// dsp.ttl the framework writes.
//
// The framework's LV2 client (JUCE 7.0.5) exchanges parameter values with the host in the
// parameter's own range (Group: 0 to 7) and writes lv2:minimum, lv2:maximum and lv2:default in
// that range too, but writes each scale point's rdf:value normalised to 0..1. A host that offers
// the labels (a generic UI's list of groups, the framework's own LV2 host) then sends 0.142857
// for "Group B", which the plug-in reads as Group A. This maps every scale point of a parameter
// block from 0..1 onto its step in the block's [minimum, maximum], and leaves everything else as
// it is.
//
//   tavrel-lv2-scale-points FILE     rewrites FILE in place; exit 1 with one line on stderr if
//                                    FILE cannot be read or written or a block lacks its range

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
/** The number after `key` in `block`, or false. */
bool numberAfter (const std::string& block, const std::string& key, double& value)
{
    const auto at = block.find (key);
    if (at == std::string::npos)
        return false;
    const char* start = block.c_str() + at + key.size();
    char* end = nullptr;
    value = std::strtod (start, &end);
    return end != start;
}

/** One parameter block with its scale points mapped into its range; false if it has no range. */
bool fixBlock (std::string& block)
{
    static const std::string valueKey = "rdf:value ";
    if (block.find ("lv2:scalePoint") == std::string::npos)
        return true;

    double minimum = 0.0, maximum = 0.0;
    if (! numberAfter (block, "lv2:minimum ", minimum) || ! numberAfter (block, "lv2:maximum ", maximum))
        return false;

    // The points are the parameter's steps, i / (count - 1) written with six digits: mapped by
    // their index, a step lands exactly on its value (Group B on 1, not 0.999999).
    int count = 0;
    for (auto at = block.find (valueKey); at != std::string::npos; at = block.find (valueKey, at + 1))
        ++count;
    const double stepSize = count > 1 ? (maximum - minimum) / (count - 1) : 0.0;

    std::string result;
    size_t from = 0;
    for (auto at = block.find (valueKey); at != std::string::npos; at = block.find (valueKey, from))
    {
        const auto numberStart = at + valueKey.size();
        char* end = nullptr;
        const double normalised = std::strtod (block.c_str() + numberStart, &end);
        const auto numberEnd = (size_t) (end - block.c_str());
        if (numberEnd == numberStart)
            return false;
        if (normalised < 0.0 || normalised > 1.0)
            return true; // already in the parameter's range: the step ran on this file before

        char text[64];
        const double step = std::round (normalised * (count - 1));
        std::snprintf (text, sizeof (text), "%.9g", minimum + step * stepSize);
        result.append (block, from, numberStart - from).append (text);
        from = numberEnd;
    }
    result.append (block, from, std::string::npos);
    block = std::move (result);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: tavrel-lv2-scale-points DSP_TTL\n");
        return 1;
    }

    std::string text;
    {
        std::ifstream in (argv[1], std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        if (! in)
        {
            std::fprintf (stderr, "tavrel-lv2-scale-points: cannot read %s\n", argv[1]);
            return 1;
        }
        text = content.str();
    }

    // The framework writes one subject per block, blocks separated by an empty line.
    std::string fixed;
    size_t from = 0;
    while (from < text.size())
    {
        auto end = text.find ("\n\n", from);
        end = end == std::string::npos ? text.size() : end + 2;
        auto block = text.substr (from, end - from);
        if (! fixBlock (block))
        {
            std::fprintf (stderr, "tavrel-lv2-scale-points: a block with scale points but no range in %s\n", argv[1]);
            return 1;
        }
        fixed += block;
        from = end;
    }

    if (fixed != text)
    {
        const std::string temporary = std::string (argv[1]) + ".part";
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << fixed;
        out.close();
        if (! out || std::rename (temporary.c_str(), argv[1]) != 0)
        {
            std::remove (temporary.c_str());
            std::fprintf (stderr, "tavrel-lv2-scale-points: cannot write %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
