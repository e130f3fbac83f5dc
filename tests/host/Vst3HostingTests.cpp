// Loads the built Tavrel.vst3 through the framework's VST3 hosting, as a DAW does, and checks
// what a host sees: identity, parameters, programs, processing in every supported layout at
// common rates, and a state round trip. The framework loads a VST3 module by the path it is
// given; every load here names the built bundle and checks that the module then running is that
// file, never a Tavrel.vst3 installed where hosts look.

#include "hosting/LoadedModules.h"
#include "hosting/PluginLoader.h"
#include "helpers/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The bundle path is derived from the binary path, so the load and the check of the running
    // module refer to the same build.
    const juce::File binary (TAVREL_VST3_BINARY);
    const juce::File bundle = tavrel::hosting::bundleOfBinary (binary);

    // The framework needs one message thread for the whole process; the test runner's main
    // thread is it.
    class JuceEnvironment : public ::testing::Environment
    {
    public:
        // JUCE starts here rather than in a static constructor, and TearDown stops it while the
        // process is still intact, before static destructors run.
        void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { juce.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    };

    // Registration has to happen before the tests are run, which a namespace-scope initialiser
    // ensures. GoogleTest owns and deletes the environment; the pointer exists just to make the
    // call happen.
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());

    // GoogleTest builds a new fixture for each test, so every test starts with a freshly loaded
    // instance and no parameter, program or layout change carries over to the next one.
    class HostedTavrel : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            juce::String error;
            plugin = tavrel::hosting::loadVst3 (bundle, 48000.0, 512, error, &description);
            // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
            // plugin without checking it again.
            ASSERT_NE (plugin, nullptr) << error;
        }

        juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const
        {
            return tavrel::hosting::parameterNamed (*plugin, name);
        }

        // The tests call this between changing a parameter, program or state and reading the
        // result back, so the change has a processing call to travel in. Call prepareToPlay first,
        // as the callers here do.
        void processSilence (int numChannels = 2)
        {
            tavrel::test::processSilence (*plugin, 1, numChannels);
        }

        // Filled in by loadVst3 during SetUp; it holds what the host learned about the plug-in,
        // apart from what the instance itself reports.
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };
} // namespace

TEST_F (HostedTavrel, ShowsItsIdentity)
{
    // The framework names the plug-in by the bundle on Linux, by the module file in it on Windows.
   #if JUCE_WINDOWS
    EXPECT_EQ (description.fileOrIdentifier, binary.getFullPathName());
   #else
    EXPECT_EQ (description.fileOrIdentifier, bundle.getFullPathName());
   #endif
    EXPECT_TRUE (tavrel::hosting::isLoadedModule (binary)) << binary.getFullPathName() << " is not the module running";
    EXPECT_EQ (description.name, "Tavrel");
    EXPECT_EQ (description.manufacturerName, "QUILLMEREFX");
    EXPECT_EQ (description.version, TAVREL_VERSION);
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_EQ (plugin->getName(), "Tavrel");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

TEST_F (HostedTavrel, PublishesItsParametersWithDefaultsAndAutomation)
{
    struct Expected
    {
        const char* name;
        const char* defaultText;
        bool automatable;
    };
    // The texts are compared on an instance nobody has touched, so they are the defaults. Rows are
    // looked up by name, so the plug-in's parameter order does not matter here.
    const Expected expected[] {
        { "Complement", "0 %", true },     { "Preserve", "65 %", true },
        { "Group", "Group A", false },     { "Manual Role", "Auto", false },
        { "Gain Match", "On", false },     { "Delta Listen", "Off", false },
        { "Role Lock", "Off", false },     { "Bypass", "Off", true },
    };

    for (const auto& e : expected)
    {
        auto* p = parameterNamed (e.name);
        // Fatal, because the next two checks dereference the pointer; the message names the
        // missing parameter.
        ASSERT_NE (p, nullptr) << e.name;
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText) << e.name;
        EXPECT_EQ (p->isAutomatable(), e.automatable) << e.name;
    }
}

