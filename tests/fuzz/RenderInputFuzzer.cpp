// Runs tavrel-render, in process and exactly as its main() does, on arbitrary command lines and
// stack files, and checks what the tool promises a user:
// - it ends with one of its exit codes, never a crash, a hang or a sanitizer report;
// - a failure says why in exactly one line, and a success says nothing on the error line;
// - a failure leaves no output behind, complete or half-written, and no temporary file; a
//   success leaves every output it names; and no input is ever changed.
//
// Only the render itself is replaced: the layers' inputs come back as their outputs, so a run
// takes milliseconds and the hosting of the bundle (proven by the tool's own tests) stays out.
//
// An input is the arguments one per line up to the first empty line, then the stack file (written
// to in/stack.json as the bytes given). Arguments reach the tool as text: a command line that is
// not UTF-8 is refused before anything else looks at it (a test of the tool's own), and the
// framework's strings take only valid UTF-8 (they read past the end of broken text), so such
// inputs are not run. A stack file is any bytes; the tool must refuse one that is not text.
// Everything happens in a sandbox folder of small inputs (WAV and FLAC files at 48 kHz, one at
// 44.1 kHz, a broken one, a preset and a broken preset) that is the current folder; arguments and
// stack files that leave it (absolute paths, "..", "~") are not run, so the fuzzer can never write
// anywhere else.
//
//   tavrel_render_input_fuzzer --write-seeds DIR    writes the seed corpus and exits
//   tavrel_render_input_fuzzer [libFuzzer flags] CORPUS...

#include "SeedWriting.h"
#include "render/AudioFiles.h"
#include "render/CommandLine.h"
#include "render/RenderTool.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace
{
using namespace tavrel::render;

[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "\n==== render input fuzzer: %s\n%s\n", what, detail.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

juce::File sandbox;

const char* const preset = R"(<?xml version="1.0" encoding="UTF-8"?>
<Tavrel stateVersion="1">
  <PARAM id="complement" value="0.8"/>
  <PARAM id="preserve" value="0.1"/>
  <PARAM id="roleTarget" value="1"/>
  <PARAM id="gainMatch" value="0"/>
  <PARAM id="deltaListen" value="0"/>
  <PARAM id="roleLock" value="0"/>
  <PARAM id="bypass" value="0"/>
</Tavrel>
)";

void writeAudio (const juce::File& file, int channels, double rate, int samples, bool flac)
{
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, 0.5f * (float) std::sin (0.05 * i * (c + 1)) * (float) std::exp (-i / 800.0));
    std::unique_ptr<juce::AudioFormat> format;
    if (flac)
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned int) channels, flac ? 16 : 24, {}, 0));
    if (writer == nullptr)
        fail ("cannot write the sandbox's audio", file.getFullPathName());
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, samples);
}

/** The sandbox: inputs in in/, a stand-in bundle folder, and this process's current folder. */
void makeSandbox()
{
    sandbox = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavrel-render-fuzz-" + juce::String ((int) ::getpid()));
    sandbox.deleteRecursively();
    const auto in = sandbox.getChildFile ("in");
    in.createDirectory();
    writeAudio (in.getChildFile ("click.wav"), 1, 48000.0, 1200, false);
    writeAudio (in.getChildFile ("body.wav"), 2, 48000.0, 3000, false);
    writeAudio (in.getChildFile ("tail.flac"), 2, 48000.0, 2000, true);
    writeAudio (in.getChildFile ("slow.wav"), 1, 44100.0, 1000, false);
    in.getChildFile ("broken.wav").replaceWithText ("RIFF\x10\x00\x00\x00WAVEfmt nothing else");
    in.getChildFile ("Soft.tavrelpreset").replaceWithText (preset);
    in.getChildFile ("broken.tavrelpreset").replaceWithText ("<Tavrel stateVersion=\"1\"><PARAM id=\"complement\" value=\"0.5\"/>");
    sandbox.getChildFile ("Tavrel.vst3").createDirectory();
    if (! sandbox.setAsCurrentWorkingDirectory())
        fail ("cannot enter the sandbox", sandbox.getFullPathName());
    ::setenv ("HOME", sandbox.getFullPathName().toRawUTF8(), 1);
}

/** Every file below the sandbox with its size and contents' hash. */
std::map<juce::String, juce::String> listing()
{
    std::map<juce::String, juce::String> files;
    for (const auto& entry : juce::RangedDirectoryIterator (sandbox, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        juce::String what = f.isDirectory() ? juce::String ("dir") : juce::String (f.getSize());
        if (! f.isDirectory() && f.getSize() < 1 << 20)
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            what << ":" << juce::String::toHexString ((juce::int64) juce::DefaultHashFunctions::generateHash (bytes.toString(), 1 << 30));
        }
        files[f.getRelativePathFrom (sandbox)] = what;
    }
    return files;
}

