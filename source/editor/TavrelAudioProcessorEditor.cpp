#include "editor/TavrelAudioProcessorEditor.h"

#include "editor/EditorPainting.h"
#include "editor/EditorTexts.h"
#include "editor/HelpTexts.h"
#include "editor/Palette.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    std::optional<juce::Rectangle<int>> screenAreaOverride;
    bool manualTicks = false;

    LayerRole roleOfRoleBoxId (int id)
    {
        switch (id)
        {
            case 2: return LayerRole::Attack;
            case 3: return LayerRole::Body;
            case 4: return LayerRole::Tail;
            default: return LayerRole::Auto;
        }
    }

    void styleButton (juce::TextButton& b, const juce::String& text, bool toggles)
    {
        b.setButtonText (text);
        b.setClickingTogglesState (toggles);
        b.setColour (juce::TextButton::buttonColourId, Palette::base);
        b.setColour (juce::TextButton::buttonOnColourId, Palette::raised);
        b.setColour (juce::TextButton::textColourOffId, Palette::grey);
        b.setColour (juce::TextButton::textColourOnId, Palette::white);
    }

    void styleComboBox (juce::ComboBox& box)
    {
        box.setJustificationType (juce::Justification::centredLeft);
        box.setColour (juce::ComboBox::backgroundColourId, Palette::base);
        box.setColour (juce::ComboBox::textColourId, Palette::white);
        box.setColour (juce::ComboBox::outlineColourId, Palette::outline);
        box.setColour (juce::ComboBox::arrowColourId, Palette::orange);
    }

    void styleTextEditor (juce::TextEditor& editor, float fontHeight)
    {
        editor.setFont (juce::Font (fontHeight, juce::Font::bold));
        editor.setJustification (juce::Justification::centredLeft);
        editor.setColour (juce::TextEditor::backgroundColourId, Palette::raised);
        editor.setColour (juce::TextEditor::textColourId, Palette::white);
        editor.setColour (juce::TextEditor::outlineColourId, Palette::orange);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, Palette::orange);
        editor.setColour (juce::CaretComponent::caretColourId, Palette::orange);
    }

    void styleLabel (juce::Label& label, const char* id)
    {
        label.setComponentID (id);
        label.setInterceptsMouseClicks (false, false);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setFont (juce::Font (10.5f));
        label.setColour (juce::Label::textColourId, Palette::grey);
        label.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
        label.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    }
} // namespace

//==============================================================================
TavrelAudioProcessorEditor::TavrelAudioProcessorEditor (TavrelAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), lookAndFeel (EditorArtwork::get())
{
    // Attachments: each after its control, before any handler that reads the parameter.
    auto& apvts = processor.getValueTreeState();
    complementAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::complement, complementSlider);
    preserveAttachment = std::make_unique<SliderAttachment> (apvts, ParamIDs::preserve, preserveSlider);
    gainMatchAttachment = std::make_unique<ButtonAttachment> (apvts, ParamIDs::gainMatch, gainMatchButton);
    deltaAttachment = std::make_unique<ButtonAttachment> (apvts, ParamIDs::deltaListen, deltaButton);
    roleLockAttachment = std::make_unique<ButtonAttachment> (apvts, ParamIDs::roleLock, roleLockButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (apvts, ParamIDs::bypass, bypassButton);

    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);
    const auto* artwork = lookAndFeel.getArtwork();
    if (artwork != nullptr && artwork->logoSvg != nullptr)
        logo = juce::Drawable::createFromImageData (artwork->logoSvg, (size_t) artwork->logoSvgSize);

    // Preset box: the factory programs, the one last recalled shown.
    styleComboBox (presetBox);
    presetBox.setComponentID ("preset-box");
    for (int i = 0; i < numFactoryPrograms; ++i)
        presetBox.addItem (factoryPrograms()[(size_t) i].name, i + 1);
    presetBox.setSelectedId (processor.getCurrentProgram() + 1, juce::dontSendNotification);
    presetBox.onChange = [this] { presetBoxChanged(); };
    addAndMakeVisible (presetBox);

    // Group and role boxes, attached to their parameters.
    styleComboBox (groupBox);
    groupBox.setComponentID ("group-box");
    for (int g = 0; g < numGroups; ++g)
        groupBox.addItem ("GROUP " + juce::String::charToString ((juce::juce_wchar) ('A' + g)), g + 1);
    groupAttachment = std::make_unique<ComboBoxAttachment> (apvts, ParamIDs::groupId, groupBox);
    addAndMakeVisible (groupBox);

    styleComboBox (roleBox);
    roleBox.setComponentID ("role-box");
    roleBox.addItem ("AUTO ROLE", 1);
    roleBox.addItem ("ATTACK", 2);
    roleBox.addItem ("BODY", 3);
    roleBox.addItem ("TAIL", 4);
    roleAttachment = std::make_unique<ComboBoxAttachment> (apvts, ParamIDs::roleTarget, roleBox);
    roleBoxRole = roleOfRoleBoxId (roleBox.getSelectedId());
    if (roleBoxRole != LayerRole::Auto)
        processor.setRoleTargetFromRole ((int) roleBoxRole);
    lastProgram = processor.getCurrentProgram();
    roleBox.onChange = [this] { roleBoxChanged(); };
    addAndMakeVisible (roleBox);

    configureButtons();
    configureSlidersAndLabels();

    // Limits and the first size; then the stored scale.
    setResizable (true, true);
    setResizeLimits (EditorLayout::minimumWidth, EditorLayout::minimumHeight, EditorLayout::maximumWidth, EditorLayout::maximumHeight);
    if (artwork != nullptr)
    {
        lampLit = artwork->lampLit;
        lampUnlit = artwork->lampUnlit;
    }
    setSize (EditorLayout::defaultWidth, EditorLayout::defaultHeight);
    applyScale (processor.getUiScale());

    copyReadouts();
    updateAnalysisLabels();
    refreshGroupBox();
    refreshPresetMenu();
    describeControls();

    if (! manualTicks)
        startTimer (timerPeriodMs);
    reminder.attachToEditor (*this);
}

