/*
 * Sorts recorded call sites by the binary that holds their address, then names the functions
 * behind those in the module under test. Sites outside the module are only counted, as host or
 * unattributed. The rest go through addr2line in one batch and are split by function name into
 * framework client calls, which are merged and reported, and our own, which are also listed in the
 * result.
 */
#include "helpers/AudioPathAttribution.h"

#include <dlfcn.h>
#include <climits>
#include <cstdlib>

#include <map>
#include <string>

namespace tavrel::test
{
namespace
{
    // Falls back to the path as given when it cannot be resolved, so the comparison then rests on
    // its spelling.
    std::string realPathOf (const char* path)
    {
        char resolved[PATH_MAX];
        return ::realpath (path, resolved) != nullptr ? std::string (resolved) : std::string (path);
    }
} // namespace

AudioPathAttribution attributeAudioPath (const std::vector<CallSite>& sites, const juce::File& moduleBinary,
                                         const juce::StringArray& frameworkClient, const juce::String& tag)
{
    // Indexed by the numeric value of CallSite::Kind, so the order must follow that enum.
    static const char* const kinds[] { "allocation", "free", "lock", "sleep" };

    AudioPathAttribution result;
    long host = 0, unknown = 0;
    std::map<juce::String, long> framework;
    juce::StringArray offsets;
    std::vector<const CallSite*> inModule;
    juce::String modulePath;
    // By the file itself, not its name: every format's module of ours is called Tavrel.so.
    const auto module = realPathOf (moduleBinary.getFullPathName().toRawUTF8());
    for (const auto& site : sites)
    {
        Dl_info info {};
        if (site.address == nullptr || dladdr (site.address, &info) == 0 || info.dli_fname == nullptr)
        {
            unknown += site.count;
            continue;
        }
        if (realPathOf (info.dli_fname) != module)
        {
            host += site.count;
            continue;
        }
        modulePath = info.dli_fname;
        // The module's load base is subtracted because addr2line looks addresses up in the file,
        // not in the running process. Offsets and inModule grow together, so entry i of both is
        // the same site.
        offsets.add ("0x" + juce::String::toHexString ((juce::pointer_sized_int) ((const char*) site.address - (const char*) info.dli_fbase)));
        inModule.push_back (&site);
        result.inModule += site.count;
    }

    juce::StringArray functions;
    if (! offsets.isEmpty())
    {
        juce::ChildProcess addr2line;
        juce::StringArray command { "addr2line", "-f", "-C", "-e", modulePath };
        command.addArray (offsets);
        if (addr2line.start (command, juce::ChildProcess::wantStdOut))
            functions = juce::StringArray::fromLines (addr2line.readAllProcessOutput().trimEnd());
    }

    for (size_t i = 0; i < inModule.size(); ++i)
    {
        const auto& site = *inModule[i];
        const auto function = (int) (2 * i) < functions.size() ? functions[(int) (2 * i)] : juce::String ("?");
        bool isFramework = false;
        // A demangled template function can begin with its return type, hence the second form with
        // "void ".
        for (const auto& prefix : frameworkClient)
            isFramework = isFramework || function.startsWith (prefix) || function.startsWith ("void " + prefix);
        const auto what = juce::String (kinds[(int) site.kind]) + " in " + function;
        // A sleep counts as ours even inside a framework client function.
        if (isFramework && site.kind != CallSite::Kind::sleep)
            framework[what] += site.count;
        else
            result.ours.add (what + " (" + juce::String (site.count) + " times)");
    }

    result.report << tag << " audio thread: " << host << " in the host, " << unknown << " unattributed (sanitizer hooks)\n";
    for (const auto& [what, n] : framework)
        result.report << tag << "   framework client: " << what << ": " << (juce::int64) n << "\n";
    for (const auto& line : result.ours)
        result.report << tag << "   OURS: " << line << "\n";
    return result;
}
} // namespace tavrel::test
