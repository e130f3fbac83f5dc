// User presets: where they live, which files the menu lists and under what name, what a recall
// applies (seven values, never the group or anything else in the file), that every refused file
// leaves the instance exactly as it was, and how a save names, formats and replaces its file.
// Everything runs in a fresh temporary folder; the folder lookups run against a stand-in home.

#include "processor/TavrelAudioProcessor.h"
#include "state/Presets.h"
#include "state/StateFormat.h"
#include "helpers/ProcessorTestHelpers.h"
#include "helpers/FileLinks.h"
#include "helpers/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    using Values = std::array<float, numParameters>; // real values, in parameterOrder

    // The instance a preset is loaded into, and the preset's own values: all eight differ, so
    // any value that moves (or any that fails to) shows.
    constexpr Values instanceValues { 0.8f, 0.1f, 3.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f };
    constexpr Values presetValues { 0.25f, 0.4f, 5.0f, 2.0f, 0.0f, 1.0f, 1.0f, 1.0f };
    // These are the same eight values as presetValues in the spelling a file carries, so the two
    // lists must be edited together. The element at index 2 is the group: 5 in the preset against
    // 3 in the instance.
    const char* const presetTexts[numParameters] { "0.25", "0.4", "5", "2", "0", "1", "1", "1" };

    // The index comes from pointer distance: the address of the range found for the id minus the
    // start of the table. The id must therefore be one that parameterRanges holds. The result is
    // used to index Values arrays, which follow parameterOrder, so both tables have to list the
    // parameters in the same order.
    size_t indexOf (const char* id)
    {
        return (size_t) (findParameterRange (id) - parameterRanges.data());
    }

    // This is the one slot a recall leaves alone. Load tests start from presetValues and copy this
    // element back from the instance, which expects 3 although the file says 5.
    const size_t groupIndex = indexOf (ParamIDs::groupId);

    // JUCE parameters hold a normalised 0 to 1 value, so each one is converted back through its
    // own range before comparison. The result is in real units and in parameterOrder, like the
    // constants above.
    Values valuesOf (TavrelAudioProcessor& processor)
    {
        Values v {};
        for (size_t i = 0; i < numParameters; ++i)
        {
            auto* parameter = processor.getValueTreeState().getParameter (parameterOrder[i]);
            v[i] = parameter->convertFrom0to1 (parameter->getValue());
        }
        return v;
    }

    // ASSERT_TRUE needs a function returning void, and on failure it leaves just this helper. The
    // calling test records the failure but carries on with the remaining parameters unset.
    void setValues (TavrelAudioProcessor& processor, const Values& v)
    {
        for (size_t i = 0; i < numParameters; ++i)
            ASSERT_TRUE (processor.setParameterById (parameterOrder[i], v[i]));
    }

    // The small tolerance absorbs rounding from normalising a float and converting it back. EXPECT
    // lets the loop run to its end, so a failure names each parameter that differs and not just
    // the first.
    void expectValues (TavrelAudioProcessor& processor, const Values& expected)
    {
        const auto actual = valuesOf (processor);
        for (size_t i = 0; i < numParameters; ++i)
            EXPECT_NEAR (actual[i], expected[i], 1.0e-6f) << parameterOrder[i];
    }

    /** A preset as the product writes one: the root, version 1 and one PARAM per parameter. */
    juce::ValueTree presetTree()
    {
        // The version and values are set as strings, so the XML repeats presetTexts character for
        // character. Numeric properties would leave their spelling to the framework's number
        // formatting, and the tests of accepted and refused spellings need exact text.
        juce::ValueTree tree ("Tavrel");
        tree.setProperty (StateFormat::stateVersion, "1", nullptr);
        for (size_t i = 0; i < numParameters; ++i)
            tree.appendChild (juce::ValueTree (StateFormat::param, { { StateFormat::id, juce::String (parameterOrder[i]) },
                                                                     { StateFormat::value, juce::String (presetTexts[i]) } }),
                              nullptr);
        return tree;
    }

    // A ValueTree is a handle on a shared node, so setting a property on the returned child
    // changes the tree passed in, and the edits in the case tables rely on that. The first child
    // with the id is returned, whatever its type, so a child inserted ahead of a PARAM with the
    // same id would be found instead.
    juce::ValueTree paramOf (const juce::ValueTree& tree, const char* id)
    {
        return tree.getChildWithProperty (StateFormat::id, juce::String (id));
    }

    // The bytes go to disk unchanged, without line ending or encoding conversion, which lets cases
    // write malformed text on purpose.
    void writeBytes (const juce::File& file, const std::string& bytes)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    // The tree must be valid, since createXml() gives a null pointer for an invalid one and the
    // result is dereferenced at once. The default format is used, and the save tests take this
    // text as the expected file content.
    std::string textOf (const juce::ValueTree& tree)
    {
        return tree.createXml()->toString().toStdString();
    }

    // The data passes through a UTF-8 string, so this suits text files, and carriage returns
    // survive it. A file that is missing or can't be read gives an empty string here, not a
    // failure.
    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block.toString().toStdString();
    }

    /** Everything under a folder, hidden entries and links included, as relative paths. */
    std::set<std::string> contentsOf (const juce::File& folder)
    {
        // A set makes the comparison independent of the order in which the file system returns
        // entries. Links are listed by name but not entered, so a link to a folder adds one path
        // and none of its target's contents.
        std::set<std::string> names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            names.insert (entry.getFile().getRelativePathFrom (folder).toStdString());
        return names;
    }

    // Saving and loading return an empty optional when there is nothing to report, so its presence
    // has to be asserted before it is dereferenced.
    void expectMessage (const std::optional<Presets::Message>& actual, const Presets::Message& expected)
    {
        ASSERT_TRUE (actual.has_value());
        EXPECT_EQ (actual->title, expected.title);
        EXPECT_EQ (actual->text, expected.text);
    }

    /** Every gesture and value change the processor reports to the host, in order. */
    struct HostEvents : juce::AudioProcessorListener
    {
        std::vector<std::string> events;
        // Later reports for the same parameter overwrite earlier ones, so the size of the map is
        // the number of distinct parameters reported, and each entry is the value reported last.
        std::map<int, float> lastValues; // normalised, as the host receives them

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            events.push_back ("set " + std::to_string (index));
            lastValues[index] = value;
        }
        // The base class declares this as pure virtual, so it needs a body. Such notices are left
        // out of the event list, which holds gestures and value changes alone.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            events.push_back ("begin " + std::to_string (index));
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            events.push_back ("end " + std::to_string (index));
        }
    };

    /** A tree with everything but the parameter values: root properties and other children. */
    juce::ValueTree withoutParams (const juce::ValueTree& tree)
    {
        // The copy is deep. Removing children through the argument would alter the caller's tree,
        // because both handles point to the same node.
        auto copy = tree.createCopy();
        // Counting down keeps the remaining indices valid: removing child 5 shifts those after it,
        // which have been visited already.
        for (int i = copy.getNumChildren(); --i >= 0;)
            if (copy.getChild (i).hasType (StateFormat::param))
                copy.removeChild (i, nullptr);
        return copy;
    }

    // Ties a folder on disk to an object's lifetime. Clean-up sits in the destructor, so it also
    // happens when a failed assertion ends a test early.
    class TemporaryFolder
    {
    public:
        // The random part of the name keeps test processes that run at the same time apart, and a
        // name already in use gets a number added. Passing false leaves out the brackets around
        // that number.
        TemporaryFolder()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tavrel-presets-" + juce::String::toHexString (juce::Random().nextInt64()), {}, false))
        {
            // A constructor can't use ASSERT_TRUE, so the result is checked later, in the
            // fixture's SetUp().
            folder.createDirectory();
        }
        // Passing false stops the deletion from following links. The failed save tests put links
        // in here, and these are removed as links.
        ~TemporaryFolder() { folder.deleteRecursively (false); }

        const juce::File folder;
    };

    // GoogleTest builds a new fixture object for every test, so each starts with an empty folder
    // of its own and file names can repeat between tests.
    class PresetFiles : public ::testing::Test
    {
    protected:
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // folder that could not be created.
        void SetUp() override { ASSERT_TRUE (temporary.folder.isDirectory()); }

        juce::File file (const juce::String& relativePath) const { return temporary.folder.getChildFile (relativePath); }

        // EXPECT is used because the function returns a value, which rules out ASSERT. After a
        // failed creation the path is still returned and the caller's own checks follow.
        juce::File freshFolder (const juce::String& name) const
        {
            auto f = file (name);
            EXPECT_TRUE (f.createDirectory().wasOk());
            return f;
        }

        TemporaryFolder temporary;
    };
} // namespace