TavrelAudioProcessorEditor::~TavrelAudioProcessorEditor()
{
    stopTimer();
    endRoleDrag();

    // A Solo this layer holds ends with its window.
    const auto own = processor.getMemberHandle().memberId;
    if (own != 0 && processor.getGroupView().soloId == own)
        processor.setSolo (false);

    setLookAndFeel (nullptr);
}

std::shared_ptr<const EditorArtwork> TavrelAudioProcessorEditor::getArtwork() const
{
    return EditorArtwork::get();
}

//==============================================================================
void TavrelAudioProcessorEditor::configureButtons()
{
    styleButton (compareAButton, "A", true);
    styleButton (compareBButton, "B", true);
    styleButton (copyButton, "COPY", false);
    styleButton (helpButton, "?", false);
    styleButton (settingsButton, "SET", false);
    styleButton (analyzeButton, "ANALYZE AGAIN", false);
    styleButton (gainMatchButton, "GAIN MATCH", true);
    styleButton (deltaButton, "DELTA", true);
    styleButton (bypassButton, "BYPASS", true);
    styleButton (advancedButton, "ADVANCED", true);
    styleButton (roleLockButton, "ROLE LOCK", true);
    styleButton (leaderButton, "L", true);
    styleButton (soloButton, "S", true);
    styleButton (groupRenameButton, "NAME", false);
    styleButton (savePresetButton, "SAVE PRESET...", false);

    const std::pair<juce::Component*, const char*> ids[] {
        { &compareAButton, "compare-a-button" },   { &compareBButton, "compare-b-button" },
        { &copyButton, "copy-button" },            { &helpButton, "help-button" },
        { &settingsButton, "settings-button" },    { &analyzeButton, "analyze-button" },
        { &gainMatchButton, "gain-match-button" }, { &deltaButton, "delta-button" },
        { &bypassButton, "bypass-button" },        { &advancedButton, "advanced-button" },
        { &roleLockButton, "role-lock-button" },   { &leaderButton, "leader-button" },
        { &soloButton, "solo-button" },            { &groupRenameButton, "group-rename-button" },
        { &savePresetButton, "save-preset-button" }, { &nameEditor, "name-editor" },
        { &groupNameEditor, "group-name-editor" }, { &complementSlider, "complement-slider" },
        { &preserveSlider, "preserve-slider" },    { &helpOverlay, "help-overlay" },
        { &settingsOverlay, "settings-overlay" },  { &tooltipOverlay, "tooltip-overlay" },
    };
    for (const auto& [component, id] : ids)
        component->setComponentID (id);

    compareAButton.onClick = [this] { processor.selectSnapshot (0); refreshCompareToggles(); };
    compareBButton.onClick = [this] { processor.selectSnapshot (1); refreshCompareToggles(); };
    copyButton.onClick = [this] { processor.copyActiveSnapshot(); refreshCompareToggles(); };
    helpButton.onClick = [this] { setHelpVisible (! helpVisible); };
    settingsButton.onClick = [this] { setSettingsVisible (! settingsVisible); };
    analyzeButton.onClick = [this]
    {
        processor.getEngine().requestReanalysis();
        reanalyzeCountdown = 36;
        repaint();
    };
    advancedButton.onClick = [this]
    {
        advancedOpen = advancedButton.getToggleState();
        setAdvancedControlsVisible (advancedOpen);
        resized();
        repaint();
    };
    leaderButton.onClick = [this] { processor.setLeader (leaderButton.getToggleState()); };
    soloButton.onClick = [this] { processor.setSolo (soloButton.getToggleState()); };
    groupRenameButton.onClick = [this] { startGroupRename(); };
    savePresetButton.onClick = [this] { saveUserPreset(); };

    // The two rename fields: Return and leaving the field commit, Escape cancels.
    styleTextEditor (nameEditor, 14.0f);
    styleTextEditor (groupNameEditor, 13.0f);
    nameEditor.onReturnKey = [this] { commitLayerRename(); };
    nameEditor.onFocusLost = [this] { commitLayerRename(); };
    nameEditor.onEscapeKey = [this] { nameEditor.setVisible (false); repaint(); };
    groupNameEditor.onReturnKey = [this] { commitGroupRename(); };
    groupNameEditor.onFocusLost = [this] { commitGroupRename(); };
    groupNameEditor.onEscapeKey = [this] { groupNameEditor.setVisible (false); repaint(); };

    addAndMakeVisible (leaderButton);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (groupRenameButton);
    addChildComponent (groupNameEditor);
    addChildComponent (nameEditor);

    helpCard = std::make_unique<TavrelHelpCard>();
    helpCard->onClose = [this]
    {
        setHelpVisible (false);
        helpButton.grabKeyboardFocus();
    };
    helpOverlay.addAndMakeVisible (*helpCard);
    helpOverlay.onPaint = [] (juce::Graphics& g) { g.fillAll (Palette::helpDim); };
    helpOverlay.onClickOutside = [this] { setHelpVisible (false); };

    settingsOverlay.onPaint = [this] (juce::Graphics& g) { paintSettingsCard (g); };
    tooltipOverlay.onPaint = [this] (juce::Graphics& g) { paintShiftHelp (g); };
    settingsOverlay.onClickOutside = [this] { setSettingsVisible (false); };
    settingsOverlay.addChildComponent (savePresetButton);

    const char* const scaleIds[] { "scale-75-button", "scale-100-button", "scale-125-button", "scale-150-button", "scale-200-button" };
    const char* const scaleTexts[] { "75%", "100%", "125%", "150%", "200%" };
    for (size_t i = 0; i < scaleButtons.size(); ++i)
    {
        styleButton (scaleButtons[i], scaleTexts[i], true);
        scaleButtons[i].setComponentID (scaleIds[i]);
    }

    refreshCompareToggles();
    updateSettingsButtons();
}

