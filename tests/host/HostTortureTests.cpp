// Several instances of the built Tavrel.vst3 in one process, driven through the framework's VST3
// hosting by random sequences of what hosts do, all at once:
// - an audio thread processes every prepared instance in blocks of every size (none, one sample,
//   fewer than prepared, exactly prepared, more than prepared) and of every kind of signal
//   (silence, noise, full-scale squares, DC, denormals, huge values, NaN and infinities);
// - an automation thread moves random parameters of random instances;
// - the message thread prepares at 8 kHz to 384 kHz with blocks of 1 to 8192 samples, releases,
//   resets, bypasses through the host, changes programs, saves and restores states (whole and
//   damaged), creates and destroys instances, changes groups, claims Leader through the state
//   and Solo through the window's S button, and opens, resizes and closes the window.
//
// What must hold: nothing crashes and no sanitizer reports (this test runs in every tree); every
// output sample is finite; a state saved and restored gives back the same parameters; and the
// audio thread never allocates, frees or sleeps, and takes no lock but the one the framework's
// VST3 client wraps around every processBlock (see audioPathLocks below).
//
// Each sequence comes from a fixed seed, printed with every failure; TAVREL_TORTURE_SEED runs
// one seed of one's choice. The threads interleave as the machine schedules them, so the checks
// are of properties that hold in every interleaving.

#include "helpers/HostedEditorClosing.h"
#include "host/TortureProfile.h"
#include "helpers/AudioPathAttribution.h"
#include "helpers/HostWindows.h"
#include "helpers/MessageLoop.h"
#include "editor/EditorLayout.h"
#include "params/Parameters.h"
#include "hosting/GroupSnapshotReader.h"
#include "hosting/HostedState.h"
#include "hosting/PluginLoader.h"
#include "helpers/RealtimeGuard.h"
#include "helpers/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <thread>

namespace
{
const juce::File moduleBinary (TAVREL_VST3_BINARY);
const juce::File bundle = tavrel::hosting::bundleOfBinary (moduleBinary);

constexpr int maxInstances = 5;
constexpr int largestBlock = 16384; // twice the largest prepared size: blocks beyond it too
constexpr int stepsPerSeed = tavrel::test::tortureProfile.stepsPerSeed;
constexpr bool withWindows = tavrel::test::tortureProfile.withWindows;
constexpr bool attributesCallSites = tavrel::test::tortureProfile.attributesCallSites;

constexpr std::array<double, 10> sampleRates { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };
constexpr std::array<int, 12> blockSizes { 1, 2, 16, 32, 64, 100, 256, 512, 1000, 1024, 4096, 8192 };

using tavrel::test::pump;

/** Lets one other thread use an instance only between open() and close(); close() returns once
    that thread has let go of it. */
struct Gate
{
    std::atomic<bool> wanted { false }, busy { false };

    bool enter() noexcept
    {
        busy.store (true);
        if (wanted.load())
            return true;
        busy.store (false);
        return false;
    }
    void leave() noexcept { busy.store (false); }
    void open() noexcept { wanted.store (true); }
    void close() noexcept
    {
        wanted.store (false);
        while (busy.load())
            std::this_thread::yield();
    }
};

struct Slot
{
    std::unique_ptr<juce::AudioPluginInstance> plugin; // owned by the message thread
    std::atomic<juce::AudioPluginInstance*> live { nullptr };
    Gate audio, automation;

    // What the audio thread processes with; written only while the audio gate is closed.
    int blockSize = 512;
    int channels = 2;
    bool prepared = false;
    std::atomic<int64_t> blocks { 0 };