//==============================================================================
// The texts the editor shows

TEST (PresetMessages, TitlesAndTextsAreTheProductsOwn)
{
    // The wording is spelled out here alone. Other tests compare against the functions themselves,
    // so a changed text has to be changed in this test too.
    EXPECT_EQ (Presets::alreadyExists().title, juce::String ("Preset already exists"));
    EXPECT_EQ (Presets::alreadyExists().text, juce::String ("Select the existing .tavrelpreset file to confirm replacement."));
    EXPECT_EQ (Presets::couldNotBeSaved().title, juce::String ("Preset could not be saved"));
    EXPECT_EQ (Presets::couldNotBeSaved().text, juce::String ("Check the folder and write permissions."));
    EXPECT_EQ (Presets::couldNotBeLoaded().title, juce::String ("Preset could not be loaded"));
    EXPECT_EQ (Presets::couldNotBeLoaded().text, juce::String ("The preset file is corrupt, incomplete, or invalid."));
}

//==============================================================================
// Recall

TEST_F (PresetFiles, SavedFromOneInstanceAndLoadedIntoAnotherAppliesSevenValuesAndNothingElse)
{
    TavrelAudioProcessor source;
    setValues (source, presetValues); // its group is 5 (group F)
    // Alias, scale and role target differ from those given to the target below, so anything
    // carried across by the file would show up in the final comparison.
    source.setMemberAlias ("Source");
    source.setUiScale (1.5);
    source.setRoleTarget (0.1, 0.9);
    juce::MemoryBlock ignored;
    source.getStateInformation (ignored); // puts the A/B slots and the group names into its tree

    const auto saved = source.getValueTreeState().copyState();
    // Shows that the group really is in the saved state with value 5. Without this, a target that
    // keeps group 3 would prove nothing, as the file might simply lack the value.
    EXPECT_EQ (paramOf (saved, ParamIDs::groupId).getProperty (StateFormat::value).toString().getDoubleValue(), 5.0);
    // The chosen name has no extension. The save adds it, which is why the file is then looked for
    // under its full name.
    ASSERT_FALSE (Presets::savePresetTo (saved, file ("Drums")).has_value());
    const auto presetFile = file ("Drums.tavrelpreset");
    ASSERT_TRUE (presetFile.existsAsFile());

    TavrelAudioProcessor target;
    setValues (target, instanceValues);
    target.setMemberAlias ("Target");
    target.setUiScale (0.75);
    target.setRoleTarget (0.7, 0.2);
    // The target's tree gets its slots and names before the snapshot is taken too, so their later
    // appearance can't be mistaken for an effect of the load.
    target.getStateInformation (ignored);
    // Parameter children are left out because seven of them are meant to change. All else in the
    // tree has to compare equal after the load.
    const auto restBefore = withoutParams (target.getValueTreeState().copyState());

    EXPECT_FALSE (Presets::loadPresetFile (target.getValueTreeState(), presetFile).has_value());

    auto expected = presetValues;
    expected[groupIndex] = instanceValues[groupIndex];
    expectValues (target, expected);
    // The registered group counts from one while the parameter counts from zero, so the kept
    // parameter value 3 corresponds to group number 4.
    EXPECT_EQ (target.getRegisteredGroup(), (int) instanceValues[groupIndex] + 1);
    EXPECT_EQ (target.getMemberAlias(), juce::String ("Target"));
    EXPECT_TRUE (withoutParams (target.getValueTreeState().copyState()).isEquivalentTo (restBefore));
}