void TavrelAudioProcessorEditor::configureSlidersAndLabels()
{
    for (auto* b : { &compareAButton, &compareBButton, &copyButton, &helpButton, &settingsButton, &analyzeButton, &gainMatchButton,
                     &deltaButton, &bypassButton, &advancedButton, &roleLockButton })
        addAndMakeVisible (b);

    complementSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    complementSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    complementSlider.setDoubleClickReturnValue (true, 0.0);
    complementSlider.setRotaryParameters (1.18f * juce::MathConstants<float>::pi, 2.82f * juce::MathConstants<float>::pi, true);
    addAndMakeVisible (complementSlider);

    preserveSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    preserveSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    preserveSlider.setDoubleClickReturnValue (true, 0.65);
    addAndMakeVisible (preserveSlider);

    styleLabel (analysisConfidenceLabel, "analysis-confidence-label");
    styleLabel (analysisSyncLabel, "analysis-sync-label");
    styleLabel (analysisTimingLabel, "analysis-timing-label");
    for (auto* l : { &analysisConfidenceLabel, &analysisSyncLabel, &analysisTimingLabel })
        addAndMakeVisible (l);

    setAdvancedControlsVisible (false);

    addChildComponent (helpOverlay);
    addChildComponent (settingsOverlay);
    for (auto& b : scaleButtons)
        addChildComponent (b);
    tooltipOverlay.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (tooltipOverlay);
}