    std::unique_ptr<tavrel::test::HostWindow> window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** What the audio thread saw, summed over every block. */
struct AudioTally
{
    std::atomic<int64_t> blocks { 0 }, samples { 0 }, oversized { 0 }, empty { 0 };
    std::atomic<int64_t> nonFinite { 0 };
    std::atomic<int64_t> allocations { 0 }, frees { 0 }, sleeps { 0 }, locks { 0 }, blocksWithMoreThanOneLock { 0 };
};

using tavrel::hosting::parameterNamed;

/** The plug-in's parameters as its own state holds them: id to value text. */
std::map<juce::String, juce::String> savedParameters (juce::AudioPluginInstance& p, juce::String& error)
{
    std::map<juce::String, juce::String> values;
    tavrel::hosting::HostedState state;
    if (! state.read (p, error))
        return values;
    for (auto* e : state.plugin->getChildWithTagNameIterator ("PARAM"))
        values[e->getStringAttribute ("id")] = e->getStringAttribute ("value");
    return values;
}

juce::String describe (const std::map<juce::String, juce::String>& values)
{
    juce::String text;
    for (const auto& [id, value] : values)
        text << id << "=" << value << " ";
    return text;
}

class TortureHost
{
public:
    explicit TortureHost (int64_t seedToUse) : seed (seedToUse), rng (seedToUse) {}

    ~TortureHost()
    {
        stopThreads();
        for (auto& s : slots)
            destroy (s);
    }

    void run()
    {
        audioThread = std::thread ([this] { audioLoop(); });
        automationThread = std::thread ([this] { automationLoop(); });

        for (int i = 0; i < 3; ++i)
            create (slots[(size_t) i]);

        // Only now: the reader refuses a module the host has not loaded.
        juce::String error;
        reader = tavrel::hosting::GroupSnapshotReader::open (moduleBinary, error);
        EXPECT_NE (reader, nullptr) << error;

        for (int step = 0; step < stepsPerSeed && ! ::testing::Test::HasFatalFailure(); ++step)
        {
            doOneThing();
            pump (1 + rng.nextInt (8));
        }
        stopThreads();
    }

    void stopThreads()
    {
        stop.store (true);
        if (audioThread.joinable())
            audioThread.join();
        if (automationThread.joinable())
            automationThread.join();
    }

    int64_t seed;
    juce::Random rng;
    std::array<Slot, maxInstances> slots;
    AudioTally tally;
    std::map<juce::String, int> operations;
    juce::StringArray roundTripFailures, soloFailures;
    std::vector<tavrel::test::CallSite> audioSites; // read once the audio thread has ended
    int soloChecks = 0;
    juce::String underPointer;

private:
    std::atomic<bool> stop { false };
    std::thread audioThread, automationThread;

    //==============================================================================
    // The audio thread: every open instance in turn, one block each.
    void audioLoop()
    {
        juce::Random random (seed * 31 + 7);
        std::vector<float> storage ((size_t) (2 * largestBlock));
        float* channelData[2] { storage.data(), storage.data() + largestBlock };
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        while (! stop.load())
        {
            const auto roundStart = std::chrono::steady_clock::now();
            bool any = false;
            for (auto& s : slots)
            {
                if (! s.audio.enter())
                    continue;
                any = true;
                processOne (s, random, channelData, midi);
                s.audio.leave();
            }
            // A round of blocks, then a pause as an audio device gives one, at least as long as the
            // round took: the message thread must get its share of two cores, in a sanitized build
            // too, where the same blocks take many times longer.
            const auto took = std::chrono::steady_clock::now() - roundStart;
            std::this_thread::sleep_for (any ? std::max<std::chrono::steady_clock::duration> (took, std::chrono::microseconds (200))
                                             : std::chrono::microseconds (1000));
        }
        audioSites = tavrel::test::takeCallSites();
    }

