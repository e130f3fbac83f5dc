#pragma once

#include "editor/BackgroundCache.h"
#include "editor/EditorLayout.h"
#include "editor/EditorPainting.h"
#include "editor/EditorReadouts.h"
#include "editor/RoleFieldControl.h"
#include "editor/Overlay.h"
#include "editor/RenameField.h"
#include "editor/SettingsCard.h"
#include "editor/TickReadouts.h"
#include "editor/help/TavrelHelpCard.h"
#include "editor/TavrelLookAndFeel.h"
#include "processor/TavrelAudioProcessor.h"
#include "editor/SupportIdentity.h"
#include "support/Reminder.h"
#include "state/Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel
{

/** The plug-in window: a 1200 x 800 logical canvas the host may resize within 1000..1600 by
    760..1100, scaled as a whole by the user's UI scale, painted from a copy of the processor's
    readouts taken about 30 times a second on a message-thread timer (and only when the copy
    shows something new).

    Threads: message thread only. It reads the processor through calls that are safe there and
    never waits for the audio thread. */
class TavrelAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TavrelAudioProcessorEditor (TavrelAudioProcessor&);
    ~TavrelAudioProcessorEditor() override;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** The host's content scale. Kept apart from the user's scale, and the editor's transform
        becomes host x user scale: the host sets its factor right after opening the window and
        whenever it changes, and must not erase the scale the user chose. */
    void setScaleFactor (float newHostScale) override;

    //==============================================================================
    /** Chooses a UI scale (0.75..2), stores it in the project and scales the window by it, or
        by the largest offered scale that fits the screen when it does not. */
    void applyScale (float s);
    void updateSettingsButtons();
    void setSettingsVisible (bool show);
    void setAdvancedControlsVisible (bool show);
    void refreshGroupBox();
    void updateAnalysisLabels();

    /** The preset box: the factory programs, then the user presets of the preset folder under a
        USER heading. */
    void refreshPresetMenu();
    /** Opens the save dialog for a user preset. */
    void saveUserPreset();
    void loadUserPreset (int index);
    const std::vector<juce::File>& getUserPresetFiles() const noexcept { return userPresetFiles; }

    /** The SHIFT help box: what it says and where it is drawn. */
    struct ShiftHelp
    {
        juce::String text;
        juce::Rectangle<int> box;
        juce::TextLayout layout;
    };

    /** The SHIFT help for the mouse at m (editor coordinates) with Shift held or not; nothing
        when no help applies. The tooltip overlay paints it for the real mouse and keys. */
    std::optional<ShiftHelp> shiftHelpAt (juce::Point<int> m, bool shiftDown) const;

    /** The explanation of the status badge: its status's long text, or what the window itself
        says (REANALYZING), or a general hint. */
    juce::String statusExplanation() const;

    /** The last warning the window showed (title and message), for whoever checks what the user saw. */
    const Presets::Message& getLastWarning() const noexcept { return lastWarning; }

    float getScale() const noexcept { return scale; }
    float getAppliedScale() const noexcept { return appliedScale; }
    float getHostScale() const noexcept { return hostScale; }
    bool isAdvancedOpen() const noexcept { return advancedOpen; }
    bool isHelpVisible() const noexcept { return helpVisible; }
    bool areSettingsVisible() const noexcept { return settingsVisible; }
    bool isAnalysisIdle() const noexcept { return analysisIdle; }
    const EditorLayout& getLayout() const noexcept { return layout; }
    /** Where this layer's bubble is in the role field (where a role drag starts). */
    juce::Rectangle<float> getLocalBubbleArea() const;
    const EditorReadouts& getReadouts() const noexcept { return tickReadouts.get(); }
    const TavrelLookAndFeel& getTavrelLookAndFeel() const noexcept { return lookAndFeel; }
    std::shared_ptr<const EditorArtwork> getArtwork() const;

    /** One timer tick, as the timer runs it (tests drive it directly). */
    void tick() { timerCallback(); }

    /** How many ticks have asked for the window to be painted: only those that found something
        it shows changed. */
    int getPaintingTickCount() const noexcept { return tickReadouts.getPaintingTickCount(); }

    /** The screen area the window must fit, in logical pixels; by default the user area of the
        display the window is on (or the main display). Tests set their own. */
    static void setScreenAreaForTesting (std::optional<juce::Rectangle<int>> area);

    /** Windows opened while this is set do not start their timer: tests that count ticks drive
        every tick themselves, so none comes from the clock in between. */
    static void setManualTicksForTesting (bool manual);

    static constexpr int timerPeriodMs = 33;
    static constexpr int userPresetIdBase = 1000;
    static constexpr auto offeredScales = offeredUiScales;

private:
    /** A control of the window with its component ID and its title; a button shows the title
        as its text and is styled as a toggle or a push button. */
    struct WindowControl
    {
        juce::Component* component;
        const char* id;
        const char* title; // none for the overlays
        juce::TextButton* button = nullptr;
        bool toggles = false;
    };

    void timerCallback() override;
    void applyTransform();
    PaintContext makePaintContext() const;
    float fittingScale (float chosen) const;
    juce::Rectangle<int> screenArea() const;

    void configureControls();
    void configureButtons();
    void configureSlidersAndLabels();
    void setHelpVisible (bool show);
    void refreshCompareToggles();
    void roleBoxChanged();
    void presetBoxChanged();
    void startGroupRename();
    void showWarning (const Presets::Message&);
    void paintShiftHelp (juce::Graphics&);
    void describeControls();

    // Members, in the order they are built; each attachment goes before its control.
    quillmerefx::support::Reminder reminder { supportIdentity().sharedFolder };
    TavrelAudioProcessor& processor;
    TavrelLookAndFeel lookAndFeel;
    std::unique_ptr<juce::Drawable> logo;
    juce::Image lampLit, lampUnlit;

    juce::ComboBox presetBox, groupBox, roleBox;
    juce::TextButton compareAButton, compareBButton, copyButton, helpButton, settingsButton, analyzeButton, gainMatchButton,
        deltaButton, bypassButton, advancedButton, roleLockButton, leaderButton, soloButton, groupRenameButton, savePresetButton;
    RenameField nameEditor, groupNameEditor;
    juce::Slider complementSlider, preserveSlider;
    juce::Label analysisConfidenceLabel, analysisSyncLabel, analysisTimingLabel;
    Overlay helpOverlay, tooltipOverlay;
    SettingsCard settingsOverlay;
    std::unique_ptr<TavrelHelpCard> helpCard;
    std::array<juce::TextButton, 5> scaleButtons;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<SliderAttachment> complementAttachment, preserveAttachment;
    std::unique_ptr<ComboBoxAttachment> groupAttachment, roleAttachment;
    std::unique_ptr<ButtonAttachment> gainMatchAttachment, deltaAttachment, roleLockAttachment, bypassAttachment;

    EditorLayout layout;

    BackgroundCache backgroundCache;

    // The role field's mouse, over the painted field; it finds this layer's bubble as painted.
    RoleFieldControl roleField { processor, [this] { return getLocalBubbleArea(); } };

    int32_t reanalyzeCountdown = 0;
    int32_t lastProgram = 0;

    bool analysisIdle = false;
    TickReadouts tickReadouts;

    bool advancedOpen = false, helpVisible = false, settingsVisible = false;
    float scale = 1.0f;
    LayerRole roleBoxRole = LayerRole::Auto;

    std::vector<juce::File> userPresetFiles;   // the files behind the USER items (IDs 1000 + index)
    std::unique_ptr<juce::FileChooser> presetChooser; // kept while a save dialog is open
    Presets::Message lastWarning;

    float hostScale = 1.0f;   // the host's content scale
    float appliedScale = 1.0f; // the user's scale as applied: the chosen one, or less to fit the screen

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrelAudioProcessorEditor)
};

} // namespace tavrel