void TavrelAudioProcessorEditor::describeControls()
{
    // What a screen reader says of each control: the text it shows, then what it does.
    const std::pair<juce::Component*, const char*> titled[] {
        { &presetBox, "PRESET" },           { &groupBox, "GROUP" },
        { &roleBox, "ROLE" },               { &complementSlider, "COMPLEMENT" },
        { &preserveSlider, "PRESERVE" },    { &nameEditor, "LAYER NAME" },
        { &groupNameEditor, "GROUP NAME" },
    };
    for (const auto& [component, title] : titled)
        component->setTitle (title);
    for (auto* b : { &compareAButton, &compareBButton, &copyButton, &helpButton, &settingsButton, &analyzeButton, &gainMatchButton,
                     &deltaButton, &bypassButton, &advancedButton, &roleLockButton, &leaderButton, &soloButton, &groupRenameButton,
                     &savePresetButton })
        b->setTitle (b->getButtonText());
    for (auto& b : scaleButtons)
    {
        b.setTitle (b.getButtonText());
        b.setDescription (HelpTexts::uiScale());
    }
    for (auto* c : getChildren())
        if (const auto help = HelpTexts::forComponentId (c->getComponentID()); help.isNotEmpty())
            c->setDescription (help);
    savePresetButton.setDescription (HelpTexts::forComponentId (savePresetButton.getComponentID()));
    nameEditor.setDescription (HelpTexts::yourLayer());
}

//==============================================================================
void TavrelAudioProcessorEditor::setScreenAreaForTesting (std::optional<juce::Rectangle<int>> area)
{
    screenAreaOverride = area;
}

void TavrelAudioProcessorEditor::setManualTicksForTesting (bool manual)
{
    manualTicks = manual;
}