TEST_F (PresetFiles, EachValueIsAppliedInItsOwnGestureInTheRecallOrder)
{
    writeBytes (file ("p.tavrelpreset"), textOf (presetTree()));

    HostEvents host;
    TavrelAudioProcessor target;
    // The starting values are set before the listener is attached. They differ from the file's in
    // all seven recalled parameters, so each recall is a real change.
    setValues (target, instanceValues);
    target.addListener (&host);
    EXPECT_FALSE (Presets::loadPresetFile (target.getValueTreeState(), file ("p.tavrelpreset")).has_value());
    target.removeListener (&host);

    std::vector<std::string> expected;
    // The order of this list is the order under test. With three events for each of seven
    // parameters, 21 strings are expected in total. An extra event, such as one for the group, or
    // two overlapping gestures would break the equality.
    for (const char* id : { ParamIDs::complement, ParamIDs::preserve, ParamIDs::roleTarget, ParamIDs::gainMatch,
                            ParamIDs::deltaListen, ParamIDs::roleLock, ParamIDs::bypass })
    {
        const auto index = std::to_string (target.getValueTreeState().getParameter (id)->getParameterIndex());
        expected.insert (expected.end(), { "begin " + index, "set " + index, "end " + index });
    }
    EXPECT_EQ (host.events, expected);
}

// Each case edits a valid preset, saves it as a file, loads it into a new processor and states
// only what should differ from presetValues. An empty list of differences means the edit must have
// no effect on the recalled values.
TEST_F (PresetFiles, AcceptedValueForms)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> edit;
        std::vector<std::pair<const char*, float>> expected; // differences from the preset's values
    };
    // Builds an edit for one value. The closure keeps the two pointers and not the text behind
    // them, which is fine for string literals and parameter ids but would dangle for a temporary
    // string.
    const auto set = [] (const char* id, const char* text)
    { return [=] (juce::ValueTree& t) { paramOf (t, id).setProperty (StateFormat::value, text, nullptr); }; };
    // Joins several edits into one that runs them in order on the same tree. The edits are copied
    // into the closure, so it can outlive the braced list it was made from.
    const auto all = [] (std::vector<std::function<void (juce::ValueTree&)>> edits)
    {
        return [=] (juce::ValueTree& t)
        {
            for (const auto& e : edits)
                e (t);
        };
    };

    // The snapping case shows how text becomes a legal value: 0.1234 lands on 0.123, role 1.4 on
    // 1, and the switches 0.4 and 0.6 on 0 and 1. In the case with a NOTE child, the added child
    // sits at index 0 with 0.75, ahead of the PARAM holding 0.25, and 0.75 is what must be
    // applied.
    const std::vector<Case> cases {
        { "as written", [] (juce::ValueTree&) {}, {} },
        { "ends of the ranges",
          all ({ set (ParamIDs::complement, "0"), set (ParamIDs::preserve, "1"), set (ParamIDs::roleTarget, "3"),
                 set (ParamIDs::gainMatch, "1"), set (ParamIDs::deltaListen, "0"), set (ParamIDs::roleLock, "0"),
                 set (ParamIDs::bypass, "0") }),
          { { ParamIDs::complement, 0.0f }, { ParamIDs::preserve, 1.0f }, { ParamIDs::roleTarget, 3.0f },
            { ParamIDs::gainMatch, 1.0f }, { ParamIDs::deltaListen, 0.0f }, { ParamIDs::roleLock, 0.0f },
            { ParamIDs::bypass, 0.0f } } },
        { "whitespace around numbers",
          all ({ set (ParamIDs::complement, "  0.5 "), set (ParamIDs::roleTarget, "\t1\n"), set (ParamIDs::bypass, " 0") }),
          { { ParamIDs::complement, 0.5f }, { ParamIDs::roleTarget, 1.0f }, { ParamIDs::bypass, 0.0f } } },
        { "exponent and bare decimal point forms",
          all ({ set (ParamIDs::complement, "5e-1"), set (ParamIDs::preserve, "2.5E-1"), set (ParamIDs::roleTarget, "3e0"),
                 set (ParamIDs::gainMatch, "1."), set (ParamIDs::roleLock, "-0") }),
          { { ParamIDs::complement, 0.5f }, { ParamIDs::preserve, 0.25f }, { ParamIDs::roleTarget, 3.0f },
            { ParamIDs::gainMatch, 1.0f }, { ParamIDs::roleLock, 0.0f } } },
        { "snapped to the parameters' steps",
          all ({ set (ParamIDs::complement, "0.1234"), set (ParamIDs::preserve, ".5"), set (ParamIDs::roleTarget, "1.4"),
                 set (ParamIDs::deltaListen, "0.4"), set (ParamIDs::gainMatch, "0.6") }),
          { { ParamIDs::complement, 0.123f }, { ParamIDs::preserve, 0.5f }, { ParamIDs::roleTarget, 1.0f },
            { ParamIDs::deltaListen, 0.0f }, { ParamIDs::gainMatch, 1.0f } } },
        { "no stateVersion", [] (juce::ValueTree& t) { t.removeProperty (StateFormat::stateVersion, nullptr); }, {} },
        { "stateVersion 0", [] (juce::ValueTree& t) { t.setProperty (StateFormat::stateVersion, "0", nullptr); }, {} },
        { "stateVersion with spaces", [] (juce::ValueTree& t) { t.setProperty (StateFormat::stateVersion, " 1 ", nullptr); }, {} },
        { "the first child with the id counts, whatever its type",
          [] (juce::ValueTree& t)
          { t.addChild (juce::ValueTree ("NOTE", { { StateFormat::id, "complement" }, { StateFormat::value, "0.75" } }), 0, nullptr); },
          { { ParamIDs::complement, 0.75f } } },
        { "unknown children and attributes are ignored",
          [] (juce::ValueTree& t)
          {
              t.setProperty ("memberAlias", "Elsewhere", nullptr);
              t.appendChild (juce::ValueTree (StateFormat::compare, { { StateFormat::active, "7" } }), nullptr);
              // This child has the proper type but an id no parameter uses, and its value isn't a
              // number. It must not cause a refusal, so value checks are limited to the ids a
              // recall looks for.
              t.appendChild (juce::ValueTree (StateFormat::param, { { StateFormat::id, "mystery" }, { StateFormat::value, "x" } }), nullptr);
          },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The edit changes the tree in place, so every case starts from a new one. The file name
        // can be shared because each write replaces the previous content.
        auto tree = presetTree();
        c.edit (tree);
        const auto presetFile = file ("accepted.tavrelpreset");
        writeBytes (presetFile, textOf (tree));

        HostEvents host;
        TavrelAudioProcessor target;
        setValues (target, instanceValues);
        target.addListener (&host);
        EXPECT_FALSE (Presets::loadPresetFile (target.getValueTreeState(), presetFile).has_value());
        target.removeListener (&host);

        auto expected = presetValues;
        expected[groupIndex] = instanceValues[groupIndex];
        // The listed differences go on last, over the preset's values and the instance's group, so
        // a case names just the parameters it touched.
        for (const auto& [id, value] : c.expected)
            expected[indexOf (id)] = value;
        expectValues (target, expected);

        // The host records the legal value the parameter holds, not the text's raw number.
        EXPECT_EQ (host.lastValues.size(), 7u);
        // For the text 0.1234 the host must have received the normalised form of 0.123. Otherwise
        // its recorded automation would disagree with the parameter.
        for (const auto& [index, value] : host.lastValues)
            EXPECT_NEAR (value, target.getParameters()[index]->getValue(), 1.0e-6f) << "parameter " << index;
    }
}