TEST_F (HostedTavrel, OffersTheFactoryProgramsAndRecallsOne)
{
    // The order matters: a name's position is its program index, counted from zero, so index 3,
    // recalled below, is "Bass Stack".
    const juce::StringArray names { "Manual Clean Start", "Kick Stack", "Snare Stack", "Bass Stack",
                                    "Lead Stack", "Synth Stack", "Impact Stack", "Texture Stack" };
    ASSERT_EQ (plugin->getNumPrograms(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (plugin->getProgramName (i), names[i]);

    plugin->prepareToPlay (48000.0, 512);
    plugin->setCurrentProgram (3);
    processSilence();
    EXPECT_EQ (plugin->getCurrentProgram(), 3);

    // The plug-in applies a program on its own side; the host learns the new parameter values
    // from the saved state, exactly as when the project is reopened.
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    juce::String error;
    auto reopened = tavrel::hosting::loadVst3 (bundle, 48000.0, 512, error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());

    // A parameter that cannot be found gives the text "missing", so the comparison fails readably
    // instead of dereferencing null.
    const auto textOf = [&] (const juce::String& name)
    {
        auto* p = tavrel::hosting::parameterNamed (*reopened, name);
        return p != nullptr ? p->getCurrentValueAsText() : juce::String ("missing");
    };
    // 40 % and 70 % differ from the defaults of 0 % and 65 %, so they can't come from a fresh
    // instance that ignored the state. The three values after them equal their defaults.
    EXPECT_EQ (textOf ("Complement"), "40 %");
    EXPECT_EQ (textOf ("Preserve"), "70 %");
    EXPECT_EQ (textOf ("Manual Role"), "Auto");
    EXPECT_EQ (textOf ("Gain Match"), "On");
    EXPECT_EQ (textOf ("Group"), "Group A");
}

TEST_F (HostedTavrel, ProcessesMonoAndStereoAtCommonRatesTransparentlyByDefault)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + set.getDescription());

            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            // The layout is set before prepareToPlay, while the plug-in is not prepared;
            // releaseResources at the end of the pass restores that condition for the next layout
            // or rate.
            ASSERT_TRUE (plugin->setBusesLayout (layout));

            constexpr int blockSize = 256;
            plugin->prepareToPlay (rate, blockSize);

            // The generator is seeded anew for each rate and layout, so a failure repeats with the
            // same samples. nextFloat gives 0 up to but not including 1, so the noise lies from
            // -0.5 to just below 0.5.
            juce::Random random (42);
            juce::MidiBuffer midi;
            // 40 blocks of 256 make 10240 samples per combination, about 0.23 s at 44100 Hz and
            // 0.11 s at 96000 Hz.
            for (int block = 0; block < 40; ++block)
            {
                juce::AudioBuffer<float> buffer (set.size(), blockSize);
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, random.nextFloat() - 0.5f);
                // processBlock overwrites the buffer in place, so the comparison needs this
                // separate copy of the samples.
                const auto input = buffer;

                plugin->processBlock (buffer, midi);

                // With Complement at 0 nothing is cut and nothing is gain-matched: bit-transparent.
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "block " << block;
            }
            plugin->releaseResources();
        }
    }
}

// Covers two kinds of refusal: input and output of different widths, and matching buses with more
// than two channels. The layouts are just queried, never applied.
TEST_F (HostedTavrel, RefusesLayoutsItCannotProcess)
{
    juce::AudioProcessor::BusesLayout stereoToMono;
    stereoToMono.inputBuses.add (juce::AudioChannelSet::stereo());
    stereoToMono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (stereoToMono));

    juce::AudioProcessor::BusesLayout surround;
    surround.inputBuses.add (juce::AudioChannelSet::create5point1());
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (surround));
}

// Saves at 50 % and Group D, moves both parameters away, then restores, first into the same
// instance and then into a new one.
TEST_F (HostedTavrel, RoundTripsItsState)
{
    plugin->prepareToPlay (48000.0, 512);
    auto* complement = parameterNamed ("Complement");
    auto* group = parameterNamed ("Group");
    ASSERT_NE (complement, nullptr);
    ASSERT_NE (group, nullptr);

    complement->setValueNotifyingHost (0.5f);
    // The host value is the choice index divided by the highest index. Index 0 is Group A, so 3 /
    // 7, about 0.43, selects Group D.
    group->setValueNotifyingHost (3.0f / 7.0f); // choice 3 of 0..7
    processSilence();
    ASSERT_EQ (complement->getCurrentValueAsText(), "50 %");
    const auto groupText = group->getCurrentValueAsText();
    ASSERT_EQ (groupText, "Group D");

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    // Both values leave their saved settings, and the check below confirms that Complement really
    // moved. Without this, the comparison after the restore would pass even if setStateInformation
    // did nothing.
    complement->setValueNotifyingHost (0.1f);
    group->setValueNotifyingHost (0.0f);
    processSilence();
    ASSERT_EQ (complement->getCurrentValueAsText(), "10 %");

    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    processSilence();
    EXPECT_EQ (complement->getCurrentValueAsText(), "50 %");
    EXPECT_EQ (group->getCurrentValueAsText(), groupText);

    // A second, fresh instance accepts the same block, as when a project is reopened.
    juce::String error;
    auto reopened = tavrel::hosting::loadVst3 (bundle, 48000.0, 512, error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    auto* reopenedComplement = tavrel::hosting::parameterNamed (*reopened, "Complement");
    ASSERT_NE (reopenedComplement, nullptr);
    // A new instance starts at 0 %, so 50 % here must have come from the saved block.
    EXPECT_EQ (reopenedComplement->getCurrentValueAsText(), "50 %");
}
