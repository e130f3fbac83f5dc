/*
 * Runs the whole tool, from the command line to files on disk and a printed summary. runRenderTool
 * builds a stack from one of three sources, checks settings and inputs, loads the audio, renders
 * in memory, analyses the result and hands it to writeOutputs, which stages the files and commits
 * them together. Apart from the demo stack, it writes files only after a successful render. Each
 * failure goes through reportTo, which prints one line and gives back the exit code. An interrupt
 * flag is polled along the way, and hooks can replace the output stream, error line, bundle lookup
 * and renderer.
 */
#include "render/RenderTool.h"

#include "params/Parameters.h"
#include "params/Product.h"

#include "hosting/PluginLoader.h"
#include "render/AudioFiles.h"
#include "render/CommandLine.h"
#include "render/DemoStack.h"
#include "render/Pictures.h"
#include "render/Progress.h"
#include "render/Report.h"
#include "render/StackFile.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

namespace tavrel::render
{

// Has a type that a signal handler may portably write. It is polled here between input files, on
// each progress call and just before the outputs are committed, so a request takes effect at the
// next of these points.
volatile std::sig_atomic_t renderInterruptRequested = 0;

namespace
{
   #if JUCE_WINDOWS
    const char* const bundlePlaces = "beside this tool or in the user's or the common VST3 folder";
   #else
    const char* const bundlePlaces = "beside this tool, in ~/.vst3, /usr/lib/vst3 or /usr/local/lib/vst3";
   #endif

    // Adjacent literals are joined by the compiler, which lets the preprocessor choose the
    // --plugin paragraph in the middle. The option names and ranges are plain text, so a change to
    // parseOptions or its limits has to be repeated here by hand.
    const char* const usage =
        R"(tavrel-render: renders a stack of layers through Tavrel, one instance per layer, all in one group.

Usage:
  tavrel-render [options] --layer FILE[:SETTINGS] [--layer FILE[:SETTINGS] ...]
  tavrel-render [options] --stack STACK.json
  tavrel-render [options] --demo DIR [--demo-only]

Layers:
  --layer FILE[:key=value,...]  a WAV or FLAC file (mono or stereo) and its instance's settings:
        name=NAME          output name (default: the file's name without extension)
        program=NAME       factory program, e.g. "Kick Stack" (applied first)
        preset=FILE        a .tavrelpreset file (applied after the program)
        complement=0..1    also as a percentage, e.g. 45%
        preserve=0..1
        role=Auto|Attack|Body|Tail          the Manual Role
        gainmatch=on|off   delta=on|off     rolelock=on|off    bypass=on|off
        leader[=on|off]    this layer is the group's Leader (one at most)
      Settings not given keep the instance's values after its program and preset.
  --stack FILE        a stack file (JSON, see below) instead of --layer arguments
  --demo DIR          synthesise a demo stack (click, body, tail, bass and demo.json) into DIR
                      and render it (into DIR/render unless --out says otherwise)
  --demo-only         with --demo: write the demo stack and stop

Options:
  --group A..H        the group the instances share (default A)
  --block N           block size in samples, 16 to 8192 (default 512)
  --out DIR           output folder (default ./tavrel-render-out)
  --delta             also write <name>.delta.wav per layer: input minus output, what was removed
  --snapshots         also write <name>.editor.png per layer: its plug-in window at the moment
                      when the most layers had an analysed role (among those moments, where
                      their roles were most distinct)
  --snapshot-at SECONDS
                      draw the windows at this time instead (implies --snapshots)
  --snapshot-scale PERCENT
                      draw the windows as a display of this scale shows them, 100 to 300
                      (default 100; implies --snapshots)
)"
#if JUCE_WINDOWS
        R"(  --plugin PATH       the Tavrel.vst3 bundle (default: the one beside or built with this tool,
                      else the one in the user's or the common VST3 folder)
)"
#else
        R"(  --plugin PATH       the Tavrel.vst3 bundle (default: the one installed or built with this tool,
                      else the one in ~/.vst3, /usr/lib/vst3 or /usr/local/lib/vst3)
)"
#endif
        R"(  --save-stack FILE   also save the stack as a stack file that --stack can run again
  --help              this text
  --version           the version of this tool