// The starting values differ from those in the valid preset, so a single value applied before the
// refusal would be visible. All cases give the same message, whether the fault is in the file, the
// XML or one value.
TEST_F (PresetFiles, RefusedFilesApplyNothing)
{
    struct Case
    {
        const char* name;
        // Receives the path the load will use and puts something there, or nothing at all for the
        // case of a missing file.
        std::function<void (const juce::File&)> make;
    };
    const auto fromTree = [] (std::function<void (juce::ValueTree&)> edit)
    {
        return [=] (const juce::File& f)
        {
            // The tree is a local variable passed by reference, so an edit may change it or put a
            // different tree in its place, and whatever it then holds is written.
            auto tree = presetTree();
            edit (tree);
            writeBytes (f, textOf (tree));
        };
    };
    // This captures fromTree by reference and is called within this test alone, while the inner
    // closure, which is stored in the table, takes copies.
    const auto value = [&] (const char* id, const char* text)
    { return fromTree ([=] (juce::ValueTree& t) { paramOf (t, id).setProperty (StateFormat::value, text, nullptr); }); };
    const auto raw = [] (std::string bytes) { return [=] (const juce::File& f) { writeBytes (f, bytes); }; };

    // The bad bypass cases matter because bypass is recalled last: had the values been applied
    // while being read, complement would already have moved from 0.8 to 0.25. The role 3.0001
    // would snap to a legal 3, so its refusal shows that the range is checked on the number as
    // written, before snapping.
    const std::vector<Case> cases {
        { "complement above its range", value (ParamIDs::complement, "1.2") },
        { "complement below its range", value (ParamIDs::complement, "-0.001") },
        { "a word", value (ParamIDs::complement, "abc") },
        { "hexadecimal", value (ParamIDs::complement, "0x1") },
        { "leading plus", value (ParamIDs::complement, "+0.5") },
        { "infinity", value (ParamIDs::complement, "inf") },
        { "not a number", value (ParamIDs::complement, "nan") },
        { "overflows to infinity", value (ParamIDs::preserve, "1e999") },
        { "decimal comma", value (ParamIDs::preserve, "0,5") },
        { "number followed by text", value (ParamIDs::preserve, "0.5 dB") },
        { "empty value", value (ParamIDs::preserve, "") },
        { "blank value", value (ParamIDs::preserve, "   ") },
        { "role beyond Tail", value (ParamIDs::roleTarget, "3.0001") },
        { "last recalled switch out of range", value (ParamIDs::bypass, "2") },
        { "last recalled switch negative", value (ParamIDs::bypass, "-1") },
        { "missing bypass, no stateVersion",
          fromTree ([] (juce::ValueTree& t)
                    {
                        // A missing version is accepted by itself, as the test above shows.
                        // Removing both establishes that an unversioned file must still be
                        // complete.
                        t.removeProperty (StateFormat::stateVersion, nullptr);
                        t.removeChild (paramOf (t, ParamIDs::bypass), nullptr);
                    }) },
        { "bypass without a value",
          fromTree ([] (juce::ValueTree& t) { paramOf (t, ParamIDs::bypass).removeProperty (StateFormat::value, nullptr); }) },
        { "first child with the id is bad even though a later PARAM is good",
          fromTree ([] (juce::ValueTree& t)
                    { t.addChild (juce::ValueTree ("NOTE", { { StateFormat::id, "complement" }, { StateFormat::value, "abc" } }), 0, nullptr); }) },
        { "first child with the id has no value",
          fromTree ([] (juce::ValueTree& t) { t.addChild (juce::ValueTree ("NOTE", { { StateFormat::id, "bypass" } }), 0, nullptr); }) },
        { "another root element",
          fromTree ([] (juce::ValueTree& t)
                    {
                        // The type of an existing ValueTree can't be changed, so a new root takes
                        // over the properties and children. The assignment then makes the caller's
                        // variable refer to that root. The rest of the preset stays valid, leaving
                        // the root name as the sole difference.
                        juce::ValueTree other ("Other");
                        other.copyPropertiesAndChildrenFrom (t, nullptr);
                        t = other;
                    }) },
        { "root name in another case",
          fromTree ([] (juce::ValueTree& t)
                    {
                        // Differs from the expected root in the case of one letter, so the name
                        // has to be compared exactly.
                        juce::ValueTree other ("tavrel");
                        other.copyPropertiesAndChildrenFrom (t, nullptr);
                        t = other;
                    }) },
        { "stateVersion 2", fromTree ([] (juce::ValueTree& t) { t.setProperty (StateFormat::stateVersion, "2", nullptr); }) },
        { "unparsable XML", raw (textOf (presetTree()).substr (0, 120)) },
        { "not XML at all", raw ("complement=0.5\n") },
        { "empty file", raw ("") },
        { "only a byte order mark", raw ("\xEF\xBB\xBF") },
        { "not UTF-8",
          [] (const juce::File& f)
          {
              auto tree = presetTree();
              // The marker is plain ASCII that the XML writer leaves as it is. It is swapped for
              // raw bytes after conversion, because a juce::String is meant to hold valid text and
              // can't carry these. The bytes FF and FE occur nowhere in valid UTF-8.
              tree.setProperty ("note", "@@", nullptr);
              auto text = textOf (tree);
              text.replace (text.find ("@@"), 2, "\xFF\xFE");
              writeBytes (f, text);
          } },
        { "a value defined in another file through the document type",
          [] (const juce::File& f)
          {
              // The entity stands for 0.5, a value complement would accept if it were written
              // directly. The refusal therefore concerns where the value comes from and not its
              // size.
              writeBytes (f.getSiblingFile ("defs.dtd"), "<!ENTITY v \"0.5\">");
              auto tree = presetTree();
              paramOf (tree, ParamIDs::complement).setProperty (StateFormat::value, "@@", nullptr);
              // The header is left out because the document type has to stand between the XML
              // declaration and the root element, so both are written by hand below.
              auto text = tree.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader()).toStdString();
              // The entity reference is put in after conversion, since the XML writer would escape
              // its ampersand and turn it into ordinary text.
              text.replace (text.find ("@@"), 2, "&v;");
              writeBytes (f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<!DOCTYPE Tavrel SYSTEM \"defs.dtd\">\r\n" + text);
          } },
        { "no file at all", [] (const juce::File&) {} },
        { "a folder with the preset's name", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory().wasOk()); } },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case has its own file name. The case without a file needs a path nothing has been
        // written to, and the last case creates a folder where others write a file.
        const auto presetFile = file ("refused" + juce::String (n++) + ".tavrelpreset");
        c.make (presetFile);

        HostEvents host;
        TavrelAudioProcessor target;
        setValues (target, instanceValues);
        target.addListener (&host);
        expectMessage (Presets::loadPresetFile (target.getValueTreeState(), presetFile), Presets::couldNotBeLoaded());
        target.removeListener (&host);

        expectValues (target, instanceValues);
        // Equal values alone would miss a change that was made and then undone. An empty event
        // list also rules out that, as well as gestures without a change.
        EXPECT_TRUE (host.events.empty());
    }
}