juce::Rectangle<int> TavrelAudioProcessorEditor::screenArea() const
{
    if (screenAreaOverride)
        return *screenAreaOverride;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isOnDesktop() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

float TavrelAudioProcessorEditor::fittingScale (float chosen) const
{
    const auto area = screenArea();
    if (area.isEmpty())
        return chosen;

    // The smallest window must fit at the applied scale; otherwise take the largest offered
    // scale below the chosen one that does, and the smallest offered one when none does.
    const auto fits = [&] (float s)
    {
        const float total = s * hostScale;
        return (float) EditorLayout::minimumWidth * total <= (float) area.getWidth()
            && (float) EditorLayout::minimumHeight * total <= (float) area.getHeight();
    };
    if (fits (chosen))
        return chosen;
    for (auto it = offeredScales.rbegin(); it != offeredScales.rend(); ++it)
        if (*it < chosen && fits (*it))
            return *it;
    return offeredScales.front();
}

void TavrelAudioProcessorEditor::applyTransform()
{
    appliedScale = fittingScale (scale);

    // A window larger than the screen at this scale shrinks to what fits, within the limits.
    const auto area = screenArea();
    if (! area.isEmpty())
    {
        const float total = appliedScale * hostScale;
        const int w = std::clamp ((int) std::floor ((float) area.getWidth() / total), EditorLayout::minimumWidth, EditorLayout::maximumWidth);
        const int h = std::clamp ((int) std::floor ((float) area.getHeight() / total), EditorLayout::minimumHeight, EditorLayout::maximumHeight);
        if (getWidth() > w || getHeight() > h)
            setSize (std::min (getWidth(), w), std::min (getHeight(), h));
    }

    juce::AudioProcessorEditor::setScaleFactor (hostScale * appliedScale);
}

void TavrelAudioProcessorEditor::setScaleFactor (float newHostScale)
{
    hostScale = std::isfinite (newHostScale) && newHostScale > 0.0f ? newHostScale : 1.0f;
    applyTransform();
}

void TavrelAudioProcessorEditor::applyScale (float s)
{
    scale = std::clamp (std::isfinite (s) ? s : 1.0f, 0.75f, 2.0f);
    processor.setUiScale (scale);
    applyTransform();
    updateSettingsButtons();
    repaint();
}

void TavrelAudioProcessorEditor::updateSettingsButtons()
{
    for (size_t i = 0; i < scaleButtons.size(); ++i)
    {
        const float value = offeredScales[i];
        scaleButtons[i].setToggleState (std::abs (scale - value) < 0.001f, juce::dontSendNotification);
        scaleButtons[i].onClick = [this, value] { applyScale (value); };
    }
}

//==============================================================================
void TavrelAudioProcessorEditor::setHelpVisible (bool show)
{
    helpVisible = show;
    if (show)
        setSettingsVisible (false);
    helpOverlay.setVisible (show);
    if (show && helpCard != nullptr && isShowing())
        helpCard->grabKeyboardFocus();
    repaint();
}

void TavrelAudioProcessorEditor::setSettingsVisible (bool show)
{
    settingsVisible = show;
    if (show)
    {
        helpVisible = false;
        helpOverlay.setVisible (false);
    }
    settingsOverlay.setVisible (show);
    savePresetButton.setVisible (show);
    for (auto& b : scaleButtons)
        b.setVisible (show);
    updateSettingsButtons();
    repaint();
}

void TavrelAudioProcessorEditor::setAdvancedControlsVisible (bool show)
{
    for (auto* c : std::initializer_list<juce::Component*> { &preserveSlider, &roleLockButton, &analysisConfidenceLabel,
                                                             &analysisSyncLabel, &analysisTimingLabel })
        c->setVisible (show);
}

void TavrelAudioProcessorEditor::refreshCompareToggles()
{
    compareAButton.setToggleState (processor.getActiveSlot() == 0, juce::dontSendNotification);
    compareBButton.setToggleState (processor.getActiveSlot() == 1, juce::dontSendNotification);
}

//==============================================================================
void TavrelAudioProcessorEditor::refreshGroupBox()
{
    if (groupBox.isPopupActive())
        return;

    const auto census = GroupRegistry::readGroupCensus();
    bool changed = false;
    for (int g = 1; g <= numGroups; ++g)
    {
        const auto text = EditorTexts::groupBoxItem (juce::String::fromUTF8 (census.names[(size_t) g].data()), g,
                                                     census.memberCounts[(size_t) g]);
        if (groupBox.getItemText (g - 1) != text)
        {
            groupBox.changeItemText (g, text);
            changed = true;
        }
    }

    const int current = std::clamp ((int) processor.captureParameters().group, 1, numGroups);
    if (changed || groupBox.getSelectedId() != current)
    {
        groupBox.setSelectedId (0, juce::dontSendNotification);
        groupBox.setSelectedId (current, juce::dontSendNotification);
    }
}

void TavrelAudioProcessorEditor::updateAnalysisLabels()
{
    const auto& r = readouts;
    analysisConfidenceLabel.setText (EditorTexts::confidenceLabel (r.localRole.valid, r.analysisConfidence), juce::dontSendNotification);
    analysisSyncLabel.setText (EditorTexts::syncLabel (r.groupView), juce::dontSendNotification);
    analysisTimingLabel.setText (EditorTexts::timingLabel (r.onsetAligned, r.onsetOffsetMs), juce::dontSendNotification);
}

//==============================================================================
void TavrelAudioProcessorEditor::copyReadouts()
{
    const auto& engine = processor.getEngine();
    auto& r = readouts;
    r.meters = engine.getMeters();
    r.localRole = engine.getPublishedRole();
    r.groupView = processor.getGroupView();

    r.maxCutDb = engine.getMaxCutDb();
    r.analysisConfidence = engine.getAnalysisConfidence();
    r.onsetOffsetMs = engine.getOnsetOffsetMs();
    r.onsetAligned = engine.isOnsetAligned();
    r.ownMemberId = processor.getMemberHandle().memberId;
    r.currentGroup = std::clamp ((int) processor.captureParameters().group, 1, numGroups);
    r.bypassed = bypassButton.getToggleState();
    r.alias = processor.getMemberAlias();
    r.roleTarget = processor.getRoleTarget();

    const auto status = processor.currentStatus();
    r.statusText = statusShortText (status);
    r.statusLongText = tavrel::statusLongText (status, r.maxCutDb);
}

void TavrelAudioProcessorEditor::timerCallback()
{
    copyReadouts();
    analysisIdle = trackMemberMotion (motion, readouts.groupView, readouts.localRole, readouts.roleTarget);

    const auto& view = readouts.groupView;
    const auto own = readouts.ownMemberId;
    leaderButton.setToggleState (view.leaderId != 0 && view.leaderId == own, juce::dontSendNotification);
    soloButton.setToggleState (view.soloId != 0 && view.soloId == own, juce::dontSendNotification);
    refreshCompareToggles();

    const int program = processor.getCurrentProgram();
    if (program != lastProgram)
    {
        lastProgram = program;
        presetBox.setSelectedId (program + 1, juce::dontSendNotification);
    }

    refreshGroupBox();

    if (reanalyzeCountdown > 0)
    {
        --reanalyzeCountdown;
        analyzeButton.setToggleState (reanalyzeCountdown > 0, juce::dontSendNotification);
    }

    updateAnalysisLabels();
    repaint();
}

//==============================================================================
void TavrelAudioProcessorEditor::roleBoxChanged()
{
    const auto role = roleOfRoleBoxId (roleBox.getSelectedId());
    if (role == roleBoxRole)
        return;
    roleBoxRole = role;
    processor.setRoleTargetFromRole ((int) role);
    processor.setSuggestionAccepted (role != LayerRole::Auto);
    processor.setRoleConfidence (role != LayerRole::Auto ? 1.0f : 0.0f);
    repaint (layout.roleField);
}

void TavrelAudioProcessorEditor::presetBoxChanged()
{
    const int id = presetBox.getSelectedId();
    if (id >= userPresetIdBase)
        loadUserPreset (id - userPresetIdBase);
    else if (id >= 1 && id <= numFactoryPrograms)
        processor.setCurrentProgram (id - 1); // applies the program and remembers it when it took
}

void TavrelAudioProcessorEditor::refreshPresetMenu()
{
    const int selected = presetBox.getSelectedId();
    presetBox.clear (juce::dontSendNotification);
    for (int i = 0; i < numFactoryPrograms; ++i)
        presetBox.addItem (factoryPrograms()[(size_t) i].name, i + 1);

    userPresetFiles = Presets::listUserPresets (Presets::userPresetFolder());
    if (! userPresetFiles.empty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("USER");
        for (size_t i = 0; i < userPresetFiles.size(); ++i)
        {
            const auto name = Presets::menuNameOf (userPresetFiles[i]);
            if (name.isNotEmpty())
                presetBox.addItem (name, userPresetIdBase + (int) i);
        }
    }

    presetBox.setSelectedId (selected >= 1 ? selected : processor.getCurrentProgram() + 1, juce::dontSendNotification);
}

void TavrelAudioProcessorEditor::saveUserPreset()
{
    const auto folder = Presets::userPresetFolder();
    folder.createDirectory(); // a failure shows later, as a failed save

    presetChooser = std::make_unique<juce::FileChooser> ("Save Tavrel preset", folder.getChildFile ("My Preset.tavrelpreset"),
                                                         Presets::fileFilter);
    const auto dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;
    juce::Component::SafePointer<TavrelAudioProcessorEditor> self (this);
    presetChooser->launchAsync (dialogFlags, [self] (const juce::FileChooser& chooser)
    {
        if (self == nullptr)
            return;
        const auto chosen = chooser.getResult();
        if (chosen == juce::File())
            return;
        const auto message = Presets::savePresetTo (self->processor.getValueTreeState().copyState(), chosen);
        if (message)
            self->showWarning (*message);
        // Refused because the forced name exists: nothing was written and the menu stays.
        if (! message || message->title != Presets::alreadyExists().title)
            self->refreshPresetMenu();
    });
}

void TavrelAudioProcessorEditor::loadUserPreset (int index)
{
    if (index < 0 || index >= (int) userPresetFiles.size())
        return;
    if (const auto message = Presets::loadPresetFile (processor.getValueTreeState(), userPresetFiles[(size_t) index]))
    {
        presetBox.setSelectedId (processor.getCurrentProgram() + 1, juce::dontSendNotification);
        showWarning (*message);
    }
}

void TavrelAudioProcessorEditor::showWarning (const Presets::Message& message)
{
    lastWarning = message;
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, message.title, message.text);
}

