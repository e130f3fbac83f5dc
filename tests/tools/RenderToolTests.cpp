// Runs the built tavrel-render as a user would, as a child process with the built Tavrel.vst3,
// on the project's synthesised demo stack and on files made from it here: that the demo renders
// into every promised output with the roles its layers were shaped for, that Complement at 0 gives
// every input back bit for bit whatever its format, that programs, presets and settings land as
// their values, that a saved stack renders the same again, that every kind of bad input and an
// interrupt are refused with one line and leave nothing behind, and that the progress bar shows
// on a terminal only, and that a kick stack of recorded samples reads the roles it should and is
// cut only in the low end its layers share.

#include "helpers/Recordings.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include "helpers/ToolProcess.h"

#include <cstring>
#include <string>
#include <vector>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <fcntl.h>
 #include <pty.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
    const juce::File renderTool (TAVREL_RENDER_BINARY);
    const juce::File bundle = juce::File (TAVREL_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();

    const char* const demoLayers[] { "click", "body", "tail", "bass" };

    bool sameFileBytes (const juce::File& a, const juce::File& b)
    {
        juce::MemoryBlock x, y;
        return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
    }

    using tavrel::test::ToolRun;
    using Started = tavrel::test::StartedTool;

    Started startTool (const juce::StringArray& arguments, const juce::File& scratch)
    {
        return tavrel::test::startTool (renderTool, arguments, scratch);
    }

    using tavrel::test::finishTool;

   #if ! JUCE_WINDOWS
    /** Waits, ten seconds at most, until the process has a handler for the signal (the SigCgt
        mask in /proc/<pid>/status). False if it never has one or has gone. */
    bool waitUntilCatching (pid_t pid, int signal)
    {
        const juce::File status ("/proc/" + juce::String (pid) + "/status");
        const auto bit = (juce::int64) 1 << (signal - 1);
        for (int waited = 0; waited < 10000; waited += 10)
        {
            for (const auto& line : juce::StringArray::fromLines (status.loadFileAsString()))
                if (line.startsWith ("SigCgt:") && (line.substring (7).getHexValue64() & bit) != 0)
                    return true;
            if (waitpid (pid, nullptr, WNOHANG) != 0)
                return false;
            juce::Thread::sleep (10);
        }
        return false;
    }
   #endif

    ToolRun runTool (const juce::StringArray& arguments, const juce::File& scratch)
    {
        return finishTool (startTool (arguments, scratch));
    }

    std::unique_ptr<juce::AudioFormatReader> openAudio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    juce::AudioBuffer<float> readAudio (const juce::File& file, double* rate = nullptr)
    {
        const auto reader = openAudio (file);
        if (reader == nullptr)
        {
            ADD_FAILURE() << "cannot read " << file.getFullPathName();
            return {};
        }
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        if (rate != nullptr)
            *rate = reader->sampleRate;
        return audio;
    }

    void writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, double rate,
                     int bits)
    {
        file.deleteFile();
        auto* stream = new juce::FileOutputStream (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream, rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr) << file.getFullPathName();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    class RenderTool : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (renderTool.existsAsFile()) << renderTool.getFullPathName();
            ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
            root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tavrel-render-tests-" + juce::Uuid().toString());
            ASSERT_TRUE (root.createDirectory().wasOk());
        }

        void TearDown() override { root.deleteRecursively(); }

        /** The demo stack written by the tool itself. */
        juce::File writeDemo()
        {
            const auto demo = root.getChildFile ("demo");
            const auto run = runTool ({ "--demo", demo.getFullPathName(), "--demo-only" }, root);
            EXPECT_EQ (run.exitCode, 0) << run.err;
            for (const auto* name : demoLayers)
                EXPECT_TRUE (demo.getChildFile (juce::String (name) + ".wav").existsAsFile()) << name;
            EXPECT_TRUE (demo.getChildFile ("demo.json").existsAsFile());
            return demo;
        }

        ToolRun render (juce::StringArray arguments)
        {
            arguments.addArray ({ "--plugin", bundle.getFullPathName() });
            return runTool (arguments, root);
        }

        /** Names of everything in a folder, hidden files included: temporaries must not survive. */
        static juce::StringArray namesIn (const juce::File& folder)
        {
            juce::StringArray names;
            for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                names.add (f.getFileName());
            names.sort (false);
            return names;
        }

        juce::File root;
    };

    /** A preset as the plug-in saves one, with its seven recalled values (and a group, which a
        preset never applies). */
    const char* const softPreset = R"(<?xml version="1.0" encoding="UTF-8"?>
<Tavrel stateVersion="1">
  <PARAM id="complement" value="0.8"/>
  <PARAM id="preserve" value="0.1"/>
  <PARAM id="groupId" value="3"/>
  <PARAM id="roleTarget" value="0"/>
  <PARAM id="gainMatch" value="0"/>
  <PARAM id="deltaListen" value="0"/>
  <PARAM id="roleLock" value="0"/>
  <PARAM id="bypass" value="0"/>