TEST_F (PresetFiles, RefusedTreeReturnsFalseWithoutTouchingTheParameters)
{
    TavrelAudioProcessor target;
    setValues (target, instanceValues);

    // A default ValueTree is invalid, with no type or children, and must be refused like a bad
    // preset.
    EXPECT_FALSE (Presets::applyPresetTree (target.getValueTreeState(), juce::ValueTree()));
    auto tree = presetTree();
    paramOf (tree, ParamIDs::bypass).setProperty (StateFormat::value, "1.5", nullptr);
    EXPECT_FALSE (Presets::applyPresetTree (target.getValueTreeState(), tree));
    expectValues (target, instanceValues);

    // Restores the one bad value in the same tree, so the success that follows shows that 1.5 was
    // the reason for the refusal.
    paramOf (tree, ParamIDs::bypass).setProperty (StateFormat::value, "1", nullptr);
    EXPECT_TRUE (Presets::applyPresetTree (target.getValueTreeState(), tree));
    auto expected = presetValues;
    expected[groupIndex] = instanceValues[groupIndex];
    expectValues (target, expected);
}

TEST_F (PresetFiles, OversizedFilesAreRefused)
{
    // The same valid preset padded inside its root: a few megabytes still load, far more do not.
    const auto padded = [] (int bytes)
    {
        auto tree = presetTree();
        // The padding is an attribute a recall ignores, so the two files differ in length alone.
        // The preset's own text adds little to the requested size.
        tree.setProperty ("padding", juce::String::repeatedString ("x", bytes), nullptr);
        return textOf (tree);
    };

    // The sizes are 3145728 and 5242880 bytes of padding, so the limit has to lie between them.
    // Moving it beyond either means choosing new sizes here.
    writeBytes (file ("large.tavrelpreset"), padded (3 * 1024 * 1024));
    writeBytes (file ("huge.tavrelpreset"), padded (5 * 1024 * 1024));

    TavrelAudioProcessor target;
    setValues (target, instanceValues);
    // The oversized file goes first, while the instance still has its own values. After the
    // smaller file had loaded, both files' values would already be in place and a wrongly accepted
    // one would go unnoticed.
    expectMessage (Presets::loadPresetFile (target.getValueTreeState(), file ("huge.tavrelpreset")), Presets::couldNotBeLoaded());
    expectValues (target, instanceValues);

    EXPECT_FALSE (Presets::loadPresetFile (target.getValueTreeState(), file ("large.tavrelpreset")).has_value());
    auto expected = presetValues;
    expected[groupIndex] = instanceValues[groupIndex];
    expectValues (target, expected);
}

