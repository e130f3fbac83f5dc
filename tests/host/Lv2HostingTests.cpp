// The built Tavrel.lv2, loaded through the framework's LV2 hosting as an LV2 host loads it, next
// to the built Tavrel.vst3: the same identity, parameters and programs; processing at common
// rates; a state round trip; its window; two LV2 instances in one group cutting each other in their audio,
// and giving their input back bit for bit at Complement 0; the same state block read by both
// formats; and the two formats' group registries kept apart in one host process.
//
// The process runs with a home folder of its own (host/Lv2IsolatedHome.h), so an installed
// Tavrel.lv2 cannot stand in for the bundle under test, and every load checks that the module
// serving the plug-in is the built binary.

#include "group/GroupSnapshot.h"
#include "hosting/GroupSnapshotReader.h"
#include "hosting/HostedState.h"
#include "hosting/LoadedModules.h"
#include "hosting/PluginLoader.h"
#include "helpers/AudioPathAttribution.h"
#include "helpers/HostWindows.h"
#include "helpers/HostedPlugin.h"
#include "helpers/MessageLoop.h"
#include "helpers/HostedEditorClosing.h"
#include "helpers/Recordings.h"
#include "helpers/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
const juce::File lv2Binary (TAVREL_LV2_BINARY);
const juce::File lv2Bundle = lv2Binary.getParentDirectory();
const juce::File vst3Binary (TAVREL_VST3_BINARY);
const juce::File vst3Bundle = tavrel::hosting::bundleOfBinary (vst3Binary);
const juce::String lv2Uri (TAVREL_LV2_URI);

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double rate, int blockSize, juce::PluginDescription* description = nullptr)
{
    juce::String error;
    auto plugin = tavrel::hosting::loadLv2 (lv2Bundle, lv2Uri, rate, blockSize, error, description);
    EXPECT_NE (plugin, nullptr) << error;
    EXPECT_TRUE (tavrel::hosting::isLoadedModule (lv2Binary)) << "the built " << lv2Binary.getFullPathName() << " is not loaded";
    return plugin;
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate, int blockSize)
{
    juce::String error;
    auto plugin = tavrel::hosting::loadVst3 (vst3Bundle, rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    EXPECT_TRUE (tavrel::hosting::isLoadedModule (vst3Binary)) << "the built " << vst3Binary.getFullPathName() << " is not loaded";
    return plugin;
}

juce::Array<juce::AudioProcessorParameter*> ownParametersOf (juce::AudioPluginInstance& p);

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : ownParametersOf (p))
        if (param->getName (64) == name)
            return param;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

/** The plug-in's own parameters, without those a host's side of the format adds: the VST3
    host's program parameter (the framework's VST3 client publishes the programs as one) and the
    LV2 host's switch on the plug-in's "enabled" port (an inverted Bypass of the host's own, which
    bypasses through processBlockBypassed; the plug-in's Bypass is a parameter of its own). */
juce::Array<juce::AudioProcessorParameter*> ownParametersOf (juce::AudioPluginInstance& p)
{
    const bool lv2 = p.getPluginDescription().pluginFormatName == "LV2";
    juce::Array<juce::AudioProcessorParameter*> own;
    for (auto* param : p.getParameters())
        if (! (lv2 && param == p.getBypassParameter()) && ! (! lv2 && param->getName (64) == "Program"))
            own.add (param);
    return own;
}

/** Normalised values by name: what a host stores and automates. */
std::map<juce::String, float> valuesOf (juce::AudioPluginInstance& p)
{
    std::map<juce::String, float> values;
    for (auto* param : ownParametersOf (p))
        values[param->getName (64)] = param->getValue();
    return values;
}

void processSilence (juce::AudioPluginInstance& p, int blocks = 2)
{
    tavrel::test::processSilence (p, blocks);
}

/** Every setting a project keeps, away from its default: set as a host sets parameters. The
    hosted instance learns of them at its next block. */