    void processOne (Slot& s, juce::Random& random, float* const* channelData, juce::MidiBuffer& midi)
    {
        auto* plugin = s.live.load();
        const int prepared = s.blockSize;
        int n = 0;
        switch (random.nextInt (10))
        {
            case 0: n = 0; break;
            case 1: n = 1; break;
            case 2: case 3: case 4: case 5: n = 1 + random.nextInt (prepared); break;
            case 6: case 7: n = prepared; break;
            default: n = std::min (largestBlock, prepared + 1 + random.nextInt (std::max (1, 2 * prepared))); break;
        }
        fillSignal (random, channelData, s.channels, n);

        juce::AudioBuffer<float> buffer (channelData, s.channels, n); // refers to the storage: no allocation
        tavrel::test::RealtimeViolations v;
        {
            tavrel::test::RealtimeGuard guard;
            plugin->processBlock (buffer, midi);
            v = guard.violations();
        }
        midi.clear();

        int64_t bad = 0;
        for (int c = 0; c < s.channels; ++c)
            for (int i = 0; i < n; ++i)
                bad += std::isfinite (channelData[c][i]) ? 0 : 1;

        tally.blocks.fetch_add (1);
        tally.samples.fetch_add (n);
        tally.oversized.fetch_add (n > prepared ? 1 : 0);
        tally.empty.fetch_add (n == 0 ? 1 : 0);
        tally.nonFinite.fetch_add (bad);
        tally.allocations.fetch_add (v.allocations);
        tally.frees.fetch_add (v.frees);
        tally.sleeps.fetch_add (v.sleeps);
        tally.locks.fetch_add (v.locks);
        tally.blocksWithMoreThanOneLock.fetch_add (v.locks > 1 ? 1 : 0);
        s.blocks.fetch_add (1);
    }