//==============================================================================
// Save

TEST_F (PresetFiles, SaveForcesThePresetExtensionAndWritesTheFrameworksXmlText)
{
    TavrelAudioProcessor source;
    setValues (source, presetValues);
    // copyState() returns a separate copy, so the properties added below don't reach the
    // processor.
    auto tree = source.getValueTreeState().copyState();
    // Attributes past the wrap column, so the file shows the framework's wrapping.
    tree.setProperty ("comment", "A note long enough to carry the root element past its wrap column", nullptr);
    tree.setProperty ("tail", "1", nullptr);
    const auto expectedText = textOf (tree);

    // The framework's default text: declaration, CR LF line ends, attributes wrapped.
    ASSERT_EQ (expectedText.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
    // The eight spaces line the attribute up with the first one, which follows the eight
    // characters of "<Tavrel ". This makes sure the sample really wraps before its bytes are
    // compared.
    ASSERT_NE (expectedText.find ("\r\n        tail=\"1\""), std::string::npos);

    // What follows the last dot is replaced, so Kick.Top loses "Top", and an extension in capitals
    // comes out in small letters. A name that is just the extension stays as it is.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "Drums", "Drums.tavrelpreset" },
        { "Drums.xml", "Drums.tavrelpreset" },
        { "Drums.tavrelpreset", "Drums.tavrelpreset" },
        { "Drums.TAVRELPRESET", "Drums.tavrelpreset" },
        { "Kick.Top", "Kick.tavrelpreset" },
        { ".tavrelpreset", ".tavrelpreset" },
    };

    int n = 0;
    for (const auto& [chosen, written] : cases)
    {
        SCOPED_TRACE (chosen);
        // Several cases lead to Drums.tavrelpreset. In a shared folder the second one would meet
        // the first one's file and be refused as already existing.
        const auto folder = freshFolder ("save" + juce::String (n++));

        EXPECT_FALSE (Presets::savePresetTo (tree, folder.getChildFile (chosen)).has_value());
        // Comparing the whole folder also catches a temporary file left behind by a successful
        // save.
        EXPECT_EQ (contentsOf (folder), std::set<std::string> { written });

        const auto bytes = bytesOf (folder.getChildFile (written));
        EXPECT_EQ (bytes, expectedText);
        // Visits every line feed and requires a carriage return before it. Testing i > 0 first
        // keeps the index from running below the start when the text begins with a line feed.
        for (size_t i = bytes.find ('\n'); i != std::string::npos; i = bytes.find ('\n', i + 1))
            ASSERT_TRUE (i > 0 && bytes[i - 1] == '\r') << "bare line feed at " << i;
    }
}

TEST_F (PresetFiles, AnotherNameForAnExistingPresetIsRefusedWhileChoosingItReplacesIt)
{
    const auto existing = file ("Drums.tavrelpreset");
    // Not a valid preset, so replacing the file can't depend on reading its old content. It also
    // differs from the new text, which makes an overwrite visible.
    const std::string oldBytes = "old preset bytes";
    writeBytes (existing, oldBytes);
    const auto tree = presetTree();

    // On Windows a name that differs only in case is the existing file itself, as its save
    // dialog shows it; on Linux it is another name.
    std::vector<const char*> otherNames { "Drums", "Drums.xml" };
   #if ! JUCE_WINDOWS
    otherNames.push_back ("Drums.TAVRELPRESET");
   #endif
    for (const char* chosen : otherNames)
    {
        SCOPED_TRACE (chosen);
        // The name chosen and the name written differ here: "Drums" leads to Drums.tavrelpreset, a
        // file the user hasn't picked. Replacement needs that exact file to be chosen.
        expectMessage (Presets::savePresetTo (tree, file (chosen)), Presets::alreadyExists());
        EXPECT_EQ (bytesOf (existing), oldBytes);
        EXPECT_EQ (contentsOf (temporary.folder), std::set<std::string> { "Drums.tavrelpreset" });
    }
   #if JUCE_WINDOWS
    EXPECT_FALSE (Presets::savePresetTo (tree, file ("DRUMS.TAVRELPRESET")).has_value());
    EXPECT_EQ (bytesOf (existing), textOf (tree));
    EXPECT_EQ (contentsOf (temporary.folder).size(), 1u) << "one file, whatever case its name keeps";
    // Puts the old content back, otherwise the final save would find its own text there already
    // and its check would pass without a write.
    writeBytes (existing, oldBytes);
   #endif

    EXPECT_FALSE (Presets::savePresetTo (tree, existing).has_value());
    EXPECT_EQ (bytesOf (existing), textOf (tree));
    EXPECT_EQ (contentsOf (temporary.folder), std::set<std::string> { "Drums.tavrelpreset" });
}