void configure (juce::AudioPluginInstance& p)
{
    const std::pair<const char*, float> settings[] {
        { "Complement", 0.5f }, { "Preserve", 0.3f }, { "Group", 3.0f / 7.0f }, { "Manual Role", 1.0f },
        { "Gain Match", 0.0f }, { "Role Lock", 1.0f }, { "Delta Listen", 1.0f }, { "Bypass", 1.0f },
    };
    for (const auto& [name, value] : settings)
        if (auto* param = parameterNamed (p, name))
            param->setValueNotifyingHost (value);
    processSilence (p);
}

void expectSameValues (const std::map<juce::String, float>& actual, const std::map<juce::String, float>& expected)
{
    for (const auto& [name, value] : expected)
    {
        const auto it = actual.find (name);
        ASSERT_NE (it, actual.end()) << name;
        EXPECT_NEAR (it->second, value, 1.0e-5f) << name;
    }
}

//==============================================================================
// The framework's LV2 host keeps an instance's state as a Turtle document; the plug-in's own
// block is in it, as JUCE's base64 text, under the plug-in's StateString property.

juce::Range<int> stateStringIn (const juce::String& turtle)
{
    const auto key = turtle.indexOf (lv2Uri + ":StateString>");
    const auto open = key < 0 ? -1 : turtle.indexOfChar (key, '"');
    const auto close = open < 0 ? -1 : turtle.indexOfChar (open + 1, '"');
    return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
}

juce::MemoryBlock pluginBlockOfLv2 (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock state, block;
    p.getStateInformation (state);
    const auto turtle = state.toString();
    const auto range = stateStringIn (turtle);
    EXPECT_FALSE (range.isEmpty()) << turtle;
    EXPECT_TRUE (block.fromBase64Encoding (turtle.substring (range.getStart(), range.getEnd())));
    return block;
}

void setPluginBlockOfLv2 (juce::AudioPluginInstance& p, const juce::MemoryBlock& block)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    auto turtle = state.toString();
    const auto range = stateStringIn (turtle);
    ASSERT_FALSE (range.isEmpty()) << turtle;
    turtle = turtle.replaceSection (range.getStart(), range.getLength(), block.toBase64Encoding());
    p.setStateInformation (turtle.toRawUTF8(), (int) turtle.getNumBytesAsUTF8());
    processSilence (p);
}

juce::MemoryBlock pluginBlockOfVst3 (juce::AudioPluginInstance& p)
{
    tavrel::hosting::HostedState hosted;
    juce::String error;
    EXPECT_TRUE (hosted.read (p, error)) << error;
    return juce::MemoryBlock (hosted.component.getData(), hosted.blockEnd);
}

void setPluginBlockOfVst3 (juce::AudioPluginInstance& p, const juce::MemoryBlock& block)
{
    tavrel::hosting::HostedState hosted;
    juce::String error;
    ASSERT_TRUE (hosted.read (p, error)) << error;
    hosted.plugin = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (hosted.plugin, nullptr) << "the block is not the plug-in's own state";
    hosted.write (p);
    processSilence (p);
}
} // namespace

