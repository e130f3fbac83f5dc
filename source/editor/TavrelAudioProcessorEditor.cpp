/*
 * Builds the plug-in window, ties its controls to the processor's parameters and keeps both in
 * step while it is open. The constructor creates attachments and handlers, adds the children from
 * back to front, and only then sets a size, because that runs resized(). From then on a timer
 * drives the window: each tick copies the processor's state into tickReadouts, moves the members'
 * bubbles, updates buttons and labels and asks for a repaint if needed. Painters read that copy
 * and the layout stored by resized() through one PaintContext, so drawing and child placement
 * share the same rectangles.
 */
#include "editor/TavrelAudioProcessorEditor.h"

#include "editor/EditorPainting.h"
#include "editor/EditorTexts.h"
#include "editor/EmbeddedTypefaces.h"
#include "editor/help/HelpTexts.h"
#include "editor/Palette.h"

#include <algorithm>

namespace tavrel
{

namespace
{
    // One flag for all windows, read once at the end of the constructor: setting it affects
    // windows built afterwards, while a window already open keeps its timer.
    bool manualTicks = false;

    // The IDs are those the constructor gives the role box's items. AUTO ROLE (1) and the
    // framework's "nothing selected" (0) both come out as Auto.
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
    // Comes before any control is styled or laid out, so that text uses the embedded faces from
    // the start.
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
    // A combo box keeps ID 0 for "no selection", so item IDs are the program index plus one:
    // program 0 is item 1.
    for (int i = 0; i < numFactoryPrograms; ++i)
        presetBox.addItem (factoryPrograms()[(size_t) i].name, i + 1);
    // Selected without notification and before onChange is set, so opening the window does not
    // count as choosing a preset.
    presetBox.setSelectedId (processor.getCurrentProgram() + 1, juce::dontSendNotification);
    presetBox.onChange = [this] { presetBoxChanged(); };
    addAndMakeVisible (presetBox);

    // Group and role boxes, attached to their parameters.
    TavrelLookAndFeel::styleComboBox (groupBox);
    // The items have to exist before the attachment does: it turns the parameter's value into an
    // item index by the number of items, and selects that item at once.
    for (int g = 0; g < numGroups; ++g)
        groupBox.addItem ("GROUP " + juce::String::charToString ((juce::juce_wchar) ('A' + g)), g + 1);
    groupAttachment = std::make_unique<ComboBoxAttachment> (apvts, ParamIDs::groupId, groupBox);
    addAndMakeVisible (groupBox);

    TavrelLookAndFeel::styleComboBox (roleBox);
    roleBox.addItem ("AUTO ROLE", 1);
    roleBox.addItem ("ATTACK", 2);
    roleBox.addItem ("BODY", 3);
    roleBox.addItem ("TAIL", 4);
    roleAttachment = std::make_unique<ComboBoxAttachment> (apvts, ParamIDs::roleTarget, roleBox);
    // The attachment has just selected the parameter's role, before onChange exists, so
    // roleBoxChanged() did not see it. The role is noted here for later comparison, and a manual
    // role also sets the processor's role target; Auto leaves the target alone.
    roleBoxRole = roleOfRoleBoxId (roleBox.getSelectedId());
    if (roleBoxRole != LayerRole::Auto)
        processor.setRoleTargetFromRole ((int) roleBoxRole);
    // What the timer compares with to notice a program changed from outside this window.
    lastProgram = processor.getCurrentProgram();
    roleBox.onChange = [this] { roleBoxChanged(); };
    addAndMakeVisible (roleBox);

    configureControls();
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
    // Runs resized(), which places every control, so all of them have to be created and added by
    // now.
    setSize (EditorLayout::defaultWidth, EditorLayout::defaultHeight);
    applyScale (processor.getUiScale());

    // Fills the readouts once by hand, so that the labels below and the first paint have values
    // before the first tick.
    tickReadouts.copyFrom (processor, bypassButton.getToggleState());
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
    // No tick may run while the members it uses are being taken down.
    stopTimer();

    // A Solo this layer holds ends with its window.
    const auto own = processor.getMemberHandle().memberId;
    // An ID of 0 means this layer has no place in the group. Without that test, 0 would equal a
    // soloId of 0, which means that nobody holds Solo.
    if (own != 0 && processor.getGroupView().soloId == own)
        processor.setSolo (false);