// No message is returned in either case, as with a cancelled dialog. An empty result from a save
// therefore doesn't by itself mean that a file exists.
TEST_F (PresetFiles, NothingChosenOrNothingToWriteWritesNothing)
{
    EXPECT_FALSE (Presets::savePresetTo (presetTree(), juce::File()).has_value());
    EXPECT_FALSE (Presets::savePresetTo (juce::ValueTree(), file ("Drums")).has_value());
    EXPECT_TRUE (contentsOf (temporary.folder).empty());
}

// Each case prepares a folder in which the save has to fail, then compares the folder's entries
// before and after. An empty File from prepare means the case can't be set up on this system.
TEST_F (PresetFiles, FailedSavesReportAndLeaveNoTraces)
{
    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File& folder)> prepare; // returns the chosen file
    };

    const std::vector<Case> cases {
        { "parent is a regular file",
          [] (const juce::File& folder)
          {
              EXPECT_TRUE (folder.getChildFile ("blocker").replaceWithText ("a file, not a folder"));
              return folder.getChildFile ("blocker").getChildFile ("Drums");
          } },
        { "parent does not exist (and is not created)",
          [] (const juce::File& folder) { return folder.getChildFile ("missing").getChildFile ("Drums.tavrelpreset"); } },
        // Links that this system cannot make (a file link under Wine) leave their case out.
        { "target is a link to another file",
          [] (const juce::File& folder)
          {
              // This file holds known text, so a save that wrote through the link would be noticed
              // by its content even though the list of names stays the same.
              const auto elsewhere = folder.getChildFile ("elsewhere.txt");
              EXPECT_TRUE (elsewhere.replaceWithText ("keep"));
              return makeFileLink (elsewhere, folder.getChildFile ("Link.tavrelpreset")) ? folder.getChildFile ("Link.tavrelpreset")
                                                                                           : juce::File();
          } },
        { "target is a dangling link",
          [] (const juce::File& folder)
          {
              // Writing through this link would create nowhere.txt in the same folder, which the
              // comparison of entries would reveal.
              return makeFileLink (folder.getChildFile ("nowhere.txt"), folder.getChildFile ("Dangling.tavrelpreset"))
                         ? folder.getChildFile ("Dangling.tavrelpreset")
                         : juce::File();
          } },
        { "target is a link to a folder",
          [] (const juce::File& folder)
          {
              // The link's target lies inside the case's folder, so anything written through the
              // link would appear in the listing below this name.
              const auto elsewhere = folder.getChildFile ("elsewhere");
              EXPECT_TRUE (elsewhere.createDirectory().wasOk());
              return makeFolderLink (elsewhere, folder.getChildFile ("Kit.tavrelpreset")) ? folder.getChildFile ("Kit.tavrelpreset")
                                                                                          : juce::File();
          } },
        { "target is a folder (the temporary file is written, the rename fails)",
          [] (const juce::File& folder)
          {
              EXPECT_TRUE (folder.getChildFile ("Kit.tavrelpreset").createDirectory().wasOk());
              return folder.getChildFile ("Kit.tavrelpreset");
          } },
    };

    const auto tree = presetTree();
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = freshFolder ("fail" + juce::String (n++));
        const auto chosen = c.prepare (folder);
        if (chosen == juce::File())
            continue;
        // Taken after the preparation, so the blockers, links and folders made for the case count
        // as part of the starting state.
        const auto before = contentsOf (folder);

        expectMessage (Presets::savePresetTo (tree, chosen), Presets::couldNotBeSaved());
        // Equal entries mean that no temporary file remained, that a missing parent wasn't
        // created, and that the names occupying the target are still there.
        EXPECT_EQ (contentsOf (folder), before);
        if (folder.getChildFile ("elsewhere.txt").exists())
        {
            EXPECT_EQ (bytesOf (folder.getChildFile ("elsewhere.txt")), "keep");
        }
    }
}

//==============================================================================
// Listing and menu names

TEST_F (PresetFiles, ListingHoldsThePresetFilesOfTheFolderOnly)
{
    // The content is a single letter, so the three files are listed by name without being checked
    // as presets. An unusable one appears in the menu and is refused when loaded.
    for (const char* name : { "b.tavrelpreset", "a.tavrelpreset", ".tavrelpreset", "notes.txt", "b.tavrelpreset.bak" })
        writeBytes (file (name), "x");
    ASSERT_TRUE (file ("x.tavrelpreset").createDirectory().wasOk());
    // Lies one level down, inside a folder whose own name ends like a preset. Neither the folder
    // nor this file may be listed.
    writeBytes (file ("x.tavrelpreset/inner.tavrelpreset"), "x");

    std::set<std::string> listed;
    const auto presets = Presets::listUserPresets (temporary.folder);
    for (const auto& f : presets)
    {
        EXPECT_EQ (f.getParentDirectory(), temporary.folder);
        listed.insert (f.getFileName().toStdString());
    }
    // The count is checked beside the set because a set would hide a file that was listed twice.
    EXPECT_EQ (presets.size(), 3u);
    EXPECT_EQ (listed, (std::set<std::string> { "a.tavrelpreset", "b.tavrelpreset", ".tavrelpreset" }));

    // A missing folder, a regular file and an empty path all give an empty list, so callers need
    // no check of their own first.
    EXPECT_TRUE (Presets::listUserPresets (file ("does-not-exist")).empty());
    EXPECT_TRUE (Presets::listUserPresets (file ("notes.txt")).empty());
    EXPECT_TRUE (Presets::listUserPresets (juce::File()).empty());
}