//==============================================================================
TEST (Lv2Hosting, ShowsTheIdentityParametersAndProgramsOfTheVst3)
{
    juce::PluginDescription description;
    auto lv2 = loadLv2 (48000.0, 512, &description);
    auto vst3 = loadVst3 (48000.0, 512);
    ASSERT_TRUE (lv2 != nullptr && vst3 != nullptr);

    EXPECT_EQ (description.name, "Tavrel");
    EXPECT_EQ (description.manufacturerName, "QUILLMEREFX");
    EXPECT_EQ (description.fileOrIdentifier, lv2Uri);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (lv2->getTotalNumInputChannels(), 2);
    EXPECT_EQ (lv2->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (lv2->getLatencySamples(), 0);

    // The same parameters, with the same defaults, steps and step names. Group and Manual Role
    // check the bundle's description of its steps: a host offers them by name and sends the
    // value the description gives for the name.
    ASSERT_EQ (ownParametersOf (*lv2).size(), ownParametersOf (*vst3).size());
    for (auto* expected : ownParametersOf (*vst3))
    {
        const auto name = expected->getName (64);
        SCOPED_TRACE (name);
        auto* actual = parameterNamed (*lv2, name);
        ASSERT_NE (actual, nullptr);
        EXPECT_NEAR (actual->getDefaultValue(), expected->getDefaultValue(), 1.0e-6f);
        EXPECT_EQ (actual->isDiscrete(), expected->isDiscrete());
        if (! expected->isDiscrete())
            continue;
        const int steps = expected->getNumSteps();
        EXPECT_EQ (actual->getNumSteps(), steps);
        for (int step = 0; step < steps; ++step)
        {
            const auto value = (float) step / (float) (steps - 1);
            const auto text = expected->getText (value, 64);
            EXPECT_EQ (actual->getText (value, 64), text);
            EXPECT_NEAR (actual->getValueForText (text), value, 1.0e-6f) << text;
        }
    }

    // The same eight programs (an LV2 host lists presets in an order of its own), and choosing
    // one sets what it sets in the VST3 bundle.
    juce::StringArray lv2Programs, vst3Programs;
    for (int i = 0; i < lv2->getNumPrograms(); ++i)
        lv2Programs.add (lv2->getProgramName (i));
    for (int i = 0; i < vst3->getNumPrograms(); ++i)
        vst3Programs.add (vst3->getProgramName (i));
    lv2Programs.sort (false);
    vst3Programs.sort (false);
    EXPECT_EQ (lv2Programs, vst3Programs);

    lv2->prepareToPlay (48000.0, 512);
    vst3->prepareToPlay (48000.0, 512);
    int lv2BassStack = -1;
    for (int i = 0; i < lv2->getNumPrograms(); ++i)
        if (lv2->getProgramName (i) == "Bass Stack")
            lv2BassStack = i;
    ASSERT_GE (lv2BassStack, 0);
    ASSERT_EQ (vst3->getProgramName (3), "Bass Stack");
    lv2->setCurrentProgram (lv2BassStack);
    vst3->setCurrentProgram (3);
    processSilence (*lv2, 4);
    processSilence (*vst3, 4);
    // The VST3 host learns a program's values through the saved state, as on reopening.
    juce::MemoryBlock saved;
    vst3->getStateInformation (saved);
    auto reopened = loadVst3 (48000.0, 512);
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (parameterNamed (*reopened, "Complement")->getCurrentValueAsText(), "40 %");
    expectSameValues (valuesOf (*lv2), valuesOf (*reopened));
}

TEST (Lv2Hosting, ProcessesMonoAndStereoMaterialAtCommonRatesTransparentlyByDefault)
{
    // An LV2 plug-in has fixed ports: Tavrel.lv2 has a stereo pair in and out, and an LV2 host
    // feeds a mono track into both inputs. Both come back bit for bit at the default settings.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        constexpr int blockSize = 256;
        auto plugin = loadLv2 (rate, blockSize);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, blockSize);

        for (const bool mono : { true, false })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + (mono ? "mono" : "stereo") + " material");
            juce::Random random (42);
            juce::MidiBuffer midi;
            for (int block = 0; block < 40; ++block)
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                for (int i = 0; i < blockSize; ++i)
                {
                    buffer.setSample (0, i, random.nextFloat() - 0.5f);
                    buffer.setSample (1, i, mono ? buffer.getSample (0, i) : random.nextFloat() - 0.5f);
                }
                const auto input = buffer;
                plugin->processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "block " << block << ", channel " << c;
            }
        }
        plugin->releaseResources();
    }
}

TEST (Lv2Hosting, RoundTripsItsStateWithThePluginsOwnBlock)
{
    auto plugin = loadLv2 (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    configure (*plugin);
    const auto configured = valuesOf (*plugin);
    EXPECT_EQ (parameterNamed (*plugin, "Group")->getCurrentValueAsText(), "Group D");
    EXPECT_EQ (parameterNamed (*plugin, "Manual Role")->getCurrentValueAsText(), "Tail");

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    // The plug-in's own block inside, exactly as the VST3 bundle writes it.
    const auto block = pluginBlockOfLv2 (*plugin);
    EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()), nullptr);

    for (auto* param : plugin->getParameters())
        param->setValueNotifyingHost (param->getDefaultValue());
    processSilence (*plugin);
    EXPECT_NEAR (parameterNamed (*plugin, "Complement")->getValue(), 0.0f, 1.0e-6f);

    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    processSilence (*plugin);
    expectSameValues (valuesOf (*plugin), configured);

    // A fresh instance takes the same state, as when the session is reopened.
    auto reopened = loadLv2 (48000.0, 512);
    ASSERT_NE (reopened, nullptr);
    reopened->prepareToPlay (48000.0, 512);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    processSilence (*reopened);
    expectSameValues (valuesOf (*reopened), configured);
}