Outputs, in the output folder: <name>.wav per layer (32-bit float WAV, the layer's channels,
padded to the longest layer plus 0.5 s), report.json, and PNG pictures of roles, spectra and cuts.
The files appear only once all of them are complete. All inputs must share one sample rate.

Stack file:
  {"group": "A", "blockSize": 512,
   "layers": [{"file": "click.wav", "name": "click", "program": "Kick Stack",
               "preset": "x.tavrelpreset", "complement": 1.0, "preserve": 0.0, "role": "Auto",
               "gainMatch": true, "delta": false, "roleLock": false, "bypass": false,
               "leader": false}, ...]}
  Only "file" is required; paths are relative to the stack file's folder.

Exit codes: 0 done, 1 render or output failed, 2 bad command line, setting, stack file, program
or preset, 3 an input file is missing, unreadable, unsupported or at another sample rate,
4 the plug-in could not be found or loaded, 130 interrupted (nothing is written then).
)";

    /** One line, whatever the message: errors of other components may carry line breaks. */
    int reportTo (const RenderToolHooks& hooks, const Failure& f)
    {
        // Each CR and each LF becomes one space, so "a\r\nb" reads "a  b" with two spaces, and
        // breaks at either end are trimmed away.
        const auto line = f.message.replaceCharacters ("\r\n", "  ").trim();
        // The hook gets the bare message; the program's name is put in front only on stderr.
        if (hooks.errorLine)
            hooks.errorLine (line);
        else
            std::fprintf (stderr, "tavrel-render: %s\n", line.toRawUTF8());
        // Handing the code back lets a caller report and leave in one statement, "return report
        // (...)".
        return f.code;
    }

    juce::String rateText (double rate)
    {
        // Whole rates print without decimals, 48000.0 as "48000", while a fractional one keeps
        // three: 44100.5 gives "44100.500".
        return rate == std::floor (rate) ? juce::String ((juce::int64) rate) : juce::String (rate, 3);
    }

    // When the build defines TAVREL_BUILT_BUNDLE_FROM_TOOL, its value is passed on as a further
    // argument to the lookup.
    juce::File defaultBundle()
    {
        // /proc/self/exe: the tool's real file, however it was started.
        const auto tool = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
       #ifdef TAVREL_BUILT_BUNDLE_FROM_TOOL
        return tavrel::hosting::defaultBundle (tool, TAVREL_BUILT_BUNDLE_FROM_TOOL);
       #else
        return tavrel::hosting::defaultBundle (tool);
       #endif
    }

    /** Writes a small text file through a temporary sibling and a rename. */
    bool writeTextAtomically (const juce::File& target, const juce::String& text, juce::String& error)
    {
        StagedOutputs staged (target.getParentDirectory());
        if (! staged.open (error))
            return false;
        const auto temporary = staged.temporaryFor (target.getFileName());
        // The size passed on must count UTF-8 bytes, not characters, so it is taken from the
        // converted string.
        const auto utf8 = text.toStdString();
        // The short circuit matters: commit runs only if the temporary file was written in full.
        return writeNewFile (temporary, utf8.data(), utf8.size(), error) && staged.commit (error);
    }

    // Builds every output under staged names first and commits at the very end, so any early
    // return leaves before the final names are touched. An empty result means success, and only
    // then is `written` filled.
    std::optional<Failure> writeOutputs (const RenderResult& result, const ReportData& reportData, const juce::File& folder,
                                         bool writeDelta, std::vector<juce::File>& written)
    {
        StagedOutputs staged (folder);
        juce::String error;
        if (! staged.open (error))
            return Failure { exitRenderFailed, error };

        // Encodes in memory, then writes under the staged name. Both steps report through the
        // shared `error`, which the callers below put into their Failure.
        const auto writeWav = [&] (const juce::AudioBuffer<float>& audio, const juce::String& fileName)
        {
            juce::MemoryBlock bytes;
            return encodeFloatWav (audio, result.sampleRate, bytes, error)
                   && writeNewFile (staged.temporaryFor (fileName), bytes.getData(), bytes.getSize(), error);
        };

        for (const auto& layer : result.layers)
        {
            if (! writeWav (layer.output, layer.settings.name + ".wav"))
                return Failure { exitRenderFailed, error };
            if (writeDelta)
            {
                // Sized from the input, so the output must have at least as many channels and
                // samples. An input sample of 0.5 that came out as 0.2 leaves 0.3 in the delta.
                juce::AudioBuffer<float> removed (layer.input.getNumChannels(), layer.input.getNumSamples());
                for (int c = 0; c < removed.getNumChannels(); ++c)
                {
                    const auto* in = layer.input.getReadPointer (c);
                    const auto* out = layer.output.getReadPointer (c);
                    auto* d = removed.getWritePointer (c);
                    for (int i = 0; i < removed.getNumSamples(); ++i)
                        d[i] = in[i] - out[i];
                }
                if (! writeWav (removed, layer.settings.name + ".delta.wav"))
                    return Failure { exitRenderFailed, error };
            }
        }

        if (! writeJson (reportData, staged.temporaryFor ("report.json")))
            return Failure { exitRenderFailed, "cannot write report.json into " + folder.getFullPathName() };

        // The pictures are written by functions that take a real folder or file instead of a
        // staged name, so they go straight into the staging folder. A default File means there is
        // none, and `error` says why.
        const auto pictureFolder = staged.stagingFolder (error);
        if (pictureFolder == juce::File())
            return Failure { exitRenderFailed, error };
        // An empty list is the sign of failure here, as drawPictures returns no error text.
        if (drawPictures (result, reportData, pictureFolder).empty())
            return Failure { exitRenderFailed, "cannot draw the pictures into " + folder.getFullPathName() };
        // Layers without a valid snapshot image are passed over. The ".editor.png" suffix must
        // match the one runRenderTool uses when it checks outputs against inputs.
        for (const auto& layer : result.layers)
            if (layer.editorSnapshot.isValid() && ! writePng (layer.editorSnapshot, pictureFolder.getChildFile (layer.settings.name + ".editor.png")))
                return Failure { exitRenderFailed, "cannot draw the window of " + layer.settings.name + " into " + folder.getFullPathName() };

        // The last look at the flag. It has to come before commit, while the message that nothing
        // was written can still hold.
        if (renderInterruptRequested != 0)
            return Failure { exitInterrupted, "interrupted; nothing was written" };
        if (! staged.commit (error))
            return Failure { exitRenderFailed, error };
        // Asked for after commit, so the list names the files in their final places.
        written = staged.committed();
        return std::nullopt;
    }

} // namespace