    // The look and feel is a member and goes before the component base class does, so the window
    // must let go of it here.
    setLookAndFeel (nullptr);
}

std::shared_ptr<const EditorArtwork> TavrelAudioProcessorEditor::getArtwork() const
{
    return EditorArtwork::get();
}

//==============================================================================
void TavrelAudioProcessorEditor::configureControls()
{
    // Every control the window names: its ID (what the SHIFT help, the help texts and the tests
    // find it by), its title (what a screen reader says first) and, for a button, its text and
    // whether it toggles. The labels and overlays have no title of their own.
    const auto push = [] (juce::TextButton& b, const char* id, const char* text) { return WindowControl { &b, id, text, &b, false }; };
    const auto toggle = [] (juce::TextButton& b, const char* id, const char* text) { return WindowControl { &b, id, text, &b, true }; };
    const WindowControl controls[] {
        { &presetBox, "preset-box", "PRESET" },
        { &groupBox, "group-box", "GROUP" },
        { &roleBox, "role-box", "ROLE" },
        toggle (compareAButton, "compare-a-button", "A"),
        toggle (compareBButton, "compare-b-button", "B"),
        push (copyButton, "copy-button", "COPY"),
        push (helpButton, "help-button", "?"),
        push (settingsButton, "settings-button", "SET"),
        push (analyzeButton, "analyze-button", "ANALYZE AGAIN"),
        toggle (gainMatchButton, "gain-match-button", "GAIN MATCH"),
        toggle (deltaButton, "delta-button", "DELTA"),
        toggle (bypassButton, "bypass-button", "BYPASS"),
        toggle (advancedButton, "advanced-button", "ADVANCED"),
        toggle (roleLockButton, "role-lock-button", "ROLE LOCK"),
        toggle (leaderButton, "leader-button", "L"),
        toggle (soloButton, "solo-button", "S"),
        push (groupRenameButton, "group-rename-button", "NAME"),
        push (savePresetButton, "save-preset-button", "SAVE PRESET..."),
        toggle (scaleButtons[0], "scale-75-button", "75%"),
        toggle (scaleButtons[1], "scale-100-button", "100%"),
        toggle (scaleButtons[2], "scale-125-button", "125%"),
        toggle (scaleButtons[3], "scale-150-button", "150%"),
        toggle (scaleButtons[4], "scale-200-button", "200%"),
        { &nameEditor, "name-editor", "LAYER NAME" },
        { &groupNameEditor, "group-name-editor", "GROUP NAME" },
        { &complementSlider, "complement-slider", "COMPLEMENT" },
        { &preserveSlider, "preserve-slider", "PRESERVE" },
        { &analysisConfidenceLabel, "analysis-confidence-label", nullptr },
        { &analysisSyncLabel, "analysis-sync-label", nullptr },
        { &analysisTimingLabel, "analysis-timing-label", nullptr },
        { &helpOverlay, "help-overlay", nullptr },
        { &settingsOverlay, "settings-overlay", nullptr },
        { &tooltipOverlay, "tooltip-overlay", nullptr },
    };
    for (const auto& c : controls)
    {
        // The ID is also the key by which describeControls() looks up the help text, so an ID
        // changed in the table has to change in the help texts too.
        c.component->setComponentID (c.id);
        // Entries without a button (boxes, sliders, labels, overlays) skip the button styling;
        // those with a null title keep the component's own.
        if (c.button != nullptr)
            TavrelLookAndFeel::styleButton (*c.button, c.title, c.toggles);
        if (c.title != nullptr)
            c.component->setTitle (c.title);
    }
}

// Gives buttons, rename fields and overlays their handlers, and adds the children that need more
// than a plain addAndMakeVisible. The attachments exist by now, so no handler here can be set off
// by a parameter's first value.
void TavrelAudioProcessorEditor::configureButtons()
{
    // The pair is refreshed right after each action instead of at the next tick, so exactly the
    // active slot's button is lit even when the click toggled the one already active.
    compareAButton.onClick = [this] { processor.selectSnapshot (0); refreshCompareToggles(); };
    compareBButton.onClick = [this] { processor.selectSnapshot (1); refreshCompareToggles(); };
    copyButton.onClick = [this] { processor.copyActiveSnapshot(); refreshCompareToggles(); };
    helpButton.onClick = [this] { setHelpVisible (! helpVisible); };
    settingsButton.onClick = [this] { setSettingsVisible (! settingsVisible); };
    analyzeButton.onClick = [this]
    {
        processor.getEngine().requestReanalysis();
        // Counted in timer ticks: timerCallback() lowers it by one each time and keeps the button
        // lit while it is above zero. From 36, the button is lit at the first tick (35 left) and
        // goes out at the 36th.
        reanalyzeCountdown = 36;
        repaint();
    };
    advancedButton.onClick = [this]
    {
        advancedOpen = advancedButton.getToggleState();
        setAdvancedControlsVisible (advancedOpen);
        // Called directly because the window's size has not changed, yet computeEditorLayout()
        // gives other rectangles when the advanced part is open.
        resized();
        repaint();
    };
    // Leader and Solo are requests. The next tick sets both buttons from the group view, so a
    // button stays lit only if the view names this layer.
    leaderButton.onClick = [this] { processor.setLeader (leaderButton.getToggleState()); };
    soloButton.onClick = [this] { processor.setSolo (soloButton.getToggleState()); };
    groupRenameButton.onClick = [this] { startGroupRename(); };
    savePresetButton.onClick = [this] { saveUserPreset(); };

    // The two rename fields: Return and leaving the field commit, Escape cancels.
    TavrelLookAndFeel::styleTextEditor (nameEditor, 14.0f);
    TavrelLookAndFeel::styleTextEditor (groupNameEditor, 13.0f);
    nameEditor.onCommit = [this] (const juce::String& text)
    {
        processor.setMemberAlias (text);
        repaint();
    };
    groupNameEditor.onCommit = [this] (const juce::String& text)
    {
        // The name goes to the group selected when the field commits, held within 1 to numGroups,
        // the range of the group box's item IDs.
        processor.setGroupName (std::clamp ((int) processor.captureParameters().group, 1, numGroups), text);
        refreshGroupBox();
        repaint();
    };
    nameEditor.onCancel = groupNameEditor.onCancel = [this] { repaint(); };

    addAndMakeVisible (leaderButton);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (groupRenameButton);
    // Both rename fields are added hidden; RenameField::begin() shows them and brings them to the
    // front.
    addChildComponent (groupNameEditor);
    addChildComponent (nameEditor);

    helpCard = std::make_unique<TavrelHelpCard>();
    // Closing from the card itself hands the keyboard focus back to the help button; a press
    // outside the card only hides the help.
    helpCard->onClose = [this]
    {
        setHelpVisible (false);
        helpButton.grabKeyboardFocus();
    };
    // The card is a child of the overlay, so it takes the presses on it, and the overlay hears of
    // those around it.
    helpOverlay.addAndMakeVisible (*helpCard);
    helpOverlay.onPaint = [] (juce::Graphics& g) { g.fillAll (Palette::helpDim); };
    helpOverlay.onClickOutside = [this] { setHelpVisible (false); };

    tooltipOverlay.onPaint = [this] (juce::Graphics& g) { paintShiftHelp (g); };
    settingsOverlay.onClickOutside = [this] { setSettingsVisible (false); };
    // A child of the overlay, hidden until shown explicitly, unlike the scale buttons, which are
    // children of the window.
    settingsOverlay.addChildComponent (savePresetButton);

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
    // Angles run clockwise from twelve o'clock. From 1.18 pi to 2.82 pi is a sweep of 1.64 pi,
    // about 295 degrees, with the gap at the bottom; the middle, 2 pi, points straight up. The
    // last argument stops the drag at the ends instead of letting it wrap round.
    complementSlider.setRotaryParameters (1.18f * juce::MathConstants<float>::pi, 2.82f * juce::MathConstants<float>::pi, true);
    addAndMakeVisible (complementSlider);

    preserveSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    preserveSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    preserveSlider.setDoubleClickReturnValue (true, (double) parameterRange (ParamIDs::preserve).defaultValue);
    addAndMakeVisible (preserveSlider);

    for (auto* l : { &analysisConfidenceLabel, &analysisSyncLabel, &analysisTimingLabel })
    {
        TavrelLookAndFeel::styleLabel (*l);
        addAndMakeVisible (l);
    }

    // The loops above made the advanced controls visible along with the rest; this hides them
    // until ADVANCED is pressed.
    setAdvancedControlsVisible (false);

    // The order of adding is the stacking order: the overlays cover the panels, the scale buttons
    // lie above the settings overlay so that they can be pressed on its card, and the SHIFT help
    // comes last, above them all.
    addChildComponent (helpOverlay);
    addChildComponent (settingsOverlay);
    for (auto& b : scaleButtons)
        addChildComponent (b);
    // This overlay stays visible over the whole window, so it would swallow every press if it did
    // not let the mouse through.
    tooltipOverlay.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (tooltipOverlay);
}

void TavrelAudioProcessorEditor::describeControls()
{
    // What a screen reader says of each control after its title: what it does.
    for (auto& b : scaleButtons)
        b.setDescription (HelpTexts::uiScale());
    // getChildren() lists direct children only, so this has to run after all of them are added,
    // and SAVE PRESET..., which sits inside the settings overlay, gets its description separately
    // below. The later call wins for the name field: it replaces anything the loop set.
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
void TavrelAudioProcessorEditor::setAdvancedControlsVisible (bool show)
{
    // Changes visibility only; the advanced button's handler follows it with resized() to move the
    // panels.
    for (auto* c : std::initializer_list<juce::Component*> { &preserveSlider, &roleLockButton, &analysisConfidenceLabel,
                                                             &analysisSyncLabel, &analysisTimingLabel })
        c->setVisible (show);
}

void TavrelAudioProcessorEditor::refreshCompareToggles()
{
    compareAButton.setToggleState (processor.getActiveSlot() == 0, juce::dontSendNotification);
    compareBButton.setToggleState (processor.getActiveSlot() == 1, juce::dontSendNotification);
}

void TavrelAudioProcessorEditor::updateAnalysisLabels()
{
    // Reads the tick's copy, not the processor, so copyFrom() has to have run first, as it has in
    // the constructor and in each tick.
    const auto& r = tickReadouts.get();
    analysisConfidenceLabel.setText (EditorTexts::confidenceLabel (r.localRole.valid, r.analysisConfidence), juce::dontSendNotification);
    analysisSyncLabel.setText (EditorTexts::syncLabel (r.groupView), juce::dontSendNotification);
    analysisTimingLabel.setText (EditorTexts::timingLabel (r.onsetAligned, r.onsetOffsetMs), juce::dontSendNotification);
}

//==============================================================================
void TavrelAudioProcessorEditor::timerCallback()
{
    // The order matters: fresh state first, then the members' motion on top of it, then everything
    // that reads it. Buttons, labels and painters thus show the same moment.
    tickReadouts.copyFrom (processor, bypassButton.getToggleState());
    analysisIdle = tickReadouts.moveMembers();
    const auto& readouts = tickReadouts.get();

    const auto& view = readouts.groupView;
    const auto own = readouts.ownMemberId;
    // The ID tests against 0 keep a layer without a member ID from appearing as leader or soloist
    // when nobody is. No notification is sent, since that would run onClick and send the state
    // just read back to the processor.
    leaderButton.setToggleState (view.leaderId != 0 && view.leaderId == own, juce::dontSendNotification);
    soloButton.setToggleState (view.soloId != 0 && view.soloId == own, juce::dontSendNotification);
    refreshCompareToggles();

    const int program = processor.getCurrentProgram();
    // Catches a program recalled elsewhere, such as by the host. The box is touched only on a
    // change: program 2 selects item 3, silently, so presetBoxChanged() does not recall it again.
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

    // The controls repaint themselves, and so do the window's own actions; the tick paints what
    // the painters read.
    if (tickReadouts.needsPaint ({ analysisIdle, roleLockButton.getToggleState(), nameEditor.isVisible(), advancedOpen,
                                   reanalyzeCountdown, complementSlider.getValue(), preserveSlider.getValue() }))
        repaint();
}

//==============================================================================
void TavrelAudioProcessorEditor::roleBoxChanged()
{
    const auto role = roleOfRoleBoxId (roleBox.getSelectedId());
    // A notification that leaves the role as it was must not set the role target again.
    if (role == roleBoxRole)
        return;
    roleBoxRole = role;
    // A manual role brings its own target, counts as accepted and has full confidence: ATTACK (ID
    // 2) gives true and 1.0. AUTO ROLE gives false and 0.0.
    processor.setRoleTargetFromRole ((int) role);
    processor.setSuggestionAccepted (role != LayerRole::Auto);
    processor.setRoleConfidence (role != LayerRole::Auto ? 1.0f : 0.0f);
    repaint (layout.roleField);
}

//==============================================================================
juce::Rectangle<float> TavrelAudioProcessorEditor::getLocalBubbleArea() const
{
    // Worked out from the stored layout and the last tick's readouts, the same data the painters
    // get, so the mouse finds the bubble where it is drawn.
    return roleFieldOwnBubble (layout, tickReadouts.get());
}

void TavrelAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The field's bounds are set even while it is hidden, and they mark the spot to double-click.
    // While it is open, it takes the mouse itself.
    if (nameEditor.getBounds().contains (e.getPosition()))
    {
        nameEditor.begin (processor.getMemberAlias());
        repaint();
    }
}

//==============================================================================
PaintContext TavrelAudioProcessorEditor::makePaintContext() const
{
    // Filled by position, so the order has to match PaintContext. The idle flag, countdown, slider
    // values, lock, name field and advanced state are also what timerCallback() passes to
    // needsPaint(); a further value of this kind belongs in both places, or its change may not
    // bring a repaint.
    return { layout,
             tickReadouts.get(),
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

void TavrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto context = makePaintContext();
    // The background goes first, as the panels are painted over it. All painters share one
    // context, and the child controls are drawn by the framework afterwards.
    backgroundCache.paint (g, getLocalBounds(), context);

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
    // Stored before anything is placed, because paint(), the bubble's area and the role box's
    // repaint all read it between calls.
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
    // Overlay::mouseDown() tests presses in the overlay's own coordinates. Each overlay starts at
    // the window's origin, so the layout's window coordinates fit without conversion, for the help
    // card and SAVE PRESET... as well.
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
    // Placed even while hidden, because mouseDoubleClick() uses these bounds to decide whether to
    // open the field.
    nameEditor.setBounds (l.nameEditor);
}

} // namespace tavrel