/** One block of noise through the plug-in; returns whether the output is the input exactly. */
bool passesNoiseUnchanged (juce::AudioPluginInstance& p, juce::Random& random, int blockSize = 512)
{
    juce::AudioBuffer<float> block (2, blockSize), input (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, 0.5f * random.nextFloat() - 0.25f);
    block.makeCopyOf (input);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (block.getReadPointer (c), input.getReadPointer (c), sizeof (float) * (size_t) blockSize) != 0)
            return false;
    return true;
}

TEST (Lv2Hosting, BypassWorksFromThePluginsOwnSwitchAndFromTheHostsEnabledPort)
{
    // Alone in its group nothing is cut, so Delta Listen plays silence and only a bypass gives
    // the input back.
    auto plugin = loadLv2 (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto* bypass = parameterNamed (*plugin, "Bypass");
    auto* hostBypass = plugin->getBypassParameter(); // the LV2 host's switch on the "enabled" port
    ASSERT_NE (bypass, nullptr);
    ASSERT_NE (hostBypass, nullptr);
    ASSERT_NE (hostBypass, bypass);
    parameterNamed (*plugin, "Delta Listen")->setValueNotifyingHost (1.0f);
    juce::Random random (17);
    const auto settle = [&]
    {
        for (int b = 0; b < 8; ++b) // 85 ms: every 20 ms ramp has ended
            passesNoiseUnchanged (*plugin, random);
        return passesNoiseUnchanged (*plugin, random);
    };
    EXPECT_FALSE (settle()) << "Delta Listen plays what is removed, not the input";

    // The plug-in's own Bypass, as its window, a preset or the host's automation of it sets it.
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (settle()) << "the plug-in's Bypass did not bypass";
    EXPECT_EQ (bypass->getValue(), 1.0f) << "the plug-in's Bypass did not stay on";
    bypass->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (settle());

    // The host's own bypass, through the port LV2 designates for it.
    hostBypass->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (settle()) << "the host's bypass did not bypass";
    hostBypass->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (settle()) << "the host's bypass did not end";
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

TEST (Lv2Hosting, TheSameStateBlockRestoresTheSameSettingsInBothFormats)
{
    auto vst3 = loadVst3 (48000.0, 512);
    auto lv2 = loadLv2 (48000.0, 512);
    ASSERT_TRUE (vst3 != nullptr && lv2 != nullptr);
    vst3->prepareToPlay (48000.0, 512);
    lv2->prepareToPlay (48000.0, 512);

    // VST3 to LV2.
    configure (*vst3);
    const auto vst3Values = valuesOf (*vst3);
    setPluginBlockOfLv2 (*lv2, pluginBlockOfVst3 (*vst3));
    expectSameValues (valuesOf (*lv2), vst3Values);

    // LV2 to VST3, with other settings.
    auto freshLv2 = loadLv2 (48000.0, 512);
    auto freshVst3 = loadVst3 (48000.0, 512);
    ASSERT_TRUE (freshLv2 != nullptr && freshVst3 != nullptr);
    freshLv2->prepareToPlay (48000.0, 512);
    freshVst3->prepareToPlay (48000.0, 512);
    parameterNamed (*freshLv2, "Complement")->setValueNotifyingHost (0.8f);
    parameterNamed (*freshLv2, "Group")->setValueNotifyingHost (6.0f / 7.0f);
    parameterNamed (*freshLv2, "Delta Listen")->setValueNotifyingHost (1.0f);
    processSilence (*freshLv2);
    const auto lv2Values = valuesOf (*freshLv2);
    EXPECT_EQ (parameterNamed (*freshLv2, "Group")->getCurrentValueAsText(), "Group G");
    setPluginBlockOfVst3 (*freshVst3, pluginBlockOfLv2 (*freshLv2));
    expectSameValues (valuesOf (*freshVst3), lv2Values);
}

TEST (Lv2Hosting, OpensTheSameWindowAtItsDefaultSizeAndCloses)
{
    if (! tavrel::test::prepareDisplayForWindows())
        GTEST_SKIP() << "no display to show the window on";

    auto plugin = loadLv2 (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (48000.0, 512);
    processSilence (*plugin);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "the LV2 bundle offers no window";
        {
            tavrel::test::HostWindow window { "Tavrel LV2 host test" };
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            tavrel::test::pump (400);
            tavrel::test::pumpUntilSized (*editor, 1200, 800);
            EXPECT_EQ (editor->getWidth(), 1200);
            EXPECT_EQ (editor->getHeight(), 800);

            // The audio goes on while the window is open.
            processSilence (*plugin);
            tavrel::test::closeHostedEditor (*plugin, editor);
        }
        tavrel::test::pump (100);
    }
}

//==============================================================================
namespace
{
/** A kick (bd_haus, every half second) and a held bass note (bass_trance_c): both strong in the
    lowest bands, where a group cuts. Two seconds of each, at the recordings' rate. */
struct KickAndBass
{
    double rate = 0.0;
    juce::AudioBuffer<float> kick, bass;

    bool load()
    {
        const auto haus = tavrel::test::loadRecording ("bd_haus");
        const auto trance = tavrel::test::loadRecording ("bass_trance_c");
        if (! haus || ! trance || haus->sampleRate != trance->sampleRate)
            return false;
        rate = haus->sampleRate;
        const int length = (int) std::lround (2.0 * rate), period = (int) std::lround (0.5 * rate);
        kick.setSize (2, length);
        bass.setSize (2, length);
        kick.clear();
        bass.clear();
        for (int c = 0; c < 2; ++c)
        {
            for (int start = 0; start < length; start += period)
                kick.copyFrom (c, start, haus->audio, std::min (c, haus->audio.getNumChannels() - 1), 0,
                               std::min ({ haus->audio.getNumSamples(), period, length - start }));
            bass.copyFrom (c, 0, trance->audio, std::min (c, trance->audio.getNumChannels() - 1), 0,
                           std::min (trance->audio.getNumSamples(), length));
        }
        return true;
    }
};

/** Energy below about 150 Hz (two one-pole low-passes). */
double lowEnergy (const juce::AudioBuffer<float>& audio, int from, double rate)
{
    const double a = std::exp (-2.0 * juce::MathConstants<double>::pi * 150.0 / rate);
    double energy = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        double y1 = 0.0, y2 = 0.0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            y1 = (1.0 - a) * audio.getSample (c, i) + a * y1;
            y2 = (1.0 - a) * y1 + a * y2;
            if (i >= from)
                energy += y2 * y2;
        }
    }
    return energy;
}

/** Plays the two layers through two LV2 instances in Group C at the given Complement, block by
    block in lock step as a host does, `passes` times over; returns the last pass's outputs. */
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> playTogether (const KickAndBass& layers, float complement, int passes,
                                                                            bool bassSounds = true)
{
    constexpr int blockSize = 512;
    auto kick = loadLv2 (layers.rate, blockSize);
    auto bass = loadLv2 (layers.rate, blockSize);
    if (kick == nullptr || bass == nullptr)
        return {};
    for (auto* p : { kick.get(), bass.get() })
    {
        p->prepareToPlay (layers.rate, blockSize);
        parameterNamed (*p, "Group")->setValueNotifyingHost (2.0f / 7.0f);
        parameterNamed (*p, "Complement")->setValueNotifyingHost (complement);
        // Nothing preserved and no level compensation: the cuts show as they are.
        parameterNamed (*p, "Preserve")->setValueNotifyingHost (0.0f);
        parameterNamed (*p, "Gain Match")->setValueNotifyingHost (0.0f);
    }

    juce::AudioBuffer<float> kickOut (layers.kick), bassOut (layers.bass);
    juce::MidiBuffer midi;
    for (int pass = 0; pass < passes; ++pass)
    {
        kickOut.makeCopyOf (layers.kick);
        bassOut.makeCopyOf (layers.bass);
        if (! bassSounds)
            bassOut.clear();
        for (int start = 0; start < kickOut.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, kickOut.getNumSamples() - start);
            juce::AudioBuffer<float> kickBlock (kickOut.getArrayOfWritePointers(), 2, start, n);
            juce::AudioBuffer<float> bassBlock (bassOut.getArrayOfWritePointers(), 2, start, n);
            kick->processBlock (kickBlock, midi);
            bass->processBlock (bassBlock, midi);
        }
    }
    return { kickOut, bassOut };
}
} // namespace