void TavrelAudioProcessorEditor::beginRename (juce::TextEditor& field, const juce::String& text)
{
    field.setText (text, juce::dontSendNotification);
    field.setVisible (true);
    field.toFront (false);
    field.grabKeyboardFocus();
    field.selectAll();
    repaint();
}

void TavrelAudioProcessorEditor::startLayerRename()
{
    beginRename (nameEditor, processor.getMemberAlias());
}

void TavrelAudioProcessorEditor::commitLayerRename()
{
    if (! nameEditor.isVisible())
        return;
    const auto text = nameEditor.getText();
    nameEditor.setVisible (false);
    processor.setMemberAlias (text);
    repaint();
}

void TavrelAudioProcessorEditor::startGroupRename()
{
    const int g = std::clamp ((int) processor.captureParameters().group, 1, numGroups);
    beginRename (groupNameEditor, juce::String::fromUTF8 (GroupRegistry::readGroupCensus().names[(size_t) g].data()));
}

void TavrelAudioProcessorEditor::commitGroupRename()
{
    if (! groupNameEditor.isVisible())
        return;
    const auto text = groupNameEditor.getText();
    groupNameEditor.setVisible (false);
    processor.setGroupName (std::clamp ((int) processor.captureParameters().group, 1, numGroups), text);
    refreshGroupBox();
    repaint();
}