/** Everything the previous input made goes, so each input starts from the same sandbox. */
void clearOutputs()
{
    for (const auto& f : sandbox.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (f.getFileName() != "in" && f.getFileName() != "Tavrel.vst3")
            f.deleteRecursively();
    for (const auto& f : sandbox.getChildFile ("in").findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (! f.hasFileExtension ("wav;flac;tavrelpreset"))
            f.deleteRecursively();
    // A stand-in bundle must stay a folder whatever an input asked for.
    sandbox.getChildFile ("Tavrel.vst3").createDirectory();
}

bool isText (std::string_view bytes)
{
    return juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size());
}

/** Whether every path the text can name stays in the sandbox: no absolute path (at the start of a
    line, after a setting's "=" or ":", or at the start of a JSON string, also when written with
    JSON escapes), no "..", no "~". */
bool staysInside (const juce::String& text)
{
    if (text.containsChar ((juce::juce_wchar) 0) || text.contains ("..") || text.contains ("~"))
        return false;
    for (const auto* escape : { "\\/", "\\u002f", "\\u002e", "\\u007e", "\\u005c" })
        if (text.containsIgnoreCase (escape))
            return false;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.trimStart().startsWithChar ('/'))
            return false;
    return ! text.contains (":/") && ! text.contains ("=/") && ! text.contains ("\"/") && ! text.contains (",/");
}

/** The layers' inputs as their outputs, padded as the real render pads them. */
bool fakeRender (const RenderInput& input, const juce::File&, RenderResult& result, juce::String&, RenderFailure&,
                 const std::function<bool (double)>& progress)
{
    result = {};
    result.sampleRate = input.sampleRate;
    result.blockSize = input.stack.blockSize;
    result.group = input.stack.group;
    int longest = 0;
    for (const auto& a : input.audio)
        longest = std::max (longest, a.getNumSamples());
    const int length = longest + (int) std::ceil (input.tailSeconds * input.sampleRate);
    for (size_t i = 0; i < input.stack.layers.size(); ++i)
    {
        LayerResult layer;
        layer.settings = input.stack.layers[i];
        layer.memberId = (int32_t) i + 1;
        layer.isLeader = layer.settings.leader;
        layer.input.setSize (input.audio[i].getNumChannels(), length);
        layer.input.clear();
        for (int c = 0; c < layer.input.getNumChannels(); ++c)
            layer.input.copyFrom (c, 0, input.audio[i], c, 0, input.audio[i].getNumSamples());
        layer.output.makeCopyOf (layer.input);
        for (int b = 0; b * input.stack.blockSize < length; b += 8)
        {
            LayerFrame frame;
            frame.timeSeconds = (double) (b + 1) * input.stack.blockSize / input.sampleRate;
            frame.hasAnalysis = true;
            frame.bodyShare = 1.0f;
            frame.confidence = 0.5f;
            layer.frames.push_back (frame);
        }
        result.layers.push_back (std::move (layer));
    }
    return ! progress || progress ((double) length / input.sampleRate);
}

struct Run
{
    int code = -1;
    juce::StringArray errorLines;
};

Run runTool (const juce::StringArray& arguments)
{
    std::vector<std::string> storage { "tavrel-render" };
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());
    std::vector<const char*> argv;
    for (const auto& s : storage)
        argv.push_back (s.c_str());

    Run run;
    std::ostringstream out;
    RenderToolHooks hooks;
    hooks.errorLine = [&run] (const juce::String& line) { run.errorLines.add (line); };
    hooks.out = &out;
    hooks.render = fakeRender;
    hooks.defaultBundle = [] { return sandbox.getChildFile ("Tavrel.vst3"); };
    renderInterruptRequested = 0;
    run.code = runRenderTool ((int) argv.size(), argv.data(), hooks);
    return run;
}