TEST (PresetMenuNames, NameIsTheFileNameBeforeItsLastDotUnlessThatDotLeadsTheName)
{
    // The position of the last dot decides. In "..tavrelpreset" it is at index 1, leaving "." as
    // the name, while in ".tavrelpreset" it is at index 0 and the whole name is kept. Earlier
    // dots, as in my.kick, stay in the name.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "b.tavrelpreset", "b" },
        { "a.tavrelpreset", "a" },
        { ".tavrelpreset", ".tavrelpreset" },
        { "my.kick.tavrelpreset", "my.kick" },
        { ".hidden.tavrelpreset", ".hidden" },
        { "..tavrelpreset", "." },
        { "Snare Top.tavrelpreset", "Snare Top" },
        { "plain", "plain" },
    };
    // The path is merely put together, and no such file needs to exist for its name to be derived.
    for (const auto& [name, menuName] : cases)
        EXPECT_EQ (Presets::menuNameOf (juce::File ("/presets").getChildFile (name)), juce::String (menuName)) << name;
}

//==============================================================================
// Where presets live. The lookups are pointed at the user folders of an empty temporary folder, so
// the user's real folders are never looked at or touched.

namespace
{
    class PresetFolders : public ::testing::Test
    {
    protected:
        juce::File roaming (const juce::String& relativePath) const { return user.roaming().getChildFile (relativePath); }
        juce::File documents (const juce::String& relativePath) const { return user.documents().getChildFile (relativePath); }

        ScopedUserFolders user { false };
    };
} // namespace

TEST_F (PresetFolders, WithoutAnApplicationDataFolderThereIsNoFolderAndNothingIsCreated)
{
    // An empty File is the answer when the base folder is missing, not a path that doesn't exist
    // yet. Callers can tell from it that there is nowhere to look.
    EXPECT_EQ (Presets::makerDataFolder ("Tavrel", "Presets"), juce::File());
    EXPECT_EQ (Presets::userPresetFolder(), juce::File());
    EXPECT_TRUE (contentsOf (user.folder()).empty());
}

TEST_F (PresetFolders, MakerFolderIsComposedBelowTheApplicationDataFolderWithoutCreatingIt)
{
    ASSERT_TRUE (user.roaming().createDirectory().wasOk());
    const auto before = contentsOf (user.roaming());

    EXPECT_EQ (Presets::makerDataFolder ("Tavrel", "Presets"), roaming ("QUILLMEREFX/Tavrel/Presets"));
    // An empty second part gives the product's folder itself.
    EXPECT_EQ (Presets::makerDataFolder ("Tavrel", ""), roaming ("QUILLMEREFX/Tavrel"));
    EXPECT_EQ (Presets::userPresetFolder(), roaming ("QUILLMEREFX/Tavrel/Presets"));
    // The lookups returned paths that don't exist on disk, and asking for them must not have
    // created any part of them.
    EXPECT_EQ (contentsOf (user.roaming()), before);
    EXPECT_FALSE (user.documents().exists());
}

TEST_F (PresetFolders, AnExistingDocumentsPresetFolderWins)
{
    ASSERT_TRUE (user.roaming().createDirectory().wasOk());
    const auto fallback = roaming ("QUILLMEREFX/Tavrel/Presets");

    // Only the complete folder counts, and only as a folder.
    ASSERT_TRUE (documents ("QUILLMEREFX/Tavrel").createDirectory().wasOk());
    // The parent folder exists in the documents but Presets below it doesn't, so the application
    // data path is still the answer.
    EXPECT_EQ (Presets::userPresetFolder(), fallback);
    ASSERT_TRUE (documents ("QUILLMEREFX/Tavrel/Presets").replaceWithText ("not a folder"));
    EXPECT_EQ (Presets::userPresetFolder(), fallback);

    // The file has to go first, because a folder can't be created under a name a file is using.
    ASSERT_TRUE (documents ("QUILLMEREFX/Tavrel/Presets").deleteFile());
    ASSERT_TRUE (documents ("QUILLMEREFX/Tavrel/Presets").createDirectory().wasOk());
    EXPECT_EQ (Presets::userPresetFolder(), documents ("QUILLMEREFX/Tavrel/Presets"));
}

#if ! JUCE_WINDOWS
TEST_F (PresetFolders, TheDocumentsFolderIsTheOneTheDesktopNames)
{
    // A desktop in another language keeps the documents elsewhere and names the place in its
    // user directories file.
    ASSERT_TRUE (user.roaming().createDirectory().wasOk());
    ASSERT_TRUE (roaming ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
    const auto home = user.folder();
    ASSERT_TRUE (home.getChildFile ("Dokumente/QUILLMEREFX/Tavrel/Presets").createDirectory().wasOk());
    // The usual documents folder gets a complete preset folder as well. With both present, the
    // result shows that the named place takes precedence and isn't chosen merely because the other
    // is missing.
    ASSERT_TRUE (documents ("QUILLMEREFX/Tavrel/Presets").createDirectory().wasOk());

    EXPECT_EQ (Presets::userPresetFolder(), home.getChildFile ("Dokumente/QUILLMEREFX/Tavrel/Presets"));
}
#endif
