// The preset box as the user meets it: the factory programs alone while there is no user preset,
// a preset saved through the save dialog listed under USER and recalled from there, and a broken
// preset file refused with a warning while the box returns to the current factory program.
// The user folders are a temporary folder's throughout, so the user's own presets are never touched.

#include "editor/EditorTestHelpers.h"
#include "helpers/MessageLoop.h"
#include "helpers/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <cwchar>
#endif

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // Messages, timers and asynchronous callbacks are delivered on this thread only while its loop
    // runs, so a test that waits without pumping would see nothing happen.
    void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // A flat count of the box's menu. User presets are counted twice over, in items and by name in
    // userItems: eight factory programs and two presets give items = 10 with two names.
    struct MenuShape
    {
        int items = 0, separators = 0, headings = 0;
        juce::StringArray userItems;
    };

    MenuShape shapeOf (juce::ComboBox& box)
    {
        MenuShape shape;
        // A heading decides for the entries after it until the next heading; a separator does not
        // change it. Entries before the first heading therefore count as factory programs.
        bool inUser = false;
        // The iterator starts before the first entry, so next() must succeed before getItem() is
        // called.
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                ++shape.separators;
            else if (item.isSectionHeader)
            {
                ++shape.headings;
                inUser = item.text == "USER";
            }
            else
            {
                ++shape.items;
                if (inUser)
                    shape.userItems.add (item.text);
            }
        }
        return shape;
    }

    template <typename Type>
    Type* onDesktop()
    {
        // Gives the first window of the type, or null. The desktop does not hand over ownership
        // and the pointer dies with the window, so callers ask again after pumping rather than
        // keep it.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = dynamic_cast<Type*> (desktop.getComponent (i)))
                return c;
        return nullptr;
    }

    /** The warning box on the screen with this title, closed again once seen. */
    bool warningWasShown (const juce::String& title)
    {
        pump();
        auto* alert = onDesktop<juce::AlertWindow>();
        if (alert == nullptr)
            return false;
        // The title is compared before the box is dismissed, since the alert may be deleted once
        // its modal state has ended and the loop has run. A box with another title is closed too,
        // so that it cannot stay modal into the next test.
        const bool matches = alert->getName() == title;
        alert->exitModalState (0);
        pump();
        return matches;
    }

    // A complete preset without a group parameter, which lets the recall test show that the
    // layer's group is left alone.
    const char* const validPreset = R"(<?xml version="1.0" encoding="UTF-8"?>
<Tavrel><PARAM id="complement" value="0.8"/><PARAM id="preserve" value="0.1"/><PARAM id="roleTarget" value="2"/>
<PARAM id="gainMatch" value="0"/><PARAM id="deltaListen" value="0"/><PARAM id="roleLock" value="1"/><PARAM id="bypass" value="0"/></Tavrel>)";
} // namespace

TEST (PresetBox, WithoutUserPresetsItHoldsTheEightFactoryProgramsOnly)
{
    // Declared first and so destroyed last: the temporary folders outlive the processor and the
    // editor. The editor in turn goes before the processor it refers to.
    ScopedHome home;
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    auto& box = *childWithId<juce::ComboBox> (*e, "preset-box");
    const auto shape = shapeOf (box);
    EXPECT_EQ (shape.items, 8);
    EXPECT_EQ (shape.separators, 0);
    EXPECT_EQ (shape.headings, 0);
    EXPECT_EQ (box.getItemText (1), "Kick Stack");
    // Ids are the program number plus one, because a combo box uses id 0 for "nothing selected".
    // Program 0 is id 1, and id 2 below gives program 1.
    EXPECT_EQ (box.getSelectedId(), 1);

    // A factory program from the box: its values, and the box stays on it.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ (p.captureParameters().complement, 0.45f);
    // The selection is read again after a tick, so a refresh that put the box back on another
    // entry would show.
    e->tick();
    EXPECT_EQ (box.getSelectedId(), 2);
}