/** The folder the run was to write into, as the tool decides it. */
juce::File outputFolder (const juce::StringArray& arguments)
{
    std::vector<std::string> storage { "tavrel-render" };
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());
    std::vector<const char*> argv;
    for (const auto& s : storage)
        argv.push_back (s.c_str());
    Options options;
    if (parseOptions ((int) argv.size(), argv.data(), options))
        return {};
    if (options.outFolder)
        return *options.outFolder;
    if (options.demoFolder)
        return options.demoFolder->getChildFile ("render");
    return sandbox.getChildFile ("tavrel-render-out");
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    const auto seed = [&] (const char* name, const char* text) { folder.getChildFile (name).replaceWithText (text); };
    seed ("layers", "--layer\nin/click.wav:name=click,complement=0.8\n--layer\nin/body.wav:leader,role=Body\n--out\nout\n\n");
    seed ("layers-delta-preset", "--layer\nin/click.wav:preset=in/Soft.tavrelpreset\n--layer\nin/tail.flac:gainmatch=off,bypass=on\n--delta\n--group\nC\n--block\n64\n--out\nout\n\n");
    seed ("stack", "--stack\nin/stack.json\n--out\nrendered\n--save-stack\nsaved.json\n\n"
                   "{\"group\": \"B\", \"blockSize\": 256, \"layers\": [{\"file\": \"click.wav\", \"name\": \"c\", \"complement\": 1.0, \"leader\": true},"
                   " {\"file\": \"body.wav\", \"preset\": \"Soft.tavrelpreset\", \"role\": \"Tail\", \"delta\": true}]}");
    seed ("stack-program", "--stack\nin/stack.json\n\n{\"layers\": [{\"file\": \"tail.flac\", \"program\": \"Kick Stack\", \"preserve\": 0.5}]}");
    seed ("rates-differ", "--layer\nin/click.wav\n--layer\nin/slow.wav\n\n");
    seed ("broken-inputs", "--layer\nin/broken.wav\n--layer\nin/click.wav:preset=in/broken.tavrelpreset\n\n");
    seed ("output-over-input", "--layer\nin/click.wav:name=click\n--out\nin\n\n");
    seed ("bad-stack", "--stack\nin/stack.json\n\n{\"layers\": [{\"file\": \"click.wav\", \"name\": \".hidden\"}], \"blockSize\": 1e999}");
    seed ("missing-plugin", "--layer\nin/click.wav\n--plugin\nnowhere.vst3\n\n");
    seed ("help", "--help\n\n");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    tavrel::fuzz::writeSeedsIfAsked (*argc, *argv, writeSeeds);
    // Kept for the whole process and never destroyed: a static one would be destroyed after the
    // framework's own statics, which its destructor still uses.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
    makeSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string_view input (reinterpret_cast<const char*> (data), size);
    const auto blank = input.find ("\n\n");
    const auto argumentBytes = input.substr (0, blank);
    const auto stackBytes = blank == std::string_view::npos ? std::string_view() : input.substr (blank + 2);
    // A command line holds no NUL byte (each argument ends at one).
    if (! isText (argumentBytes) || argumentBytes.find ('\0') != std::string_view::npos)
        return 0;
    // Bytes that are not UTF-8 cannot be checked for the paths they name; the tool refuses them,
    // unless they start as UTF-16 text, which it reads as such (and which could name any path).
    const bool stackIsText = isText (stackBytes);
    if (! stackIsText && ! stackBytes.empty() && ((unsigned char) stackBytes[0] == 0xfe || (unsigned char) stackBytes[0] == 0xff))
        return 0;

    const auto argumentText = juce::String::fromUTF8 (argumentBytes.data(), (int) argumentBytes.size());
    const auto stackText = stackIsText ? juce::String::fromUTF8 (stackBytes.data(), (int) stackBytes.size())
                                       : "(" + juce::String ((int) stackBytes.size()) + " bytes that are not UTF-8)";
    if (! staysInside (argumentText) || (stackIsText && ! staysInside (stackText)))
        return 0;
    auto arguments = juce::StringArray::fromLines (argumentText);
    if (arguments.size() > 40)
        return 0;

    clearOutputs();
    const auto stackFile = sandbox.getChildFile ("in/stack.json");
    if (stackBytes.empty())
        stackFile.replaceWithText ({}); // (replaceWithData would delete the file)
    else
        stackFile.replaceWithData (stackBytes.data(), stackBytes.size());
    const auto before = listing();
    const auto out = outputFolder (arguments);
    const auto run = runTool (arguments);
    const auto after = listing();

    const auto detail = [&]
    {
        return "exit code " + juce::String (run.code) + "\narguments:\n  " + arguments.joinIntoString ("\n  ") + "\nstack file:\n" + stackText
               + "\nerror lines:\n" + run.errorLines.joinIntoString ("\n");
    };

    if (run.code != exitOk && run.code != exitRenderFailed && run.code != exitUsage && run.code != exitInput && run.code != exitPlugin)
        fail ("an exit code the tool does not document", detail());
    if (run.code == exitOk && ! run.errorLines.isEmpty())
        fail ("an error line on success", detail());
    if (run.code != exitOk)
    {
        if (run.errorLines.size() != 1)
            fail ("a failure without exactly one error line", detail());
        const auto& line = run.errorLines[0];
        if (line.isEmpty() || line.containsAnyOf ("\r\n"))
            fail ("an error that is not one line", detail());
    }

    // No input changes, and on failure nothing appears: no output and no temporary. The demo
    // stack alone is written before a render may fail, and only as whole files.
    for (const auto& [path, what] : before)
    {
        const auto it = after.find (path);
        if (it == after.end() || it->second != what)
            fail ("an input was changed or removed", detail() + "\n" + path);
    }
    for (const auto& [path, what] : after)
    {
        if (before.count (path) != 0)
            continue;
        const bool demo = argumentText.contains ("--demo");
        if (path.endsWith (".part") || path.contains (".tavrel-render-"))
            fail ("a temporary file was left behind", detail() + "\n" + path);
        if (run.code != exitOk && ! demo)
            fail ("a failed run left a file behind", detail() + "\n" + path);
    }
    const bool help = arguments.contains ("--help") || arguments.contains ("-h");
    if (run.code == exitOk && ! help && ! argumentText.contains ("--demo-only"))
        if (! out.getChildFile ("report.json").existsAsFile())
            fail ("a successful run without its report", detail());
    return 0;
}