//==============================================================================
void TavrelAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (! localBubbleArea.contains (p))
    {
        roleDragActive = false;
        return;
    }
    roleDragActive = true;
    grabKeyboardFocus();
    roleDragStartTarget = processor.getRoleTarget();
    auto* parameter = processor.getValueTreeState().getParameter (ParamIDs::roleTarget);
    roleDragStartValue = parameter->getValue();
    parameter->beginChangeGesture();
    pickRoleAt (p);
}

void TavrelAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (roleDragActive)
        pickRoleAt (e.position);
}

void TavrelAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    endRoleDrag();
}

void TavrelAudioProcessorEditor::focusLost (FocusChangeType)
{
    endRoleDrag();
}

void TavrelAudioProcessorEditor::pickRoleAt (juce::Point<float> p)
{
    const auto area = layout.rolePicker.toFloat();
    if (area.getWidth() < 1.0f || area.getHeight() < 1.0f)
        return;
    const float nx = std::clamp ((p.x - area.getX()) / area.getWidth(), 0.0f, 1.0f);
    const float ny = std::clamp ((p.y - area.getY()) / area.getHeight(), 0.0f, 1.0f);

    // The anchors in the order whose earlier entry wins a tie.
    const std::pair<LayerRole, FieldPoint> anchors[] { { LayerRole::Attack, attackFieldPoint },
                                                       { LayerRole::Body, bodyFieldPoint },
                                                       { LayerRole::Tail, tailFieldPoint },
                                                       { LayerRole::Auto, { 0.5f, 0.58f } } };
    LayerRole chosen = anchors[0].first;
    float best = std::hypot (nx - anchors[0].second.x, ny - anchors[0].second.y);
    for (const auto& [role, point] : anchors)
    {
        const float d = std::hypot (nx - point.x, ny - point.y);
        if (d < best)
        {
            best = d;
            chosen = role;
        }
    }

    processor.getValueTreeState().getParameter (ParamIDs::roleTarget)->setValueNotifyingHost ((float) chosen / 3.0f);
    processor.setRoleTargetFromRole ((int) chosen);
    repaint();
}

void TavrelAudioProcessorEditor::endRoleDrag()
{
    if (! roleDragActive)
        return;
    processor.getValueTreeState().getParameter (ParamIDs::roleTarget)->endChangeGesture();
    roleDragActive = false;
}

void TavrelAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (nameEditor.getBounds().contains (e.getPosition()))
        startLayerRename();
}

bool TavrelAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    if (roleDragActive)
    {
        processor.getValueTreeState().getParameter (ParamIDs::roleTarget)->setValueNotifyingHost (roleDragStartValue);
        processor.setRoleTarget (roleDragStartTarget.x, roleDragStartTarget.y);
        endRoleDrag();
        repaint();
        return true;
    }
    if (helpOverlay.isVisible())
    {
        setHelpVisible (false);
        helpButton.grabKeyboardFocus();
        return true;
    }
    if (settingsVisible)
    {
        setSettingsVisible (false);
        settingsButton.grabKeyboardFocus();
        return true;
    }
    return false;
}