TEST (PresetBox, UserPresetsAreListedUnderUserAndRecalled)
{
    ScopedHome home;
    // The files must be there before the editor opens, as the menu is examined straight
    // afterwards.
    ASSERT_TRUE (home.presetFolder().createDirectory().wasOk());
    ASSERT_TRUE (home.presetFolder().getChildFile ("Soft Kick.tavrelpreset").replaceWithText (validPreset));
    ASSERT_TRUE (home.presetFolder().getChildFile (".tavrelpreset").replaceWithText (validPreset));
    ASSERT_TRUE (home.presetFolder().getChildFile ("notes.txt").replaceWithText ("not a preset"));

    LargeScreen screen;
    TavrelAudioProcessor p;
    // The parameter counts from zero and the captured group from one: 4.0 here is the group 5
    // expected below.
    p.setParameterById (ParamIDs::groupId, 4.0f);
    OpenEditor e (p);
    auto& box = *childWithId<juce::ComboBox> (*e, "preset-box");
    const auto shape = shapeOf (box);
    // Eight factory programs and two presets; notes.txt has another extension and is not listed.
    EXPECT_EQ (shape.items, 10);
    EXPECT_EQ (shape.separators, 1);
    EXPECT_EQ (shape.headings, 1);
    EXPECT_TRUE (shape.userItems.contains ("Soft Kick"));
    EXPECT_TRUE (shape.userItems.contains (".tavrelpreset")) << "a file that is all extension keeps its full name";

    // The test does not rely on the order of the two files: if Soft Kick is not the first, it must
    // be at index 1.
    const int index = e->getUserPresetFiles()[0].getFileName() == "Soft Kick.tavrelpreset" ? 0 : 1;
    // The synchronous notification makes the recall happen inside this call, so the parameters can
    // be captured on the next line.
    box.setSelectedId (TavrelAudioProcessorEditor::userPresetIdBase + index, juce::sendNotificationSync);
    const auto recalled = p.captureParameters();
    EXPECT_FLOAT_EQ (recalled.complement, 0.8f);
    EXPECT_FLOAT_EQ (recalled.preserve, 0.1f);
    EXPECT_EQ (recalled.roleTarget, (int) LayerRole::Body);
    EXPECT_TRUE (recalled.roleLock);
    EXPECT_EQ (recalled.group, 5) << "a preset never moves the layer to another group";
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (box.getSelectedId(), TavrelAudioProcessorEditor::userPresetIdBase + index) << "the box keeps showing the preset";
}

TEST (PresetBox, ABrokenPresetIsRefusedWithAWarningAndTheBoxReturnsToTheFactoryProgram)
{
    const bool display = prepareDisplayForWindows();
    ScopedHome home;
    ASSERT_TRUE (home.presetFolder().createDirectory().wasOk());
    // The text breaks off inside the PARAM tag, so it is not well-formed XML although a value can
    // already be read from it.
    ASSERT_TRUE (home.presetFolder().getChildFile ("Broken.tavrelpreset").replaceWithText ("<Tavrel><PARAM id=\"complement\" value=\"1.2\""));

    LargeScreen screen;
    TavrelAudioProcessor p;
    p.setCurrentProgram (3);
    OpenEditor e (p);
    auto& box = *childWithId<juce::ComboBox> (*e, "preset-box");
    // Taken after program 3 is set, so equality below means that not even one value of the broken
    // file got through.
    const auto before = p.captureParameters();

    // The base id alone is index 0, the one file in the folder.
    box.setSelectedId (TavrelAudioProcessorEditor::userPresetIdBase, juce::sendNotificationSync);
    EXPECT_TRUE (p.captureParameters() == before) << "nothing changed";
    EXPECT_EQ (box.getSelectedId(), 4) << "back on the current factory program";
    EXPECT_EQ (e->getLastWarning().title, "Preset could not be loaded");
    EXPECT_EQ (e->getLastWarning().text, "The preset file is corrupt, incomplete, or invalid.");
    // The recorded warning above is checked on every machine; the box itself needs a display.
    if (display)
    {
        EXPECT_TRUE (warningWasShown ("Preset could not be loaded"));
    }
}

