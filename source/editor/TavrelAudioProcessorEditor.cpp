#include "editor/TavrelAudioProcessorEditor.h"

#include "editor/EmbeddedTypefaces.h"
#include "editor/OpaqueImageDrawing.h"

#include "editor/EditorPainting.h"
#include "editor/EditorTexts.h"
#include "editor/help/HelpTexts.h"
#include "editor/Palette.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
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

} // namespace

//==============================================================================
TavrelAudioProcessorEditor::TavrelAudioProcessorEditor (TavrelAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), lookAndFeel (EditorArtwork::get())
{
    useEmbeddedTypefaces();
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

    // The role field's mouse first, so every control added after it lies above it.
    addAndMakeVisible (roleField);

    // Preset box: the factory programs, the one last recalled shown.
    TavrelLookAndFeel::styleComboBox (presetBox);
    presetBox.setComponentID ("preset-box");
    for (int i = 0; i < numFactoryPrograms; ++i)
        presetBox.addItem (factoryPrograms()[(size_t) i].name, i + 1);
    presetBox.setSelectedId (processor.getCurrentProgram() + 1, juce::dontSendNotification);
    presetBox.onChange = [this] { presetBoxChanged(); };
    addAndMakeVisible (presetBox);

    // Group and role boxes, attached to their parameters.
    TavrelLookAndFeel::styleComboBox (groupBox);
    groupBox.setComponentID ("group-box");
    for (int g = 0; g < numGroups; ++g)
        groupBox.addItem ("GROUP " + juce::String::charToString ((juce::juce_wchar) ('A' + g)), g + 1);
    groupAttachment = std::make_unique<ComboBoxAttachment> (apvts, ParamIDs::groupId, groupBox);
    addAndMakeVisible (groupBox);

    TavrelLookAndFeel::styleComboBox (roleBox);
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
    TavrelLookAndFeel::styleButton (compareAButton, "A", true);
    TavrelLookAndFeel::styleButton (compareBButton, "B", true);
    TavrelLookAndFeel::styleButton (copyButton, "COPY", false);
    TavrelLookAndFeel::styleButton (helpButton, "?", false);
    TavrelLookAndFeel::styleButton (settingsButton, "SET", false);
    TavrelLookAndFeel::styleButton (analyzeButton, "ANALYZE AGAIN", false);
    TavrelLookAndFeel::styleButton (gainMatchButton, "GAIN MATCH", true);
    TavrelLookAndFeel::styleButton (deltaButton, "DELTA", true);
    TavrelLookAndFeel::styleButton (bypassButton, "BYPASS", true);
    TavrelLookAndFeel::styleButton (advancedButton, "ADVANCED", true);
    TavrelLookAndFeel::styleButton (roleLockButton, "ROLE LOCK", true);
    TavrelLookAndFeel::styleButton (leaderButton, "L", true);
    TavrelLookAndFeel::styleButton (soloButton, "S", true);
    TavrelLookAndFeel::styleButton (groupRenameButton, "NAME", false);
    TavrelLookAndFeel::styleButton (savePresetButton, "SAVE PRESET...", false);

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
    TavrelLookAndFeel::styleTextEditor (nameEditor, 14.0f);
    TavrelLookAndFeel::styleTextEditor (groupNameEditor, 13.0f);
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
        TavrelLookAndFeel::styleButton (scaleButtons[i], scaleTexts[i], true);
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
    complementSlider.setDoubleClickReturnValue (true, (double) parameterRange (ParamIDs::complement).defaultValue);
    complementSlider.setRotaryParameters (1.18f * juce::MathConstants<float>::pi, 2.82f * juce::MathConstants<float>::pi, true);
    addAndMakeVisible (complementSlider);

    preserveSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    preserveSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    preserveSlider.setDoubleClickReturnValue (true, (double) parameterRange (ParamIDs::preserve).defaultValue);
    addAndMakeVisible (preserveSlider);

    TavrelLookAndFeel::styleLabel (analysisConfidenceLabel, "analysis-confidence-label");
    TavrelLookAndFeel::styleLabel (analysisSyncLabel, "analysis-sync-label");
    TavrelLookAndFeel::styleLabel (analysisTimingLabel, "analysis-timing-label");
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
void TavrelAudioProcessorEditor::setManualTicksForTesting (bool manual)
{
    manualTicks = manual;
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

    // A still window costs nothing: the tick asks for a paint only when something the painters
    // read has changed (the controls repaint themselves, and so do the window's own actions).
    TickShown shown { readouts,           analysisIdle,        roleLockButton.getToggleState(), nameEditor.isVisible(), advancedOpen,
                      reanalyzeCountdown, complementSlider.getValue(), preserveSlider.getValue() };
    if (lastTickShown && lastTickShown->sameAs (shown))
        return;
    lastTickShown = std::move (shown);
    ++paintingTicks;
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
juce::Rectangle<float> TavrelAudioProcessorEditor::getLocalBubbleArea() const
{
    return roleFieldOwnBubble (layout, readouts);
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

    if (roleField.cancelDrag())
    {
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
PaintContext TavrelAudioProcessorEditor::makePaintContext() const
{
    return { layout,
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
}

void TavrelAudioProcessorEditor::paintCachedBackground (juce::Graphics& g, const PaintContext& context)
{
    // The backgrounds and the fixed parts in device pixels, drawn back one to one. Made again when
    // the size, the scale, ADVANCED or the group's membership changes.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto size = (getLocalBounds().toFloat() * pixelScale).getSmallestIntegerContainer();
    if (! (pixelScale > 0.0f) || size.isEmpty())
    {
        paintBackgrounds (g, layout, advancedOpen);
        paintFixedParts (g, context);
        return;
    }
    const auto rows = memberRowKinds (readouts);
    if (backgroundCache.getBounds() != size || backgroundCacheScale != pixelScale || backgroundCacheAdvanced != advancedOpen
        || backgroundCacheLayout != getLocalBounds() || backgroundCacheRows != rows)
    {
        // Opaque throughout, so kept without alpha: drawn back, its pixels are copied, not blended.
        backgroundCache = juce::Image (juce::Image::RGB, size.getWidth(), size.getHeight(), false);
        juce::Graphics cacheGraphics (backgroundCache);
        cacheGraphics.addTransform (juce::AffineTransform::scale (pixelScale));
        paintBackgrounds (cacheGraphics, layout, advancedOpen);
        paintFixedParts (cacheGraphics, context);
        backgroundCacheScale = pixelScale;
        backgroundCacheAdvanced = advancedOpen;
        backgroundCacheLayout = getLocalBounds();
        backgroundCacheRows = rows;
    }
    drawOpaqueImage (g, backgroundCache, juce::AffineTransform::scale (1.0f / pixelScale));
}

bool TavrelAudioProcessorEditor::TickShown::sameAs (const TickShown& other) const
{
    return sameReadouts (readouts, other.readouts) && analysisIdle == other.analysisIdle && roleLockOn == other.roleLockOn
        && nameEditorVisible == other.nameEditorVisible && advancedOpen == other.advancedOpen
        && reanalyzeCountdown == other.reanalyzeCountdown && complement == other.complement && preserve == other.preserve;
}

void TavrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto context = makePaintContext();
    paintCachedBackground (g, context);

    paintGroupBar (g, context);
    paintRoleField (g, context);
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

    roleField.setArea (l.roleField, l.rolePicker);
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