//==============================================================================
void TavrelAudioProcessorEditor::paintCachedBackground (juce::Graphics& g)
{
    // The backgrounds in device pixels, drawn back one to one.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto size = (getLocalBounds().toFloat() * pixelScale).getSmallestIntegerContainer();
    if (! (pixelScale > 0.0f) || size.isEmpty())
    {
        paintBackgrounds (g, layout, advancedOpen);
        return;
    }
    if (backgroundCache.getBounds() != size || backgroundCacheScale != pixelScale || backgroundCacheAdvanced != advancedOpen
        || backgroundCacheLayout != getLocalBounds())
    {
        backgroundCache = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), false);
        juce::Graphics cacheGraphics (backgroundCache);
        cacheGraphics.addTransform (juce::AffineTransform::scale (pixelScale));
        paintBackgrounds (cacheGraphics, layout, advancedOpen);
        backgroundCacheScale = pixelScale;
        backgroundCacheAdvanced = advancedOpen;
        backgroundCacheLayout = getLocalBounds();
    }
    g.drawImageTransformed (backgroundCache, juce::AffineTransform::scale (1.0f / pixelScale));
}

void TavrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    paintCachedBackground (g);

    const PaintContext context { layout,
                                 readouts,
                                 lookAndFeel.getArtwork(),
                                 logo.get(),
                                 getWidth(),
                                 advancedOpen,
                                 analysisIdle,
                                 reanalyzeCountdown,
                                 complementSlider.getValue(),
                                 preserveSlider.getValue(),
                                 roleLockButton.getToggleState(),
                                 nameEditor.isVisible() };
    paintHeader (g, context);
    paintGroupBar (g, context);
    localBubbleArea = paintRoleField (g, context);
    paintComplementPanel (g, context);
    paintLocalProtection (g, context);
    paintMembersPanel (g, context);
    paintSpectra (g, context);
    paintBottomBar (g, context);
}

void TavrelAudioProcessorEditor::resized()
{
    layout = computeEditorLayout (getWidth(), getHeight(), advancedOpen);
    const auto& l = layout;

    complementSlider.setBounds (l.complementSlider);
    settingsButton.setBounds (l.settingsButton);
    helpButton.setBounds (l.helpButton);
    copyButton.setBounds (l.copyButton);
    compareBButton.setBounds (l.compareBButton);
    compareAButton.setBounds (l.compareAButton);
    presetBox.setBounds (l.presetBox);

    helpOverlay.setBounds (getLocalBounds());
    helpOverlay.cardArea = l.helpCard;
    if (helpCard != nullptr)
        helpCard->setBounds (l.helpCard);

    settingsOverlay.setBounds (getLocalBounds());
    settingsOverlay.cardArea = l.settings;
    for (size_t i = 0; i < scaleButtons.size(); ++i)
        scaleButtons[i].setBounds (l.scaleButtons[i]);
    savePresetButton.setBounds (l.savePresetButton);

    groupBox.setBounds (l.groupBox);
    groupRenameButton.setBounds (l.groupRenameButton);
    groupNameEditor.setBounds (l.groupNameEditor);
    analyzeButton.setBounds (l.analyzeButton);
    roleBox.setBounds (l.roleBox);

    tooltipOverlay.setBounds (getLocalBounds());

    preserveSlider.setBounds (l.preserveSlider);
    analysisConfidenceLabel.setBounds (l.analysisLabels[0]);
    analysisSyncLabel.setBounds (l.analysisLabels[1]);
    analysisTimingLabel.setBounds (l.analysisLabels[2]);
    roleLockButton.setBounds (l.roleLockButton);

    gainMatchButton.setBounds (l.gainMatchButton);
    deltaButton.setBounds (l.deltaButton);
    bypassButton.setBounds (l.bypassButton);
    advancedButton.setBounds (l.advancedButton);

    leaderButton.setBounds (l.leaderButton);
    soloButton.setBounds (l.soloButton);
    nameEditor.setBounds (l.nameEditor);
}

} // namespace tavrel