TEST (Lv2Group, TwoInstancesCutEachOtherInTheSharedLowEndAndGiveTheirInputBackAtComplementZero)
{
    KickAndBass layers;
    ASSERT_TRUE (layers.load());

    // Four passes (eight seconds): the analysis has settled long before the last.
    const auto [kickCut, bassCut] = playTogether (layers, 1.0f, 4);
    ASSERT_EQ (kickCut.getNumSamples(), layers.kick.getNumSamples());
    const auto lossDb = [&] (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out)
    { return 10.0 * std::log10 (lowEnergy (in, 0, layers.rate) / lowEnergy (out, 0, layers.rate)); };
    const double kickLoss = lossDb (layers.kick, kickCut), bassLoss = lossDb (layers.bass, bassCut);
    std::printf ("[  lv2     ] low-end loss at full Complement: kick %.2f dB, bass %.2f dB\n", kickLoss, bassLoss);
    EXPECT_GT (std::max (kickLoss, bassLoss), 1.0) << "the group did not cut where kick and bass compete";
    EXPECT_LT (std::min (kickLoss, bassLoss), 9.5) << "deeper than the cut budget allows";

    // With the bass silent, nothing competes with the kick and nothing is cut: the cuts above
    // came from the other instance.
    const auto kickAlone = playTogether (layers, 1.0f, 4, false).first;
    const double aloneLoss = lossDb (layers.kick, kickAlone);
    std::printf ("[  lv2     ] the kick's low-end loss with the bass silent: %.2f dB\n", aloneLoss);
    EXPECT_LT (std::abs (aloneLoss), 0.2);

    const auto [kickKept, bassKept] = playTogether (layers, 0.0f, 2);
    for (const auto& [in, out] : { std::pair (&layers.kick, &kickKept), std::pair (&layers.bass, &bassKept) })
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < in->getNumSamples(); ++i)
                ASSERT_EQ (out->getSample (c, i), in->getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST (Lv2Group, AnLv2AndAVst3InstanceInOneHostKeepSeparateRegistries)
{
    auto vst3 = loadVst3 (48000.0, 512);
    auto lv2 = loadLv2 (48000.0, 512);
    ASSERT_TRUE (vst3 != nullptr && lv2 != nullptr);
    for (auto* p : { vst3.get(), lv2.get() })
    {
        p->prepareToPlay (48000.0, 512);
        parameterNamed (*p, "Group")->setValueNotifyingHost (5.0f / 7.0f); // Group F
        processSilence (*p);
    }

    juce::String error;
    auto vst3Reader = tavrel::hosting::GroupSnapshotReader::open (vst3Binary, error);
    ASSERT_NE (vst3Reader, nullptr) << error;
    auto lv2Reader = tavrel::hosting::GroupSnapshotReader::open (lv2Binary, error);
    ASSERT_NE (lv2Reader, nullptr) << error;

    auto snapshot = std::make_unique<TavrelGroupSnapshot>();
    ASSERT_TRUE (vst3Reader->read (6, *snapshot));
    EXPECT_EQ (snapshot->memberCount, 1) << "the VST3 module's Group F holds the LV2 instance too";
    ASSERT_TRUE (lv2Reader->read (6, *snapshot));
    EXPECT_EQ (snapshot->memberCount, 1) << "the LV2 module's Group F holds the VST3 instance too";
}

//==============================================================================
namespace
{
/** The functions of JUCE 7.0.5's LV2 client and parameter classes that lock on calls that reach
    the module: the client's run() takes the processor's callback lock around processBlock, as the
    VST3 client does, and hands the control ports' values to the parameters, whose listener lists
    (and the parameter tree adapter's) are locked to notify them. Everything else in the module is
    ours. */
const juce::StringArray lv2FrameworkClient {
    "juce::lv2_client::LV2PluginInstance::run", "juce::setValueAndNotifyIfChanged", "juce::AudioProcessorParameter::sendValueChangedMessageToListeners",
    "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged"
};
} // namespace

TEST (Lv2RealTime, OurCodeNeverAllocatesLocksOrSleepsOnTheAudioThreadWhileAGroupPlaysAndIsAutomated)
{
    KickAndBass layers;
    ASSERT_TRUE (layers.load());
    constexpr int blockSize = 256;
    auto kick = loadLv2 (layers.rate, blockSize);
    auto bass = loadLv2 (layers.rate, blockSize);
    ASSERT_TRUE (kick != nullptr && bass != nullptr);
    for (auto* p : { kick.get(), bass.get() })
    {
        p->prepareToPlay (layers.rate, blockSize);
        parameterNamed (*p, "Group")->setValueNotifyingHost (3.0f / 7.0f); // Group D
    }

    // The host's automation arrives between blocks, as an LV2 host writes control ports; every
    // switch and amount moves, so each path through the audio callback runs under the guard.
    const std::pair<const char*, float> moves[] {
        { "Complement", 1.0f }, { "Preserve", 0.0f }, { "Gain Match", 0.0f }, { "Delta Listen", 1.0f },
        { "Complement", 0.35f }, { "Delta Listen", 0.0f }, { "Manual Role", 1.0f }, { "Role Lock", 1.0f },
        { "Bypass", 1.0f }, { "Bypass", 0.0f }, { "Manual Role", 0.0f }, { "Gain Match", 1.0f },
    };
    for (const auto& [name, value] : moves)
        ASSERT_NE (parameterNamed (*kick, name), nullptr) << name;

    juce::AudioBuffer<float> kickBlock (2, blockSize), bassBlock (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    tavrel::test::takeCallSites(); // nothing left from loading
    tavrel::test::RealtimeViolations violations;
    int blocks = 0;
    for (int pass = 0; pass < 3; ++pass)
        for (int start = 0; start + blockSize <= layers.kick.getNumSamples(); start += blockSize, ++blocks)
        {
            if (blocks % 24 == 23)
            {
                const auto& [name, value] = moves[(size_t) (blocks / 24) % std::size (moves)];
                parameterNamed (blocks % 48 == 47 ? *bass : *kick, name)->setValueNotifyingHost (value);
            }
            for (int c = 0; c < 2; ++c)
            {
                kickBlock.copyFrom (c, 0, layers.kick, c, start, blockSize);
                bassBlock.copyFrom (c, 0, layers.bass, c, start, blockSize);
            }
            for (auto [plugin, block] : { std::pair (kick.get(), &kickBlock), std::pair (bass.get(), &bassBlock) })
            {
                tavrel::test::RealtimeGuard guard;
                plugin->processBlock (*block, midi);
                violations += guard.violations();
            }
            midi.clear();
        }

    const auto sites = tavrel::test::takeCallSites();
    const auto audioPath = tavrel::test::attributeAudioPath (sites, lv2Binary, lv2FrameworkClient, "[  lv2     ]");
    std::printf ("[  lv2     ] %d blocks on each of two instances: %s\n%s", blocks, violations.describe().c_str(), audioPath.report.toRawUTF8());
    EXPECT_GE (audioPath.inModule, blocks) << "the client's callback lock, taken in every block, was not found in the module";
    EXPECT_TRUE (audioPath.ours.isEmpty()) << "the plug-in's own code allocated, freed, locked or slept on the audio thread:\n"
                                           << audioPath.ours.joinIntoString ("\n");
}