    static void fillSignal (juce::Random& random, float* const* channelData, int channels, int n)
    {
        const int kind = random.nextInt (9);
        const float scale = kind == 6 ? 1.0e30f : 1.0f;
        for (int c = 0; c < channels; ++c)
        {
            auto* x = channelData[c];
            for (int i = 0; i < n; ++i)
            {
                switch (kind)
                {
                    case 0: x[i] = 0.0f; break;
                    case 1: x[i] = 0.5f * (2.0f * random.nextFloat() - 1.0f); break;
                    case 2: x[i] = ((i / 37) & 1) != 0 ? 1.0f : -1.0f; break;
                    case 3: x[i] = 0.75f; break;
                    case 4: x[i] = std::numeric_limits<float>::denorm_min() * (float) (1 + (i & 15)); break;
                    case 5: x[i] = 0.8f * std::sin (0.01f * (float) i); break;
                    case 6: x[i] = scale * (2.0f * random.nextFloat() - 1.0f); break;
                    case 7: x[i] = (i % 97) == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.3f; break;
                    default: x[i] = (i % 53) == 0 ? ((i & 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity()) : -0.3f; break;
                }
            }
        }
    }

    //==============================================================================
    // The automation thread: a random parameter of a random instance, as a host's automation
    // lane or a control surface moves it.
    void automationLoop()
    {
        juce::Random random (seed * 131 + 3);
        while (! stop.load())
        {
            auto& s = slots[(size_t) random.nextInt (maxInstances)];
            if (s.automation.enter())
            {
                auto* plugin = s.live.load();
                const auto& params = plugin->getParameters();
                if (! params.isEmpty())
                {
                    auto* p = params[random.nextInt (params.size())];
                    const float value = random.nextInt (4) == 0 ? (float) random.nextInt (2) : random.nextFloat();
                    p->beginChangeGesture();
                    p->setValueNotifyingHost (value);
                    p->endChangeGesture();
                }
                s.automation.leave();
            }
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    }

    //==============================================================================
    // The message thread.
    Slot* anyLive()
    {
        const int start = rng.nextInt (maxInstances);
        for (int i = 0; i < maxInstances; ++i)
            if (auto& s = slots[(size_t) ((start + i) % maxInstances)]; s.plugin != nullptr)
                return &s;
        return nullptr;
    }

    Slot* anyFree()
    {
        for (auto& s : slots)
            if (s.plugin == nullptr)
                return &s;
        return nullptr;
    }

    void count (const char* what) { ++operations[what]; }

    void doOneThing()
    {
        const int choice = rng.nextInt (100);
        auto* s = anyLive();
        if (s == nullptr || choice < 6)
        {
            if (auto* f = anyFree())
                create (*f);
            return;
        }
        if (choice < 10) { destroy (*s); return; }
        if (choice < 20) { prepare (*s); return; }
        if (choice < 24) { release (*s); return; }
        if (choice < 28) { resetInstance (*s); return; }
        if (choice < 36) { hostBypass (*s); return; }
        if (choice < 42) { changeProgram (*s); return; }
        if (choice < 54) { saveAndRestore (*s); return; }
        if (choice < 58) { restoreDamaged (*s); return; }
        if (choice < 66) { changeGroup (*s); return; }
        if (choice < 72) { claimLeader (*s); return; }
        if (! withWindows) { saveAndRestore (*s); return; }
        if (choice < 80) { openEditor (*s); return; }
        if (choice < 86) { resizeEditor (*s); return; }
        if (choice < 92) { clickSolo (*s); return; }
        closeEditor (*s);
    }

    void create (Slot& s)
    {
        const double rate = sampleRates[(size_t) rng.nextInt ((int) sampleRates.size())];
        const int block = blockSizes[(size_t) rng.nextInt ((int) blockSizes.size())];
        juce::String error;
        auto plugin = tavrel::hosting::loadVst3 (bundle, rate, block, error);
        ASSERT_NE (plugin, nullptr) << error;

        s.channels = 2;
        if (rng.nextInt (4) == 0)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            if (plugin->setBusesLayout (mono))
                s.channels = 1;
        }
        plugin->prepareToPlay (rate, block);
        if (auto* group = parameterNamed (*plugin, "Group"))
            group->setValueNotifyingHost ((float) rng.nextInt (8) / 7.0f);

        s.blockSize = block;
        s.prepared = true;
        s.blocks.store (0);
        s.plugin = std::move (plugin);
        s.live.store (s.plugin.get());
        s.audio.open();
        s.automation.open();
        count ("create");
    }

    void destroy (Slot& s)
    {
        if (s.plugin == nullptr)
            return;
        s.automation.close();
        s.audio.close();
        closeEditorOf (s);
        s.live.store (nullptr);
        s.plugin->releaseResources();
        s.plugin.reset();
        s.prepared = false;
        count ("destroy");
    }

    void prepare (Slot& s)
    {
        s.audio.close();
        if (rng.nextBool())
            s.plugin->releaseResources();
        const double rate = sampleRates[(size_t) rng.nextInt ((int) sampleRates.size())];
        const int block = blockSizes[(size_t) rng.nextInt ((int) blockSizes.size())];
        s.plugin->prepareToPlay (rate, block);
        s.blockSize = block;
        s.prepared = true;
        s.audio.open();
        count ("prepare");
    }

    void release (Slot& s)
    {
        s.audio.close();
        s.plugin->releaseResources();
        s.prepared = false; // a host processes nothing it has released, until it prepares again
        count ("release");
    }

    void resetInstance (Slot& s)
    {
        s.audio.close();
        s.plugin->reset();
        if (s.prepared)
            s.audio.open();
        count ("reset");
    }

    void hostBypass (Slot& s)
    {
        if (auto* bypass = s.plugin->getBypassParameter())
        {
            bypass->setValueNotifyingHost (rng.nextBool() ? 1.0f : 0.0f);
            count ("host bypass");
        }
    }

    void changeProgram (Slot& s)
    {
        if (s.plugin->getNumPrograms() > 0)
        {
            s.plugin->setCurrentProgram (rng.nextInt (s.plugin->getNumPrograms()));
            count ("program change");
        }
    }

    /** Waits until the audio thread has processed the instance a few more times, so parameter
        changes the host queued have reached the plug-in. False when it is not being processed. */
    bool letItProcess (Slot& s)
    {
        if (! s.prepared)
            return false;
        const auto target = s.blocks.load() + 3;
        for (int i = 0; i < 400 && s.blocks.load() < target; ++i)
            pump (5);
        return s.blocks.load() >= target;
    }

    void saveAndRestore (Slot& s)
    {
        count ("state save and restore");
        s.automation.close();
        const bool settled = letItProcess (s);

        tavrel::hosting::HostedState saved;
        juce::String error;
        const bool read = saved.read (*s.plugin, error);
        if (read)
        {
            juce::String e1, e2;
            const auto before = savedParameters (*s.plugin, e1);
            s.audio.close(); // the others keep processing while this one is restored
            saved.write (*s.plugin);
            if (s.prepared)
                s.audio.open();
            if (settled && letItProcess (s))
            {
                const auto after = savedParameters (*s.plugin, e2);
                if (before != after || before.empty())
                    roundTripFailures.add ("before: " + describe (before) + e1 + "\nafter:  " + describe (after) + e2);
            }
        }
        else
        {
            roundTripFailures.add ("the state could not be read: " + error);
        }
        s.automation.open();
    }

    void restoreDamaged (Slot& s)
    {
        tavrel::hosting::HostedState state;
        juce::String error;
        if (! state.read (*s.plugin, error))
            return;
        auto bytes = state.component;
        auto* data = static_cast<uint8_t*> (bytes.getData());
        const int way = rng.nextInt (4);
        if (way == 0)
            bytes.setSize ((size_t) rng.nextInt ((int) bytes.getSize()));
        else if (way == 1)
            for (int i = 0; i < 8; ++i)
                data[(size_t) rng.nextInt ((int) bytes.getSize())] ^= (uint8_t) (1 + rng.nextInt (255));
        else if (way == 2)
            data[4 + rng.nextInt (4)] = (uint8_t) rng.nextInt (256); // the block's length
        else
            bytes.fillWith ((uint8_t) rng.nextInt (256));

        auto* element = state.host->getChildByName ("IComponent");
        element->deleteAllTextElements();
        element->addTextElement (bytes.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (*state.host, hostState);

        s.audio.close();
        s.plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        if (s.prepared)
            s.audio.open();
        count ("damaged state restore");
    }

    void changeGroup (Slot& s)
    {
        if (auto* group = parameterNamed (*s.plugin, "Group"))
        {
            group->setValueNotifyingHost ((float) rng.nextInt (8) / 7.0f);
            count ("group change");
        }
    }

    void claimLeader (Slot& s)
    {
        s.automation.close();
        letItProcess (s);
        s.audio.close();
        juce::String error;
        EXPECT_TRUE (tavrel::hosting::setLeaderThroughState (*s.plugin, rng.nextBool(), error)) << error;
        if (s.prepared)
            s.audio.open();
        s.automation.open();
        count ("leader claim");
    }

    void openEditor (Slot& s)
    {
        if (s.editor != nullptr || ! s.plugin->hasEditor())
            return;
        s.editor.reset (s.plugin->createEditorIfNeeded());
        ASSERT_NE (s.editor, nullptr);
        s.window = std::make_unique<tavrel::test::HostWindow> ("Tavrel torture host");
        s.window->setContentNonOwned (s.editor.get(), true);
        s.window->setTopLeftPosition (rng.nextInt (200), rng.nextInt (100));
        s.window->setVisible (true);
        pump (60);
        count ("editor open");
    }

    void resizeEditor (Slot& s)
    {
        if (s.editor == nullptr)
            return;
        s.editor->setSize (800 + rng.nextInt (1000), 600 + rng.nextInt (700));
        pump (30);
        count ("editor resize");
    }

    void closeEditorOf (Slot& s)
    {
        if (s.editor == nullptr)
            return;
        tavrel::test::closeHostedEditor (*s.plugin, s.editor);
        s.window.reset();
    }

    void closeEditor (Slot& s)
    {
        if (s.editor == nullptr)
            return;
        closeEditorOf (s);
        count ("editor close");
    }

    /** Solo is no host parameter: a user claims it with the S button of the plug-in's window, and
        so does this test, through the X server's input path. */
    void clickSolo (Slot& s)
    {
        if (s.editor == nullptr || hand == nullptr || ! hand->usable || reader == nullptr)
            return;
        s.automation.close();
        letItProcess (s);
        s.editor->setSize (tavrel::EditorLayout::defaultWidth, tavrel::EditorLayout::defaultHeight);
        hand->raise (*s.window);
        pump (120);

        juce::String error;
        const auto member = tavrel::hosting::memberIdOf (*s.plugin, error);
        // The S button claims Solo in the group the plug-in itself is in, which the host's value
        // of the parameter may not show: the framework's VST3 hosting hands a value set on another
        // thread (the automation thread's) to the plug-in on a timer, so it can land after a later
        // value set here and stay, while the host shows the later one.
        const auto own = savedParameters (*s.plugin, error);
        const auto ownGroup = own.find (tavrel::ParamIDs::groupId);
        const int group = ownGroup != own.end() ? 1 + juce::roundToInt (ownGroup->second.getDoubleValue()) : 1;
        auto* groupParam = parameterNamed (*s.plugin, "Group");
        const int hostGroup = groupParam != nullptr ? 1 + juce::roundToInt (groupParam->getValue() * 7.0f) : 0;
        auto before = std::make_unique<TavrelGroupSnapshot>();
        auto after = std::make_unique<TavrelGroupSnapshot>();
        if (member <= 0 || ! reader->read (group, *before))
        {
            s.automation.open();
            return;
        }

        const auto layout = tavrel::computeEditorLayout (s.editor->getWidth(), s.editor->getHeight(), false);
        const auto target = s.editor->localPointToGlobal (layout.soloButton.getCentre());
        hand->click (target);

        const int expected = before->soloId == member ? 0 : member;
        bool read = false;
        hand->nudgeUntil ([&] { read = reader->read (group, *after); return read && after->soloId == expected; });
        ::Window rootReturn = 0, childReturn = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer (hand->display, DefaultRootWindow (hand->display), &rootReturn, &childReturn, &rx, &ry, &wx, &wy, &mask);
        juce::String chain;
        for (::Window w = childReturn; w != 0;)
        {
            ::Window next = 0;
            XWindowAttributes attributes {};
            XGetWindowAttributes (hand->display, w, &attributes);
            chain << " > " << juce::String::toHexString ((juce::int64) w) << " " << attributes.x << "," << attributes.y << " " << attributes.width << "x" << attributes.height << (attributes.map_state == IsViewable ? "" : " unmapped");
            XQueryPointer (hand->display, w, &rootReturn, &next, &rx, &ry, &wx, &wy, &mask);
            w = next;
        }
        underPointer = juce::String::toHexString ((juce::int64) childReturn) + " ours " + juce::String::toHexString ((juce::int64) (juce::pointer_sized_int) s.window->getPeer()->getNativeHandle())
                       + " pointer " + juce::String (rx) + "," + juce::String (ry) + chain;

        ++soloChecks;
        if (! read || after->soloId != expected)
        {
            juce::String others;
            for (int g = 1; g <= 8; ++g)
                if (reader->read (g, *after))
                {
                    others << " | group " << g << " solo " << after->soloId << " members";
                    for (int m = 0; m < after->memberCount; ++m)
                        others << " " << after->members[m].memberId;
                }
            soloFailures.add ("member " + juce::String (member) + " in group " + juce::String (group) + " (the host shows "
                              + juce::String (hostGroup) + "): solo " + juce::String (before->soloId)
                              + " -> " + juce::String (read ? after->soloId : -1) + ", expected " + juce::String (expected) + "; clicked at "
                              + target.toString() + " in " + s.editor->getScreenBounds().toString() + " showing " + juce::String ((int) s.editor->isShowing())
                              + others + " under the pointer " + underPointer);
        }
        s.automation.open();
        count ("solo click");
    }

public:
    std::unique_ptr<tavrel::test::XHand> hand;
    std::unique_ptr<tavrel::hosting::GroupSnapshotReader> reader;

    void connectInput() { hand = std::make_unique<tavrel::test::XHand>(); }
    void disconnectInput() { hand.reset(); }
};

/** The functions of JUCE 7.0.5's VST3 client and parameter classes that lock or allocate on calls
    that reach the module: the client takes the processor's callback lock around processBlock and
    copies each input bus's channel map (a small vector: one allocation and one free per block); a
    parameter the host changes locks its own and the parameter tree's listener lists; and while
    the window is open, its controls' attachments post their update to the message thread (a
    lock, and an allocation when the queue grows). Our own audio callback is held to none of
    this by the in-process real-time tests. */
tavrel::test::AudioPathAttribution attribute (const std::vector<tavrel::test::CallSite>& sites)
{
    const juce::StringArray frameworkClient {
        "juce::JuceVST3Component::processAudio", "juce::JuceVST3Component::process", "juce::ClientBufferMapperData",
        "juce::ClientRemappedBuffer",            "juce::DynamicChannelMapping",      "juce::ChannelMapping",
        "juce::setValueAndNotifyIfChanged",      "juce::AudioProcessorParameter::sendValueChangedMessageToListeners",
        "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged",
        "juce::MessageManager::postMessageToSystemQueue", "juce::MessageManager::isThisTheMessageThread"
    };
    return tavrel::test::attributeAudioPath (sites, moduleBinary, frameworkClient, "[ torture  ]");
}

std::vector<int64_t> seedsToRun()
{
    if (const char* chosen = std::getenv ("TAVREL_TORTURE_SEED"))
        return { (int64_t) std::strtoll (chosen, nullptr, 10) };
    std::vector<int64_t> seeds { 20261216, 7, 1234567 };
    seeds.resize (std::min (seeds.size(), (size_t) tavrel::test::tortureProfile.seedCount));
    return seeds;
}

class HostTorture : public ::testing::TestWithParam<int64_t>
{
};
} // namespace

TEST_P (HostTorture, SurvivesWhatHostsDoInAnyOrderOnEveryThread)
{
    if (! tavrel::test::prepareDisplayForWindows())
        GTEST_SKIP() << "no display to show the windows on";

    // A home of its own: the window's scale and the support reminder read the user's settings.
    const auto home = juce::File::createTempFile ("tavrel-torture-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const int64_t seed = GetParam();
    std::printf ("[ torture  ] seed %lld (TAVREL_TORTURE_SEED=%lld repeats it)\n", (long long) seed, (long long) seed);
    std::printf ("[ torture  ] %d steps%s%s\n", stepsPerSeed, withWindows ? ", windows" : ", no windows",
                 attributesCallSites ? ", call sites judged" : "");
    SCOPED_TRACE ("seed " + std::to_string (seed) + "; TAVREL_TORTURE_SEED=" + std::to_string (seed) + " repeats it");

    const juce::ScopedJuceInitialiser_GUI gui;
    {
        TortureHost host (seed);
        host.connectInput();
        host.run();

        const auto& t = host.tally;
        std::printf ("[ torture  ] %lld blocks, %lld samples (%lld empty blocks, %lld beyond the prepared size)\n",
                     (long long) t.blocks.load(), (long long) t.samples.load(), (long long) t.empty.load(), (long long) t.oversized.load());
        int total = 0;
        for (const auto& [what, n] : host.operations)
        {
            std::printf ("[ torture  ]   %-24s %d\n", what.toRawUTF8(), n);
            total += n;
        }
        std::printf ("[ torture  ] %d host operations on the message thread, %d Solo clicks checked\n", total, host.soloChecks);

        EXPECT_GT (t.blocks.load(), 0);
        EXPECT_GT (t.oversized.load(), 0) << "the sequence never processed a block beyond the prepared size";
        EXPECT_EQ (t.nonFinite.load(), 0) << "non-finite output samples";
        std::printf ("[ torture  ] on the audio thread: %lld allocations, %lld frees, %lld locks, %lld sleeps in all\n",
                     (long long) t.allocations.load(), (long long) t.frees.load(), (long long) t.locks.load(), (long long) t.sleeps.load());
        const auto audioPath = attribute (host.audioSites);
        std::printf ("%s", audioPath.report.toRawUTF8());
        // Call sites name the function that made the call; where the framework is compiled at
        // -O1 with the plug-in (the ThreadSanitizer tree) its lock wrappers are functions of their
        // own and hide their callers, so only the other trees judge them.
        if (attributesCallSites)
        {
            EXPECT_GT (audioPath.inModule, 0) << "the client's callback lock, taken in every block, was not found in the module";
            EXPECT_TRUE (audioPath.ours.isEmpty()) << "the plug-in's own code allocated, freed, locked or slept on the audio thread:\n"
                                                   << audioPath.ours.joinIntoString ("\n");
        }
        EXPECT_TRUE (host.roundTripFailures.isEmpty()) << host.roundTripFailures.joinIntoString ("\n");
        EXPECT_TRUE (host.soloFailures.isEmpty()) << host.soloFailures.joinIntoString ("\n");
        host.reader.reset();
        host.disconnectInput();
    }
    home.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Seeds, HostTorture, ::testing::ValuesIn (seedsToRun()),
                          [] (const ::testing::TestParamInfo<int64_t>& p) { return "seed" + std::to_string (p.param); });