// The order of the stages carries the guarantees: cheap checks of settings and files come first,
// then reading audio, finding the bundle, rendering, and last the writing. Returns an ExitCode
// value as an int.
int runRenderTool (int argc, const char* const argv[], const RenderToolHooks& hooks)
{
    const auto report = [&hooks] (const Failure& f) { return reportTo (hooks, f); };
    std::ostream& out = hooks.out != nullptr ? *hooks.out : std::cout;
    Options options;
    if (auto f = parseOptions (argc, argv, options))
        return report (*f);
    // Tested before the version, so help wins when both are given. Both return before any file or
    // plug-in is touched.
    if (options.help)
    {
        out << usage;
        out.flush();
        return exitOk;
    }
    if (options.version)
    {
        out << "tavrel-render " << product::version << "\n";
        out.flush();
        return exitOk;
    }

    //==============================================================================
    // What to render.
    StackDescription stack;
    juce::String error;
    // Provisional: with --demo and no --out this is replaced below by the "render" folder inside
    // the demo folder. The collision check further down needs the final value.
    auto outFolder = options.outFolder.value_or (juce::File::getCurrentWorkingDirectory().getChildFile ("tavrel-render-out"));

    if (options.demoFolder)
    {
        // All demo layers are written at this one rate, which the equal-rate check on the inputs
        // requires. At 4 seconds each file holds 192000 samples.
        constexpr double demoSampleRate = 48000.0;
        if (! writeDemoStack (*options.demoFolder, demoSampleRate, error))
            return report ({ exitRenderFailed, "cannot write the demo stack: " + error });
        const auto demoStack = options.demoFolder->getChildFile ("demo.json");
        out << "Demo stack written to " << options.demoFolder->getFullPathName() << " (stack file "
                  << demoStack.getFullPathName() << ")" << std::endl;
        // Leaves before the stack is checked or a bundle is looked for, so writing the demo files
        // works without the plug-in installed.
        if (options.demoOnly)
            return exitOk;
        // The demo is read back from its own stack file and from here on takes the same path as a
        // stack given with --stack.
        if (! readStackFile (demoStack, stack, error))
            return report ({ exitUsage, error });
        if (! options.outFolder)
            outFolder = options.demoFolder->getChildFile ("render");
    }
    else if (options.stackFile)
    {
        if (! readStackFile (*options.stackFile, stack, error))
            return report ({ exitUsage, error });
    }
    else
    {
        // Relative files in a --layer argument are resolved against the current folder, which is
        // passed along for that.
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        for (const auto& argument : options.layers)
        {
            LayerSettings layer;
            if (! parseLayerArgument (argument, cwd, layer, error))
                return report ({ exitUsage, error });
            stack.layers.push_back (layer);
        }
    }
    // Command-line values override those of the stack file. They are applied before checkStack so
    // that the check sees the values the render will use.
    if (options.group)
        stack.group = *options.group;
    if (options.blockSize)
        stack.blockSize = *options.blockSize;
    if (! checkStack (stack, error))
        return report ({ exitUsage, error });

    //==============================================================================
    // Every input is checked before anything is written or loaded: a typing error in the
    // last file must not leave a half-made output folder behind.
    for (const auto& layer : stack.layers)
        if (! checkInputFile (layer.file, error))
            return report ({ exitInput, error });

    // Outputs are renamed over whatever has their name: never over an input.
    for (const auto& layer : stack.layers)
    {
        // These names must stay in step with the ones writeOutputs uses, or an output could slip
        // past this check. With a layer "click" read from click.wav and --out naming the folder it
        // lies in, the output click.wav would replace its own source.
        juce::StringArray outputs { layer.name + ".wav", "report.json" };
        if (options.writeDelta)
            outputs.add (layer.name + ".delta.wav");
        if (options.writeSnapshots)
            outputs.add (layer.name + ".editor.png");
        // Each layer's outputs are compared with the files of all layers, since one layer's output
        // can carry the name of another's input. A layer without a preset holds a default File,
        // which matches no output.
        for (const auto& other : stack.layers)
            for (const auto& name : outputs)
                for (const auto& used : { other.file, other.preset })
                    if (used == outFolder.getChildFile (name))
                        return report ({ exitUsage, "the output " + used.getFullPathName() + " would replace an input of the stack: "
                                                        "choose another --out folder or layer name" });
    }

    RenderInput input;
    input.stack = stack;
    input.editorSnapshots = options.writeSnapshots;
    input.editorSnapshotScalePercent = options.snapshotScalePercent;
    for (const auto& layer : stack.layers)
    {
        std::optional<PresetValues> preset;
        if (layer.preset != juce::File())
        {
            PresetValues values;
            if (! readPresetFile (layer.preset, values, error))
                return report ({ exitUsage, "bad preset for " + layer.name + ": " + error });
            preset = values;
        }
        // Pushed for every layer, empty when it has no preset, so that presets[i] belongs to
        // stack.layers[i].
        input.presets.push_back (preset);
    }

    for (size_t i = 0; i < stack.layers.size(); ++i)
    {
        // Checked once per file, so an interrupt while reading a long list stops before the next
        // file is opened.
        if (renderInterruptRequested != 0)
            return report ({ exitInterrupted, "interrupted; nothing was written" });
        AudioFileData data;
        if (! readAudioFile (stack.layers[i].file, data, error))
            return report ({ exitInput, error });
        // The first file sets the rate and each later one must equal it exactly. Since every file
        // so far has matched, the message can name layer 0 as the other side.
        if (i > 0 && data.sampleRate != input.sampleRate)
            return report ({ exitInput, stack.layers[0].file.getFileName() + " is " + rateText (input.sampleRate) + " Hz but "
                                            + stack.layers[i].file.getFileName() + " is " + rateText (data.sampleRate)
                                            + " Hz: tavrel-render does not resample; convert the files to one rate" });
        input.sampleRate = data.sampleRate;
        // Moved, not copied, as decoded audio can be large. The order follows stack.layers, as
        // with the presets.
        input.audio.push_back (std::move (data.audio));
    }

    // The argument of value_or is evaluated in any case, so the default lookup runs even when
    // --plugin is given; its result is then dropped.
    const auto bundle = options.plugin.value_or (hooks.defaultBundle ? hooks.defaultBundle() : defaultBundle());
    // The bundle has to be a folder, so a path to a plain file is refused here too. The message
    // depends on whether the user named the path or the search came up empty.
    if (! bundle.isDirectory())
        return report ({ exitPlugin, options.plugin ? "no Tavrel.vst3 bundle at " + bundle.getFullPathName()
                                                    : "no Tavrel.vst3 bundle found " + juce::String (bundlePlaces)
                                                      + " (install Tavrel, or name the bundle with --plugin)" });

    //==============================================================================
    // The render, entirely in memory; nothing is written unless it succeeds.

    const int blockCount = renderBlockCount (input);
    int longest = 0;
    for (const auto& a : input.audio)
        longest = std::max (longest, a.getNumSamples());
    // The longest layer sets the length, plus the tail. For example, 192000 samples at 48000 Hz
    // with a tail of 0.5 s make 4.5 s.
    const double stackSeconds = (double) longest / input.sampleRate + input.tailSeconds;
    if (options.snapshotAt)
    {
        // Converts seconds to a block position: 1.5 s at 48000 Hz in blocks of 512 is 72000 / 512
        // = 140.625. It is compared as a double, because a very large time would not fit the int
        // below.
        const double at = *options.snapshotAt * input.sampleRate / stack.blockSize;
        if (at >= (double) blockCount)
            return report ({ exitUsage, "--snapshot-at " + juce::String (*options.snapshotAt) + " is past the end of the stack ("
                                            + juce::String (stackSeconds, 2) + " s)" });
        // Truncation picks the block that contains the time, block 140 for a position of 140.625.
        input.snapshotBlock = (int) at;
    }

    RenderResult result;
    RenderFailure failure = RenderFailure::none;
    {
        // Without a time for the windows, a first pass finds the moment to draw them at; the
        // render is deterministic, so the second pass runs exactly as the first did.
        const bool findMoment = options.writeSnapshots && ! options.snapshotAt;
        // The bar's total covers both passes, so it fills once instead of starting over for the
        // second.
        const int passes = findMoment ? 2 : 1;
        double passStart = 0.0;
        Progress progress (stackSeconds * passes);
        // Called by the renderer with the seconds done in the current pass; returning false tells
        // it that an interrupt was requested. In the second pass of a 4.5 s stack, 1.0 s shows as
        // 5.5 of 9.0 s.
        const std::function<bool (double)> onProgress = [&] (double seconds)
        {
            progress.update (passStart + seconds);
            return renderInterruptRequested == 0;
        };
        // Both passes go through here and share result, error and failure, so the second pass
        // reuses the result of the first. A render hook takes the place of renderStack with the
        // same arguments.
        const auto render = [&] (const RenderInput& in)
        {
            return hooks.render ? hooks.render (in, bundle, result, error, failure, onProgress)
                                : renderStack (in, bundle, result, error, failure, onProgress);
        };

        bool rendered = true;
        if (findMoment)
        {
            // A copy with the windows switched off, since the moment to draw them is not known
            // yet. `input` keeps them switched on for the second pass.
            auto firstPass = input;
            firstPass.editorSnapshots = false;
            rendered = render (firstPass);
            // Must be read from the first pass's result before the second render reuses it. If the
            // first pass failed, the second is skipped and this value goes unused.
            input.snapshotBlock = busiestBlock (result);
            passStart = stackSeconds;
        }
        if (rendered)
            rendered = render (input);
        // Clears the bar before anything else is printed, so an error message does not land on the
        // same line.
        progress.finish();
        // Translates the renderer's kind of failure into an exit code; any kind not listed counts
        // as a failed render. An interrupt gets its own text instead of whatever `error` holds.
        if (! rendered)
            return report ({ failure == RenderFailure::pluginLoad    ? exitPlugin
                             : failure == RenderFailure::setting     ? exitUsage
                             : failure == RenderFailure::interrupted ? exitInterrupted
                                                                     : exitRenderFailed,
                             failure == RenderFailure::interrupted ? juce::String ("interrupted; nothing was written") : error });
    }

    const auto reportData = analyse (result);
    std::vector<juce::File> written;
    if (auto f = writeOutputs (result, reportData, outFolder, options.writeDelta, written))
        return report (*f);

    // Saved only after the outputs are in place. The stack already contains the --group and
    // --block overrides, and the target's folder is passed along because paths in a stack file are
    // relative to it.
    if (options.saveStack && ! writeTextAtomically (*options.saveStack, stackToJson (stack, options.saveStack->getParentDirectory()), error))
        return report ({ exitRenderFailed, "cannot save the stack: " + error });

    //==============================================================================
    out << "\n";
    printTable (reportData, out);

    // What each instance ran with, program, preset and own settings taken together.
    out << "\nSettings each instance ran with:\n";
    for (const auto& layer : result.layers)
    {
        // Taken from the render result, not from the stack as it was read.
        const auto& e = layer.settings;
        // A setting without a value prints as "off"; the percentages below likewise fall back to
        // 0.
        const auto onOff = [] (const std::optional<bool>& b) { return b.value_or (false) ? "on" : "off"; };
        // Complement and Preserve are fractions shown as whole percentages, 0.45 as 45. The role
        // index is clamped to the table, so an out-of-range value cannot read past its end.
        out << "  " << e.name << ": Complement " << juce::roundToInt (100.0f * e.complement.value_or (0.0f))
                  << " %, Preserve " << juce::roundToInt (100.0f * e.preserve.value_or (0.0f)) << " %, Role "
                  << roleChoices[(size_t) juce::jlimit (0, (int) roleChoices.size() - 1, e.manualRole.value_or (0))] << ", Role Lock " << onOff (e.roleLock)
                  << ", Gain Match " << onOff (e.gainMatch) << ", Delta Listen " << onOff (e.delta) << ", Bypass "
                  << onOff (e.bypass) << (layer.isLeader ? ", Leader" : "") << "\n";
    }

    out << "\nRendered " << stack.layers.size() << " layers in Group " << groupLetter (stack.group) << " at "
              << rateText (input.sampleRate) << " Hz through " << bundle.getFullPathName() << "\n"
              << "Outputs in " << outFolder.getFullPathName() << ":\n";
    // The list is walked twice to group it: first the files that are not PNG, by name, as their
    // folder was just printed, then the pictures with full paths. Editor windows are PNG files and
    // so appear among the pictures.
    for (const auto& f : written)
        if (! f.hasFileExtension ("png"))
            out << "  " << f.getFileName() << "\n";
    out << "Pictures:\n";
    for (const auto& f : written)
        if (f.hasFileExtension ("png"))
            out << "  " << f.getFullPathName() << "\n";
    // Reports the time the result holds, which is how the user learns the moment when no
    // --snapshot-at was given.
    if (options.writeSnapshots)
        out << "Windows drawn at " << juce::String (result.editorSnapshotSeconds, 2) << " s\n";
    if (options.saveStack)
        out << "Stack saved to " << options.saveStack->getFullPathName() << "\n";
    out.flush();
    return exitOk;
}

} // namespace tavrel::render