#if ! JUCE_WINDOWS
// Linux has no save dialog of its own for the framework to call: its own dialog is the window's.
TEST (PresetBox, SavePresetWritesThroughTheSaveDialogAndTheNewPresetAppearsUnderUser)
{
    if (! prepareDisplayForWindows())
        GTEST_SKIP() << "the save dialog needs a display";
    ScopedHome home;
    LargeScreen screen;
    TavrelAudioProcessor p;
    p.setParameterById (ParamIDs::complement, 0.55f);
    OpenEditor e (p);

    click (*childWithId<juce::Button> (*e, "settings-button"));
    click (*childWithId<juce::Button> (*e, "save-preset-button"));
    tavrel::test::pumpUntil ([] { return onDesktop<juce::FileChooserDialogBox>() != nullptr; });

    auto* dialog = onDesktop<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr) << "no save dialog on the screen";
    EXPECT_EQ (dialog->getName(), "Save Tavrel preset");
    auto* browser = childWithId<juce::FileBrowserComponent> (*dialog, "");
    // If the lookup by id finds nothing, the browser is sought by type two levels down, among the
    // children of the dialog's own children.
    if (browser == nullptr)
        for (auto* c : dialog->getChildren())
            for (auto* inner : c->getChildren())
                if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (inner))
                    browser = b;
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (home.presetFolder().isDirectory()) << "the folder is made before the dialog opens";
    EXPECT_EQ (browser->getRoot(), home.presetFolder());

    // "Drums" without an extension: written as Drums.tavrelpreset.
    browser->setFileName ("Drums");
    juce::TextButton* save = nullptr;
    for (auto* c : dialog->getChildren())
        for (auto* inner : c->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (inner); b != nullptr && b->getButtonText() == "Save")
                save = b;
    ASSERT_NE (save, nullptr);
    click (*save);
    const auto written = home.presetFolder().getChildFile ("Drums.tavrelpreset");
    // Waits for both, because the file may exist while the dialog is still closing. After this the
    // dialog, browser and button pointers must not be used.
    tavrel::test::pumpUntil ([&] { return written.existsAsFile() && onDesktop<juce::FileChooserDialogBox>() == nullptr; });

    ASSERT_TRUE (written.existsAsFile());
    // The closing quote is left out so that further digits, as in 0.5500000119, still match.
    EXPECT_TRUE (written.loadFileAsString().contains ("\"complement\" value=\"0.55"));
    const auto shape = shapeOf (*childWithId<juce::ComboBox> (*e, "preset-box"));
    EXPECT_EQ (shape.userItems, juce::StringArray ("Drums"));
}
#else
namespace
{
    /** A top-level window of this process with this title, as the system shows it. */
    HWND windowTitled (const wchar_t* title)
    {
        // EnumWindows takes a plain function pointer, which a capturing lambda cannot become, so
        // the title and the result travel through the LPARAM.
        struct Search
        {
            const wchar_t* title;
            HWND found = nullptr;
        } search { title };
        EnumWindows ([] (HWND w, LPARAM p) -> BOOL
                     {
                         auto& s = *reinterpret_cast<Search*> (p);
                         DWORD process = 0;
                         GetWindowThreadProcessId (w, &process);
                         // Zeroed, so a window without a title compares as an empty string. Titles
                         // are cut to 127 characters.
                         wchar_t text[128] {};
                         GetWindowTextW (w, text, 128);
                         // Another program may have a window with the same title, hence the
                         // process check.
                         if (process == GetCurrentProcessId() && IsWindowVisible (w) && std::wcscmp (text, s.title) == 0)
                         {
                             s.found = w;
                             // FALSE ends the enumeration at the first match.
                             return FALSE;
                         }
                         return TRUE;
                     },
                     reinterpret_cast<LPARAM> (&search));
        return search.found;
    }
} // namespace

// On Windows the system's own save dialog is shown, as Windows users expect; saving through it is
// the same savePresetTo as everywhere (tests/state/PresetTests.cpp).
TEST (PresetBox, SavePresetOpensTheSystemsSaveDialogOnThePresetFolderAndCancellingWritesNothing)
{
    ScopedHome home;
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);

    click (*childWithId<juce::Button> (*e, "settings-button"));
    click (*childWithId<juce::Button> (*e, "save-preset-button"));
    tavrel::test::pumpUntil ([] { return windowTitled (L"Save Tavrel preset") != nullptr; });
    const auto dialog = windowTitled (L"Save Tavrel preset");
    ASSERT_NE (dialog, nullptr) << "no save dialog on the screen";
    EXPECT_TRUE (home.presetFolder().isDirectory()) << "the folder is made before the dialog opens";

    // This is the message a Cancel button sends. It is posted, not sent, so the test does not
    // block while the dialog handles it.
    PostMessageW (dialog, WM_COMMAND, IDCANCEL, 0);
    tavrel::test::pumpUntil ([] { return windowTitled (L"Save Tavrel preset") == nullptr; });
    EXPECT_EQ (windowTitled (L"Save Tavrel preset"), nullptr);
    // The window can vanish before the chooser's callback has run; the extra 200 ms give a file
    // written by mistake time to appear.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (home.presetFolder().findChildFiles (juce::File::findFiles, false).isEmpty());
    EXPECT_TRUE (shapeOf (*childWithId<juce::ComboBox> (*e, "preset-box")).userItems.isEmpty());
}
#endif