</Tavrel>
)";

    /** Whether the two buffers hold the same bits over the first's length, and the second only
        zeros after it; the first sample that differs otherwise. */
    ::testing::AssertionResult sameBits (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
    {
        if (input.getNumChannels() != output.getNumChannels())
            return ::testing::AssertionFailure() << input.getNumChannels() << " channels in, " << output.getNumChannels() << " out";
        if (output.getNumSamples() < input.getNumSamples())
            return ::testing::AssertionFailure() << "the output is shorter than the input";
        for (int c = 0; c < input.getNumChannels(); ++c)
        {
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                const float in = i < input.getNumSamples() ? input.getSample (c, i) : 0.0f;
                const float out = output.getSample (c, i);
                if (std::memcmp (&in, &out, sizeof (float)) != 0)
                    return ::testing::AssertionFailure() << "channel " << c << ", sample " << i << ": " << in << " in, " << out << " out";
            }
        }
        return ::testing::AssertionSuccess();
    }
} // namespace

//==============================================================================
TEST_F (RenderTool, RendersTheDemoStackIntoEveryOutputWithTheRolesItsLayersWereShapedFor)
{
    const auto demo = root.getChildFile ("demo");
    const auto out = root.getChildFile ("out");
    const auto run = render ({ "--demo", demo.getFullPathName(), "--out", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // A pipe is no terminal: no progress bar, and nothing else on stderr for a good run.
    EXPECT_EQ (run.err, "");
    EXPECT_TRUE (run.out.contains (out.getFullPathName())) << "the tool does not say where the outputs are:\n" << run.out;

    double inputRate = 0.0, outputRate = 0.0;
    for (const auto* name : demoLayers)
    {
        SCOPED_TRACE (name);
        const auto file = out.getChildFile (juce::String (name) + ".wav");
        const auto reader = openAudio (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "WAV file");
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->bitsPerSample, 32u);

        // Padded with half a second for the releases.
        const auto input = readAudio (demo.getChildFile (juce::String (name) + ".wav"), &inputRate);
        const auto output = readAudio (file, &outputRate);
        EXPECT_EQ (outputRate, inputRate);
        EXPECT_EQ (output.getNumChannels(), input.getNumChannels());
        EXPECT_EQ (output.getNumSamples(), input.getNumSamples() + (int) std::lround (0.5 * inputRate));
    }

    const auto pictures = out.findChildFiles (juce::File::findFiles, false, "*.png");
    EXPECT_GE (pictures.size(), 1);
    for (const auto& p : pictures)
    {
        const auto image = juce::ImageFileFormat::loadFrom (p);
        EXPECT_TRUE (image.isValid() && image.getWidth() > 0 && image.getHeight() > 0) << p.getFileName() << " is no picture";
        EXPECT_TRUE (run.out.contains (p.getFullPathName())) << "the tool does not say where " << p.getFileName() << " is";
    }

    // Nothing but the outputs: no temporary or staging file survives a good run either.
    juce::StringArray expected { "report.json" };
    for (const auto* name : demoLayers)
        expected.add (juce::String (name) + ".wav");
    for (const auto& p : pictures)
        expected.add (p.getFileName());
    expected.sort (false);
    EXPECT_EQ (namesIn (out).joinIntoString (" "), expected.joinIntoString (" "));

    // The roles, as the report gives them: the share of analysed blocks each role led.
    const auto report = juce::JSON::parse (out.getChildFile ("report.json"));
    const auto* layers = report["layers"].getArray();
    ASSERT_NE (layers, nullptr) << "report.json has no layers";
    ASSERT_EQ (layers->size(), 4);

    struct Expected
    {
        const char* layer;
        const char* role;
        const char* shareKey;
    };
    const Expected expectations[] { { "click", "Attack", "attack" }, { "tail", "Tail", "tail" }, { "body", "Body", "body" } };
    for (const auto& e : expectations)
    {
        SCOPED_TRACE (e.layer);
        const juce::var* layer = nullptr;
        for (const auto& l : *layers)
            if (l["name"].toString() == e.layer)
                layer = &l;
        ASSERT_NE (layer, nullptr);
        EXPECT_EQ ((*layer)["dominantRole"].toString(), e.role);
        // Mostly: at least three of four analysed blocks.
        EXPECT_GE ((double) (*layer)["roleShares"][e.shareKey], 0.75);
        EXPECT_GT ((double) (*layer)["analysedFraction"], 0.3);
    }

    // The demo runs at full Complement: the layers that share the low end were cut, so the
    // outputs are the plug-in's work and not a copy of the inputs.
    int cutLayers = 0;
    for (const auto& l : *layers)
        cutLayers += (double) l["largestCutDb"] > 1.0 ? 1 : 0;
    EXPECT_GE (cutLayers, 2);
}

TEST_F (RenderTool, ARecordedKickStackReadsItsRolesAndIsCutOnlyInTheSharedLowEnd)
{
    // A kick stack from recorded samples, each layer on its own instance with the Kick Stack
    // program: a click (elec_twip) and a kick (bd_haus) every half second, a boom (bd_boom) on
    // the first hit of each two-second bar, and a held bass note (bass_trance_c).
    const auto load = [] (const char* name, double& rate) { return readAudio (tavrel::test::recordingsFolder.getChildFile (juce::String (name) + ".flac"), &rate); };
    double rate = 0.0, otherRate = 0.0;
    const auto twip = load ("elec_twip", rate);
    const auto haus = load ("bd_haus", otherRate);
    ASSERT_EQ (otherRate, rate);
    const auto boom = load ("bd_boom", otherRate);
    ASSERT_EQ (otherRate, rate);
    const auto bass = load ("bass_trance_c", otherRate);
    ASSERT_EQ (otherRate, rate);
    ASSERT_GT (rate, 0.0);

    juce::WavAudioFormat wav;
    const int length = (int) std::lround (4.0 * rate);
    const auto pattern = [&] (const juce::AudioBuffer<float>& sound, double periodSeconds)
    {
        juce::AudioBuffer<float> out (sound.getNumChannels(), length);
        out.clear();
        const int period = (int) std::lround (periodSeconds * rate);
        for (int start = 0; start < length; start += period)
            for (int c = 0; c < out.getNumChannels(); ++c)
                out.copyFrom (c, start, sound, c, 0, std::min ({ sound.getNumSamples(), period, length - start }));
        return out;
    };
    const std::pair<const char*, juce::AudioBuffer<float>> layers[] {
        { "click", pattern (twip, 0.5) }, { "body", pattern (haus, 0.5) }, { "boom", pattern (boom, 2.0) }, { "bass", bass },
    };
    juce::StringArray arguments { "--out", root.getChildFile ("out").getFullPathName() };
    for (const auto& [name, audio] : layers)
    {
        const auto file = root.getChildFile (juce::String (name) + ".wav");
        writeAudio (wav, file, audio, rate, 24);
        arguments.addArray ({ "--layer", file.getFullPathName() + ":program=Kick Stack" });
    }
    const auto run = render (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto report = juce::JSON::parse (root.getChildFile ("out").getChildFile ("report.json"));
    const auto layerNamed = [&report] (const char* name)
    {
        for (const auto& l : *report["layers"].getArray())
            if (l["name"].toString() == name)
                return l;
        ADD_FAILURE() << "no layer " << name << " in the report";
        return juce::var();
    };
    for (const auto& [name, audio] : layers)
    {
        const auto l = layerNamed (name);
        std::printf ("  %-6s %-7s shares A %.2f B %.2f T %.2f, largest cut %.2f dB, band effect", name,
                     l["dominantRole"].toString().toRawUTF8(), (double) l["roleShares"]["attack"], (double) l["roleShares"]["body"],
                     (double) l["roleShares"]["tail"], (double) l["largestCutDb"]);
        for (const auto& v : *l["bandEffectDb"].getArray())
            std::printf (" %s", v.isVoid() ? "-" : juce::String ((double) v, 2).toRawUTF8());
        std::printf ("\n");
    }

    EXPECT_EQ (layerNamed ("click")["dominantRole"].toString(), "Attack");
    EXPECT_EQ (layerNamed ("bass")["dominantRole"].toString(), "Body");
    EXPECT_TRUE (juce::StringArray ({ "Body", "Tail" }).contains (layerNamed ("boom")["dominantRole"].toString()));

    // Kick, boom and bass are cut where they overlap, in the three lowest cut bands (35 to
    // 106 Hz): against the layer's own higher bands (which Gain Match lifts a little) each loses
    // at least half a decibel there. The click is left as it is in every band it sounds in.
    for (const char* name : { "body", "boom", "bass" })
    {
        SCOPED_TRACE (name);
        const auto effect = layerNamed (name)["bandEffectDb"];
        double lowest = 0.0, highest = -100.0;
        for (int band = 0; band < 12; ++band)
        {
            if (effect[band].isVoid())
                continue;
            const double db = effect[band];
            if (band < 3)
                lowest = std::min (lowest, db);
            else
                highest = std::max (highest, db);
        }
        EXPECT_LT (lowest - highest, -0.5);
        EXPECT_GE ((double) layerNamed (name)["largestCutDb"], 1.0);
    }
    for (const auto& v : *layerNamed ("click")["bandEffectDb"].getArray())
    {
        if (! v.isVoid())
        {
            EXPECT_NEAR ((double) v, 0.0, 0.1);
        }
    }
}

TEST_F (RenderTool, WithSnapshotsTheDemoRenderDrawsEachLayersWindowWhileTheGroupIsAtWork)
{
    const auto demo = writeDemo();
    const auto drawnAt = [] (const juce::String& out)
    {
        const auto line = out.fromFirstOccurrenceOf ("Windows drawn at ", false, false).upToFirstOccurrenceOf (" s\n", false, false);
        return line.isEmpty() ? -1.0 : line.getDoubleValue();
    };
    const auto windows = [] (const juce::File& out)
    {
        std::vector<juce::Image> images;
        for (const auto* name : demoLayers)
            images.push_back (juce::ImageFileFormat::loadFrom (out.getChildFile (juce::String (name) + ".editor.png")));
        return images;
    };

    // By default: where the most layers had an analysed role, before the short layers fall silent.
    const auto busy = root.getChildFile ("busy");
    const auto run = render ({ "--stack", demo.getChildFile ("demo.json").getFullPathName(), "--out", busy.getFullPathName(), "--snapshots" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const double stackEnd = readAudio (busy.getChildFile ("click.wav")).getNumSamples() / 48000.0;
    const double busyAt = drawnAt (run.out);
    EXPECT_GT (busyAt, 0.0) << run.out;
    EXPECT_LT (busyAt, stackEnd - 0.5) << run.out;

    const auto busyWindows = windows (busy);
    for (size_t i = 0; i < busyWindows.size(); ++i)
    {
        SCOPED_TRACE (demoLayers[i]);
        const auto& image = busyWindows[i];
        const auto file = busy.getChildFile (juce::String (demoLayers[i]) + ".editor.png");
        EXPECT_TRUE (run.out.contains (file.getFullPathName())) << "the tool does not say where the window is";
        ASSERT_TRUE (image.isValid()) << file.getFullPathName();
        EXPECT_EQ (image.getWidth(), 1200);
        EXPECT_EQ (image.getHeight(), 800);
        // The window's own colours: the orange line under its header, its black background.
        EXPECT_EQ (image.getPixelAt (600, 65).getARGB(), 0xfff8701cu);
        EXPECT_EQ (image.getPixelAt (534, 300).getARGB(), 0xff000000u);
    }

    // At a time asked for: the end of the block that holds it. At the very end the click has long
    // gone silent, so its window is not the one drawn while it played.
    const struct
    {
        double askedAt, drawnAt;
    } moments[] { { 0.2, 19 * 512 / 48000.0 }, { stackEnd - 0.001, std::ceil (stackEnd * 48000.0 / 512) * 512 / 48000.0 } };
    for (const auto& m : moments)
    {
        SCOPED_TRACE (m.askedAt);
        const auto out = root.getChildFile ("at-" + juce::String (m.askedAt));
        const auto at = render ({ "--stack", demo.getChildFile ("demo.json").getFullPathName(), "--out", out.getFullPathName(),
                                  "--snapshot-at", juce::String (m.askedAt, 3) });
        ASSERT_EQ (at.exitCode, 0) << at.err;
        EXPECT_NEAR (drawnAt (at.out), m.drawnAt, 0.006) << at.out;
        ASSERT_TRUE (windows (out)[0].isValid());
        // The samples do not depend on when the windows are drawn.
        EXPECT_TRUE (sameFileBytes (out.getChildFile ("click.wav"), busy.getChildFile ("click.wav")));
    }
    // As a display at 200 % shows them: twice the pixels each way, the same window.
    const auto scaled = root.getChildFile ("scaled");
    const auto at200 = render ({ "--stack", demo.getChildFile ("demo.json").getFullPathName(), "--out", scaled.getFullPathName(),
                                 "--snapshot-scale", "200" });
    ASSERT_EQ (at200.exitCode, 0) << at200.err;
    EXPECT_EQ (drawnAt (at200.out), busyAt);
    const auto scaledWindows = windows (scaled);
    for (size_t i = 0; i < scaledWindows.size(); ++i)
    {
        SCOPED_TRACE (demoLayers[i]);
        ASSERT_TRUE (scaledWindows[i].isValid());
        EXPECT_EQ (scaledWindows[i].getWidth(), 2400);
        EXPECT_EQ (scaledWindows[i].getHeight(), 1600);
        EXPECT_EQ (scaledWindows[i].getPixelAt (1200, 130).getARGB(), 0xfff8701cu) << "the orange line under the header";
    }

    const auto atEnd = windows (root.getChildFile ("at-" + juce::String (moments[1].askedAt)));
    bool clickWindowDiffers = false;
    for (int y = 0; y < 800 && ! clickWindowDiffers; y += 2)
        for (int x = 0; x < 1200 && ! clickWindowDiffers; x += 2)
            clickWindowDiffers = atEnd[0].getPixelAt (x, y) != busyWindows[0].getPixelAt (x, y);
    EXPECT_TRUE (clickWindowDiffers) << "the click's window at the end looks as it did while the click played";
}

TEST_F (RenderTool, SaysItsVersionAsTheBuildGaveIt)
{
    const auto run = runTool ({ "--version" }, root);
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.out, juce::String ("tavrel-render ") + TAVREL_VERSION + tavrel::test::consoleLineEnd);
    EXPECT_EQ (run.err, "");
}

TEST_F (RenderTool, ComplementAtZeroGivesEveryInputBackBitForBitInEveryFormat)
{
    const auto demo = writeDemo();

    // Each demo layer in another container, layout and rate-preserving sample format, so that the
    // render path of each is checked: mono 24-bit WAV as written, stereo float WAV with unequal
    // channels, stereo 16-bit FLAC and mono 24-bit FLAC.
    const auto click = readAudio (demo.getChildFile ("click.wav"));
    const auto body = readAudio (demo.getChildFile ("body.wav"));
    const auto tail = readAudio (demo.getChildFile ("tail.wav"));
    const auto bass = readAudio (demo.getChildFile ("bass.wav"));
    ASSERT_EQ (click.getNumChannels(), 1);

    const auto stereoOf = [] (const juce::AudioBuffer<float>& left, const juce::AudioBuffer<float>& right)
    {
        juce::AudioBuffer<float> s (2, left.getNumSamples());
        s.copyFrom (0, 0, left, 0, 0, left.getNumSamples());
        s.copyFrom (1, 0, right, 0, 0, right.getNumSamples());
        s.applyGain (1, 0, s.getNumSamples(), 0.7f);
        return s;
    };

    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    const auto in = root.getChildFile ("in");
    ASSERT_TRUE (in.createDirectory().wasOk());
    ASSERT_TRUE (demo.getChildFile ("click.wav").copyFileTo (in.getChildFile ("click.wav")));
    ASSERT_NO_FATAL_FAILURE (writeAudio (wav, in.getChildFile ("body.wav"), stereoOf (body, bass), 48000.0, 32));
    ASSERT_NO_FATAL_FAILURE (writeAudio (flac, in.getChildFile ("tail.flac"), stereoOf (tail, click), 48000.0, 16));
    ASSERT_NO_FATAL_FAILURE (writeAudio (flac, in.getChildFile ("bass.flac"), bass, 48000.0, 24));

    const juce::StringArray files { "click.wav", "body.wav", "tail.flac", "bass.flac" };
    const auto renderWith = [&] (const juce::String& complement, const juce::File& out)
    {
        juce::StringArray args { "--out", out.getFullPathName() };
        for (const auto& f : files)
            args.addArray ({ "--layer", in.getChildFile (f).getFullPathName() + ":complement=" + complement + ",preserve=0" });
        return render (args);
    };

    // The same stack at full Complement changes the audio, or the comparison below proves nothing.
    const auto cutting = root.getChildFile ("cutting");
    const auto cutRun = renderWith ("1", cutting);
    ASSERT_EQ (cutRun.exitCode, 0) << cutRun.err;
    int changed = 0;
    for (const auto& f : files)
        changed += sameBits (readAudio (in.getChildFile (f)), readAudio (cutting.getChildFile (juce::File (f).getFileNameWithoutExtension() + ".wav"))) ? 0 : 1;
    EXPECT_GE (changed, 2) << "at full Complement the group changed almost nothing";

    const auto out = root.getChildFile ("transparent");
    const auto run = renderWith ("0", out);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.toStdString());
        const auto input = readAudio (in.getChildFile (f));
        const auto output = readAudio (out.getChildFile (juce::File (f).getFileNameWithoutExtension() + ".wav"));
        EXPECT_TRUE (sameBits (input, output));
    }
}

TEST_F (RenderTool, ASavedStackRendersTheSameAgainWithEverySettingKept)
{
    const auto demo = writeDemo();
    const auto preset = root.getChildFile ("Soft.tavrelpreset");
    ASSERT_TRUE (preset.replaceWithText (softPreset));

    const auto file = [&] (const char* name) { return demo.getChildFile (juce::String (name) + ".wav").getFullPathName(); };
    const auto stackFile = root.getChildFile ("stacks").getChildFile ("kick.json");
    const auto first = root.getChildFile ("first"), again = root.getChildFile ("again");
    const auto run = render ({ "--group", "F", "--block", "256", "--delta", "--out", first.getFullPathName(), "--save-stack",
                               stackFile.getFullPathName(), "--layer", file ("click") + ":name=top,program=Impact Stack",
                               "--layer", file ("body") + ":preset=" + preset.getFullPathName() + ",leader",
                               "--layer", file ("tail") + ":complement=100%,preserve=0,role=Tail,rolelock=on",
                               "--layer", file ("bass") + ":program=Bass Stack,preset=" + preset.getFullPathName() + ",gainmatch=on" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    ASSERT_TRUE (stackFile.existsAsFile());

    const auto saved = juce::JSON::parse (stackFile);
    EXPECT_EQ (saved["group"].toString(), "F");
    EXPECT_EQ ((int) saved["blockSize"], 256);
    ASSERT_EQ (saved["layers"].size(), 4);
    EXPECT_EQ (saved["layers"][0]["name"].toString(), "top");
    EXPECT_EQ (saved["layers"][0]["file"].toString(), "../demo/click.wav") << "paths are kept relative to the stack file";
    EXPECT_TRUE ((bool) saved["layers"][1]["leader"]);
    EXPECT_EQ (saved["layers"][2]["role"].toString(), "Tail");

    const auto report = juce::JSON::parse (first.getChildFile ("report.json"));
    EXPECT_EQ (report["group"].toString(), "F");
    EXPECT_EQ ((int) report["blockSize"], 256);
    EXPECT_TRUE ((bool) report["layers"][1]["leader"]) << "the body did not become Leader";
    EXPECT_EQ ((double) report["layers"][1]["largestCutDb"], 0.0) << "the Leader was cut";

    const auto rerun = render ({ "--stack", stackFile.getFullPathName(), "--delta", "--out", again.getFullPathName() });
    ASSERT_EQ (rerun.exitCode, 0) << rerun.err;
    for (const auto* name : { "top", "body", "tail", "bass" })
    {
        for (const auto* suffix : { ".wav", ".delta.wav" })
        {
            const auto a = first.getChildFile (juce::String (name) + suffix), b = again.getChildFile (juce::String (name) + suffix);
            juce::MemoryBlock bytesA, bytesB;
            ASSERT_TRUE (a.loadFileAsData (bytesA) && b.loadFileAsData (bytesB)) << name << suffix;
            EXPECT_TRUE (bytesA == bytesB) << name << suffix << " differs when the saved stack is rendered again";
        }
    }

    // The delta file is what the layer lost: input minus output, to the bit.
    const auto input = readAudio (demo.getChildFile ("tail.wav"));
    const auto output = readAudio (first.getChildFile ("tail.wav"));
    const auto delta = readAudio (first.getChildFile ("tail.delta.wav"));
    ASSERT_EQ (delta.getNumSamples(), output.getNumSamples());
    float largest = 0.0f;
    for (int i = 0; i < delta.getNumSamples(); ++i)
    {
        const float expected = (i < input.getNumSamples() ? input.getSample (0, i) : 0.0f) - output.getSample (0, i);
        ASSERT_EQ (delta.getSample (0, i), expected) << "sample " << i;
        largest = std::max (largest, std::abs (expected));
    }
    EXPECT_GT (largest, 0.0f) << "the tail lost nothing at full Complement";
}

TEST_F (RenderTool, ProgramsPresetsAndSettingsRenderExactlyAsTheirValuesGivenDirectly)
{
    const auto demo = writeDemo();
    const auto preset = root.getChildFile ("Soft.tavrelpreset");
    ASSERT_TRUE (preset.replaceWithText (softPreset));
    const auto soft = "preset=" + preset.getFullPathName();

    // One case per demo layer: the settings given one way, and the values they stand for given
    // directly. The layers of a group depend on each other, so the two renders match only if
    // every case does. The program goes first, then the preset, then the layer's own settings.
    struct Case
    {
        const char* layer;
        juce::String given, direct;
    };
    const Case cases[] {
        { "click", "program=Kick Stack", "complement=0.45,preserve=0.5" },
        { "body", soft, "complement=0.8,preserve=0.1,gainmatch=off" },
        { "tail", "program=Impact Stack," + soft, "complement=0.8,preserve=0.1,gainmatch=off,role=Auto,rolelock=off,delta=off,bypass=off" },
        { "bass", soft + ",preserve=0.6,gainmatch=on", "complement=0.8,preserve=0.6" },
    };

    const auto renderAll = [&] (bool direct, const juce::File& out)
    {
        juce::StringArray args { "--out", out.getFullPathName() };
        for (const auto& c : cases)
            args.addArray ({ "--layer", demo.getChildFile (juce::String (c.layer) + ".wav").getFullPathName() + ":"
                                            + (direct ? c.direct : c.given) });
        return render (args);
    };

    const auto given = root.getChildFile ("given"), direct = root.getChildFile ("direct");
    const auto first = renderAll (false, given);
    ASSERT_EQ (first.exitCode, 0) << first.err;
    const auto second = renderAll (true, direct);
    ASSERT_EQ (second.exitCode, 0) << second.err;

    int changed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layer);
        const auto name = juce::String (c.layer) + ".wav";
        const auto a = readAudio (given.getChildFile (name)), b = readAudio (direct.getChildFile (name));
        EXPECT_TRUE (sameBits (a, b));
        changed += sameBits (readAudio (demo.getChildFile (name)), a) ? 0 : 1;
    }
    // Settings that reached nothing would leave every layer at the plug-in's default, which is
    // transparent, and the two renders would match trivially.
    EXPECT_GE (changed, 3);
}

TEST_F (RenderTool, RefusesEveryBadInputWithOneLineAndWritesNothing)
{
    const auto demo = writeDemo();
    const auto file = [&] (const char* name) { return demo.getChildFile (name).getFullPathName(); };

    // Material for the refusals.
    juce::WavAudioFormat wav;
    juce::AudioBuffer<float> threeChannels (3, 4800);
    threeChannels.clear();
    ASSERT_NO_FATAL_FAILURE (writeAudio (wav, root.getChildFile ("surround.wav"), threeChannels, 48000.0, 24));
    juce::AudioBuffer<float> other (1, 4410);
    other.clear();
    ASSERT_NO_FATAL_FAILURE (writeAudio (wav, root.getChildFile ("cd.wav"), other, 44100.0, 16));
    ASSERT_TRUE (root.getChildFile ("notes.wav").replaceWithText ("not audio at all"));
    ASSERT_TRUE (root.getChildFile ("broken.json").replaceWithText ("{ \"layers\": [ { \"file\": \"click.wav\" } "));
    ASSERT_TRUE (demo.getChildFile ("typo.json").replaceWithText ("{ \"layers\": [ { \"file\": \"click.wav\", \"complemnt\": 1 } ] }"));
    ASSERT_TRUE (demo.getChildFile ("gone.json").replaceWithText ("{ \"layers\": [ { \"file\": \"click.wav\" }, { \"file\": \"gone.wav\" } ] }"));
    ASSERT_TRUE (root.getChildFile ("short.tavrelpreset").replaceWithText (
        "<Tavrel stateVersion=\"1\"><PARAM id=\"complement\" value=\"0.5\"/></Tavrel>"));
    ASSERT_TRUE (root.getChildFile ("inf.tavrelpreset").replaceWithText (
        "<Tavrel stateVersion=\"1\"><PARAM id=\"complement\" value=\"1e999\"/><PARAM id=\"preserve\" value=\"0\"/>"
        "<PARAM id=\"roleTarget\" value=\"0\"/><PARAM id=\"gainMatch\" value=\"1\"/><PARAM id=\"deltaListen\" value=\"0\"/>"
        "<PARAM id=\"roleLock\" value=\"0\"/><PARAM id=\"bypass\" value=\"0\"/></Tavrel>"));
    const auto missing = root.getChildFile ("missing.wav").getFullPathName();
    juce::MemoryBlock clickBefore;
    ASSERT_TRUE (demo.getChildFile ("click.wav").loadFileAsData (clickBefore));

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        int exitCode;
        juce::String mentions; // a part of the error line that says what is wrong
    };
    const Case cases[] {
        { "missing first layer", { "--layer", missing, "--layer", file ("body.wav") }, 3, missing },
        { "missing last layer", { "--layer", file ("click.wav"), "--layer", file ("body.wav"), "--layer", missing }, 3, missing },
        { "missing layer of a stack file", { "--stack", file ("gone.json") }, 3, "gone.wav" },
        { "mismatched sample rates", { "--layer", file ("click.wav"), "--layer", root.getChildFile ("cd.wav").getFullPathName() }, 3,
          "click.wav is 48000 Hz but cd.wav is 44100 Hz: tavrel-render does not resample" },
        { "three channels", { "--layer", root.getChildFile ("surround.wav").getFullPathName() }, 3, "3 channels" },
        { "no audio file", { "--layer", root.getChildFile ("notes.wav").getFullPathName() }, 3, "not a WAV or FLAC file" },
        { "stack file not JSON", { "--stack", root.getChildFile ("broken.json").getFullPathName() }, 2, "not valid JSON" },
        { "unknown key in a stack file", { "--stack", file ("typo.json") }, 2, "complemnt" },
        { "bad setting value", { "--layer", file ("click.wav") + ":complement=1.5" }, 2, "complement" },
        { "unknown setting", { "--layer", file ("click.wav") + ":colour=red" }, 2, "colour" },
        { "bad role", { "--layer", file ("click.wav") + ":role=Snap" }, 2, "Auto, Attack, Body or Tail" },
        { "unknown program", { "--layer", file ("click.wav") + ":program=Snare Stak" }, 2, "Snare Stak" },
        { "preset lacking values", { "--layer", file ("click.wav") + ":preset=" + root.getChildFile ("short.tavrelpreset").getFullPathName() }, 2, "preserve" },
        { "preset with an infinite value", { "--layer", file ("click.wav") + ":preset=" + root.getChildFile ("inf.tavrelpreset").getFullPathName() }, 2, "complement" },
        { "two Leaders", { "--layer", file ("click.wav") + ":leader", "--layer", file ("body.wav") + ":leader" }, 2, "Leader" },
        { "bad group", { "--group", "J", "--layer", file ("click.wav") }, 2, "group" },
        { "windows asked for after the end", { "--layer", file ("click.wav"), "--snapshot-at", "999" }, 2, "past the end of the stack" },
        { "output over an input", { "--layer", file ("click.wav"), "--out", demo.getFullPathName() }, 2, "would replace" },
        { "plug-in that does not load", { "--layer", file ("click.wav"), "--plugin", root.getFullPathName() }, 4, "could not load" },
        // Its first folder can be made, the one inside it cannot (a name beyond the system's limit).
        { "output folder that cannot be made", { "--layer", file ("click.wav"), "--out",
          root.getChildFile ("out").getChildFile (juce::String::repeatedString ("n", 300)).getFullPathName() }, 1,
          "cannot create the output folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = root.getChildFile ("out");
        const auto stack = root.getChildFile ("saved").getChildFile ("stack.json");
        auto arguments = c.arguments;
        arguments.addArray ({ "--save-stack", stack.getFullPathName() });
        if (! arguments.contains ("--out"))
            arguments.addArray ({ "--out", out.getFullPathName() });
        // The built bundle, unless the case is about the plug-in itself.
        if (! arguments.contains ("--plugin"))
            arguments.addArray ({ "--plugin", bundle.getFullPathName() });
        const auto run = runTool (arguments, root);

        EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
        const auto lines = run.errLines();
        ASSERT_EQ (lines.size(), 1) << "stderr:\n" << run.err;
        EXPECT_TRUE (lines[0].startsWith ("tavrel-render: ")) << lines[0];
        EXPECT_TRUE (lines[0].contains (c.mentions)) << lines[0];
        EXPECT_EQ (run.out, "");
        EXPECT_FALSE (out.exists()) << "the output folder appeared";
        EXPECT_FALSE (stack.getParentDirectory().exists()) << "the stack was saved";
    }

    // The stack the output-over-input case named is as the demo wrote it.
    juce::StringArray demoFiles { "bass.wav", "body.wav", "click.wav", "demo.json", "gone.json", "tail.wav", "typo.json" };
    EXPECT_EQ (namesIn (demo).joinIntoString (" "), demoFiles.joinIntoString (" "));
    juce::MemoryBlock clickAfter;
    ASSERT_TRUE (demo.getChildFile ("click.wav").loadFileAsData (clickAfter));
    EXPECT_TRUE (clickAfter == clickBefore) << "an input was overwritten";
}

#if ! JUCE_WINDOWS
// Interrupts and terminals as Linux has them: a signal, a pseudo-terminal.
TEST_F (RenderTool, AnInterruptedRenderStopsWithOneLineAndWritesNothing)
{
    // A minute of two layers: far longer to render than the moment before the interrupt.
    juce::WavAudioFormat wav;
    juce::AudioBuffer<float> minute (1, 60 * 48000);
    for (int i = 0; i < minute.getNumSamples(); ++i)
        minute.setSample (0, i, 0.3f * (float) std::sin (0.01 * i) + 0.1f * (float) std::sin (0.3 * i));
    const auto a = root.getChildFile ("a.wav"), b = root.getChildFile ("b.wav");
    ASSERT_NO_FATAL_FAILURE (writeAudio (wav, a, minute, 48000.0, 24));
    ASSERT_NO_FATAL_FAILURE (writeAudio (wav, b, minute, 48000.0, 24));

    const auto out = root.getChildFile ("out");
    const auto started = startTool ({ "--layer", a.getFullPathName() + ":complement=1", "--layer", b.getFullPathName(), "--out",
                                      out.getFullPathName(), "--plugin", bundle.getFullPathName() },
                                    root);
    ASSERT_TRUE (started.started());
    // An interrupt that comes before the tool catches it would kill the tool outright; wait
    // until it does (a loaded machine can take longer than any fixed wait), then a moment more,
    // so the interrupt most likely lands in the render itself. Wherever it lands after that,
    // the answer must be the same.
    ASSERT_TRUE (waitUntilCatching (started.pid, SIGINT)) << "the tool never caught interrupts";
    juce::Thread::sleep (100);
    ::kill (started.pid, SIGINT);
    const auto run = finishTool (started);

    EXPECT_EQ (run.exitCode, 130);
    const auto lines = run.errLines();
    ASSERT_EQ (lines.size(), 1) << run.err;
    EXPECT_EQ (lines[0], "tavrel-render: interrupted; nothing was written");
    EXPECT_FALSE (out.exists()) << "the output folder appeared";
}

TEST_F (RenderTool, ShowsAProgressBarOnATerminalOnly)
{
    const auto demo = writeDemo();
    const auto out = root.getChildFile ("out");

    // The tool's stderr (and stdout) on a pseudo-terminal, read to its end. Everything the child
    // needs is made before the fork.
    const auto tool = renderTool.getFullPathName().toStdString(), stackFile = demo.getChildFile ("demo.json").getFullPathName().toStdString(),
               outFolder = out.getFullPathName().toStdString(), plugin = bundle.getFullPathName().toStdString();
    const char* const argv[] { tool.c_str(), "--stack", stackFile.c_str(), "--out", outFolder.c_str(), "--plugin", plugin.c_str(), nullptr };

    int master = -1;
    const pid_t pid = forkpty (&master, nullptr, nullptr, nullptr);
    ASSERT_GE (pid, 0) << std::strerror (errno);
    if (pid == 0)
    {
        ::execv (argv[0], const_cast<char* const*> (argv));
        ::_exit (127);
    }

    std::string screen;
    char chunk[4096];
    for (;;)
    {
        const auto n = ::read (master, chunk, sizeof (chunk));
        if (n > 0)
            screen.append (chunk, (size_t) n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the child has closed the terminal
    }
    ::close (master);
    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << screen;

    EXPECT_NE (screen.find ("rendering ["), std::string::npos) << screen;
    EXPECT_NE (screen.find ("100 %"), std::string::npos) << "the bar never reached the end";
    // One line: redrawn with carriage returns, never a line feed, and cleared at the end.
    const auto first = screen.find ("rendering [");
    const auto cleared = screen.rfind ("\r\033[K");
    ASSERT_NE (cleared, std::string::npos);
    EXPECT_EQ (screen.substr (first, cleared - first).find ('\n'), std::string::npos);
}
#endif
