// The window's controls driven as a user drives them: selections in the boxes, clicks, double
// clicks, key presses and mouse drags sent to the real components.

#include "editor/EditorTestHelpers.h"
#include "group/GroupRegistry.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // Read straight from the processor's state tree, where they are kept as plain properties.
    const juce::Identifier suggestionAccepted ("suggestionAccepted"), roleConfidence ("roleConfidence");

    /** Counts the change gestures of one parameter. */
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        // Listens from construction to destruction, so a counter has to go before its parameter
        // does. The tests declare it after the processor for that reason.
        explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureCounter() override { parameter.removeListener (this); }
        void parameterValueChanged (int, float) override {}
        // Starts and ends are counted apart, so a gesture left open shows as one begun and none
        // ended.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

        juce::AudioProcessorParameter& parameter;
        int begun = 0, ended = 0;
    };

    // `x` and `y` are fractions of the role picker's rectangle, the same scale as the points
    // getRoleTarget gives. In a picker 200 wide whose left edge is at 10, an x of 0.5 lands at
    // 110.
    juce::Point<float> anchorPoint (const TavrelAudioProcessorEditor& e, float x, float y)
    {
        const auto p = e.getLayout().rolePicker.toFloat();
        return { p.getX() + p.getWidth() * x, p.getY() + p.getHeight() * y };
    }

    /** The role field's mouse, and a mouse event on it at a point given in window coordinates. */
    juce::Component& roleField (TavrelAudioProcessorEditor& e) { return *childWithId (e, "role-field"); }
    juce::MouseEvent onRoleField (TavrelAudioProcessorEditor& e, juce::Point<float> p)
    {
        auto& field = roleField (e);
        // Mouse handlers expect positions relative to their own component. The field's position is
        // read anew for each event, so the point stays right even if the field has moved since the
        // last one.
        return mouseEventAt (field, p - field.getPosition().toFloat());
    }
    // Calls the handler directly, without asking hitTest, so a press arrives even where a real
    // click would miss the field.
    void pressAt (TavrelAudioProcessorEditor& e, juce::Point<float> p) { roleField (e).mouseDown (onRoleField (e, p)); }
    void dragTo (TavrelAudioProcessorEditor& e, juce::Point<float> p) { roleField (e).mouseDrag (onRoleField (e, p)); }
    void releaseAt (TavrelAudioProcessorEditor& e, juce::Point<float> p) { roleField (e).mouseUp (onRoleField (e, p)); }

    juce::KeyPress key (int code) { return juce::KeyPress (code, juce::ModifierKeys(), 0); }

    // Runs the message loop for 20 milliseconds so that queued callbacks are delivered before a
    // test looks at their effect.
    void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    /** A key typed into a text field: the field tells its listeners through the message loop. */
    bool type (juce::TextEditor& field, int code)
    {
        // The answer is kept before the loop runs, because the callbacks delivered there may
        // already hide the field.
        const bool handled = field.keyPressed (key (code));
        pump();
        return handled;
    }
} // namespace

//==============================================================================
TEST (EditorControls, TheRoleBoxPinsTheRoleAndItsPointAndAutoReleasesIt)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    auto& box = *childWithId<juce::ComboBox> (*e, "role-box");
    auto& tree = p.getValueTreeState().state;

    // A synchronous notification runs the box's listeners inside the call, so the checks can
    // follow without pumping messages.
    box.setSelectedId (2, juce::sendNotificationSync); // ATTACK, as the user picks it
    EXPECT_EQ (p.captureParameters().roleTarget, (int) LayerRole::Attack);
    EXPECT_FLOAT_EQ ((float) p.getRoleTarget().x, 0.5f);
    EXPECT_FLOAT_EQ ((float) p.getRoleTarget().y, 0.14f);
    EXPECT_TRUE ((bool) tree.getProperty (suggestionAccepted));
    // A role picked by hand is stored with full confidence; going back to AUTO ROLE below resets
    // this to 0.
    EXPECT_EQ ((double) tree.getProperty (roleConfidence), 1.0);

    // Choosing it again changes nothing, not even a point moved since.
    p.setRoleTarget (0.3, 0.3);
    // A ComboBox notifies only when its selection changes. Going through BODY makes ATTACK a real
    // change that sets the point again, while the repeated 2 further down must leave the moved
    // point alone.
    box.setSelectedId (3, juce::sendNotificationSync);
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ ((float) p.getRoleTarget().y, 0.14f) << "BODY then ATTACK again moves it";
    p.setRoleTarget (0.3, 0.3);
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ ((float) p.getRoleTarget().x, 0.3f) << "the same role again changes nothing";

    box.setSelectedId (1, juce::sendNotificationSync); // AUTO ROLE
    EXPECT_EQ (p.captureParameters().roleTarget, (int) LayerRole::Auto);
    // Auto has a point of its own, (0.5, 0.58), so releasing a role moves the point there and does
    // not leave it at the last place.
    EXPECT_FLOAT_EQ ((float) p.getRoleTarget().x, 0.5f);
    EXPECT_FLOAT_EQ ((float) p.getRoleTarget().y, 0.58f);
    EXPECT_FALSE ((bool) tree.getProperty (suggestionAccepted));
    EXPECT_EQ ((double) tree.getProperty (roleConfidence), 0.0);
}

TEST (EditorControls, DraggingTheOwnBubbleToTheCentreSelectsAutoInOneGesture)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    childWithId<juce::ComboBox> (*e, "role-box")->setSelectedId (2, juce::sendNotificationSync);
    // The tick and the paint bring the window up to date with the new role, so that the bubble
    // area read below belongs to Attack.
    e->tick();
    paintOnce (*e);
    auto& roleTarget = *p.getValueTreeState().getParameter (ParamIDs::roleTarget);
    // Created after the role was picked from the box, so only the drags are counted.
    GestureCounter gestures (roleTarget);

    const auto bubble = e->getLocalBubbleArea();
    // Stops the test on failure, since a press that misses the bubble would make every later check
    // meaningless.
    ASSERT_TRUE (bubble.contains (anchorPoint (*e, 0.5f, 0.14f))) << "the bubble sits on the pinned Attack point";
    pressAt (*e, bubble.getCentre());
    // A stop on the way, away from the Auto point, so the drag has several moves that must still
    // form one gesture.
    dragTo (*e, anchorPoint (*e, 0.3f, 0.4f));
    dragTo (*e, anchorPoint (*e, 0.5f, 0.58f));
    releaseAt (*e, anchorPoint (*e, 0.5f, 0.58f));

    EXPECT_EQ (p.captureParameters().roleTarget, (int) LayerRole::Auto);
    EXPECT_FLOAT_EQ ((float) p.getRoleTarget().x, 0.5f);
    EXPECT_FLOAT_EQ ((float) p.getRoleTarget().y, 0.58f);
    // From press to release is one gesture however many moves lie between, and both counts are
    // checked so that it is also closed.
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // A drag across the anchors picks the nearest at every point.
    paintOnce (*e);
    // The bubble has moved to the centre by now, so its area is asked for again; the earlier
    // `bubble` is out of date.
    pressAt (*e, e->getLocalBubbleArea().getCentre());
    // Off the anchor on purpose: (0.85, 0.8) lies 0.05 from (0.82, 0.84) in picker fractions. The
    // role is checked with the button still down, so it has to follow the drag and not wait for
    // the release.
    dragTo (*e, anchorPoint (*e, 0.85f, 0.8f));
    EXPECT_EQ (p.captureParameters().roleTarget, (int) LayerRole::Tail);
    dragTo (*e, anchorPoint (*e, 0.1f, 0.9f));
    EXPECT_EQ (p.captureParameters().roleTarget, (int) LayerRole::Body);
    releaseAt (*e, anchorPoint (*e, 0.1f, 0.9f));
    // The counter runs on from the first drag, so 2 means exactly one more gesture.
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);
}

TEST (EditorControls, EscapeDuringADragRestoresTheRoleAndThePointAfterCrossingSeveralAnchors)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    childWithId<juce::ComboBox> (*e, "role-box")->setSelectedId (2, juce::sendNotificationSync);
    e->tick();
    paintOnce (*e);
    // Kept as the raw parameter value and compared exactly below, because Escape has to put back
    // the same value and not just a near one.
    const float attackValue = p.getValueTreeState().getParameter (ParamIDs::roleTarget)->getValue();
    GestureCounter gestures (*p.getValueTreeState().getParameter (ParamIDs::roleTarget));

    pressAt (*e, e->getLocalBubbleArea().getCentre());
    // Three points are crossed, so Escape has to go back to where the drag began and not merely to
    // the previous role.
    for (const auto& anchor : { std::pair (0.18f, 0.84f), std::pair (0.82f, 0.84f), std::pair (0.5f, 0.58f) })
        dragTo (*e, anchorPoint (*e, anchor.first, anchor.second));
    // Makes sure the drag really changed the role; otherwise the restore below would pass with
    // nothing to restore.
    ASSERT_EQ (p.captureParameters().roleTarget, (int) LayerRole::Auto);

    // The key goes to the window and not to the role field, and true means that the window used
    // it.
    EXPECT_TRUE (e->keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (p.getValueTreeState().getParameter (ParamIDs::roleTarget)->getValue(), attackValue);
    EXPECT_EQ (p.captureParameters().roleTarget, (int) LayerRole::Attack);
    EXPECT_FLOAT_EQ ((float) p.getRoleTarget().x, 0.5f);
    EXPECT_FLOAT_EQ ((float) p.getRoleTarget().y, 0.14f);
    EXPECT_EQ (gestures.begun, 1);
    // The gesture must be closed by Escape itself, as no release has been sent.
    EXPECT_EQ (gestures.ended, 1);

    // The drag is over: moving on changes nothing.
    dragTo (*e, anchorPoint (*e, 0.82f, 0.84f));
    EXPECT_EQ (p.captureParameters().roleTarget, (int) LayerRole::Attack);
}

TEST (EditorControls, APressJustOutsideTheOwnBubbleStartsNoDrag)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    e->tick();
    paintOnce (*e);
    GestureCounter gestures (*p.getValueTreeState().getParameter (ParamIDs::roleTarget));

    const auto bubble = e->getLocalBubbleArea();
    // The role field answers on the bubble only: a click beside it goes to whatever lies below.
    const auto hits = [&] (juce::Point<float> inWindow)
    {
        // hitTest takes whole pixels in the field's own coordinates, so the window point is
        // shifted and rounded.
        const auto local = (inWindow - roleField (*e).getPosition().toFloat()).roundToInt();
        return roleField (*e).hitTest (local.x, local.y);
    };
    EXPECT_TRUE (hits (bubble.getCentre()));
    // Two pixels beyond the edge stay outside even after rounding, which moves a point by half a
    // pixel at most.
    EXPECT_FALSE (hits ({ bubble.getRight() + 2.0f, bubble.getCentreY() }));
    // This press skips hitTest, so it shows that the field's mouse handler makes its own check of
    // where the press lands.
    pressAt (*e, { bubble.getRight() + 2.0f, bubble.getCentreY() });
    dragTo (*e, anchorPoint (*e, 0.82f, 0.84f));
    releaseAt (*e, anchorPoint (*e, 0.82f, 0.84f));
    EXPECT_EQ (p.captureParameters().roleTarget, (int) LayerRole::Auto);
    EXPECT_EQ (gestures.begun, 0);

    // A press inside and a release without moving picks the anchor nearest the press.
    pressAt (*e, { bubble.getCentreX(), bubble.getY() + 3.0f });
    // Three pixels below the top edge is still inside the bubble and nearest to Auto. The role
    // therefore stays the same, yet the click counts as one complete gesture.
    releaseAt (*e, { bubble.getCentreX(), bubble.getY() + 3.0f });
    EXPECT_EQ (p.captureParameters().roleTarget, (int) LayerRole::Auto);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
}

//==============================================================================
TEST (EditorControls, AGroupRenameShowsInEveryOpenWindowOfTheGroupWithinOneTick)
{
    LargeScreen screen;
    TavrelAudioProcessor first, second;
    // Both processors join the same group. The value counts from 0, so 5 is the sixth group, in
    // step with getItemText (5) below.
    for (auto* q : { &first, &second })
        q->setParameterById (ParamIDs::groupId, 5.0f); // Group F
    OpenEditor a (first), b (second);
    a->tick();
    b->tick();

    click (*childWithId<juce::Button> (*a, "group-rename-button"));
    auto& field = *childWithId<juce::TextEditor> (*a, "group-name-editor");
    ASSERT_TRUE (field.isVisible());
    EXPECT_EQ (field.getText(), "");
    field.insertTextAtCaret ("Drums");
    EXPECT_TRUE (type (field, juce::KeyPress::returnKey));
    EXPECT_FALSE (field.isVisible());

    auto& otherBox = *childWithId<juce::ComboBox> (*b, "group-box");
    // The second window learns of the name on its own tick. The first one is not ticked again
    // before its box is checked below.
    b->tick();
    EXPECT_EQ (otherBox.getItemText (5), "Drums");
    // The list entry and the shown text are checked separately, because a box can have its entries
    // renamed while it still displays the old text.
    EXPECT_EQ (otherBox.getText(), "Drums");
    EXPECT_EQ (childWithId<juce::ComboBox> (*a, "group-box")->getItemText (5), "Drums");

    // Escape cancels; a name of white space only clears the name again.
    click (*childWithId<juce::Button> (*a, "group-rename-button"));
    EXPECT_EQ (field.getText(), "Drums");
    field.selectAll();
    field.insertTextAtCaret ("Pads");
    EXPECT_TRUE (type (field, juce::KeyPress::escapeKey));
    EXPECT_FALSE (field.isVisible());
    // The tick gives a name committed by mistake the chance to show before the old one is checked.
    b->tick();
    EXPECT_EQ (otherBox.getItemText (5), "Drums");

    click (*childWithId<juce::Button> (*a, "group-rename-button"));
    field.selectAll();
    field.insertTextAtCaret ("   ");
    type (field, juce::KeyPress::returnKey);
    b->tick();
    EXPECT_EQ (otherBox.getItemText (5), "GROUP F");
}

TEST (EditorControls, TheLayerNameIsRenamedByDoubleClickAndReturnOrLeavingTheFieldAndKeptOnEscape)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    p.setMemberAlias ("KICK");
    OpenEditor e (p);
    auto& field = *childWithId<juce::TextEditor> (*e, "name-editor");
    const auto nameArea = e->getLayout().nameEditor.toFloat();

    // A double-click beside the name does nothing.
    e->mouseDoubleClick (mouseEventAt (*e, { nameArea.getX() - 20.0f, nameArea.getCentreY() }, 2));
    EXPECT_FALSE (field.isVisible());

    e->mouseDoubleClick (mouseEventAt (*e, nameArea.getCentre(), 2));
    ASSERT_TRUE (field.isVisible());
    EXPECT_EQ (field.getText(), "KICK");
    // The range ends before index 4, so it covers all four letters. With everything selected, the
    // inserted text replaces the old name: the result is "SUB KICK" and not the two joined.
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 4)) << "the whole name selected";
    field.insertTextAtCaret ("SUB KICK");
    EXPECT_TRUE (type (field, juce::KeyPress::returnKey));
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (p.getMemberAlias(), "SUB KICK");

    e->mouseDoubleClick (mouseEventAt (*e, nameArea.getCentre(), 2));
    field.insertTextAtCaret ("SNARE");
    EXPECT_TRUE (type (field, juce::KeyPress::escapeKey));
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (p.getMemberAlias(), "SUB KICK");

    e->mouseDoubleClick (mouseEventAt (*e, nameArea.getCentre(), 2));
    field.insertTextAtCaret ("HAT");
    // Called directly, so the test does not depend on the window having real keyboard focus.
    // Leaving the field commits the name just as Return does.
    field.focusLost (juce::Component::focusChangedByMouseClick);
    pump();
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (p.getMemberAlias(), "HAT");
    // The focus loss that follows hiding commits nothing a second time.
    field.focusLost (juce::Component::focusChangedDirectly);
    pump();
    EXPECT_EQ (p.getMemberAlias(), "HAT");
}

TEST (EditorControls, TheButtonsActOnTheProcessorAndTheTickShowsItsState)
{
    LargeScreen screen;
    ManualTicks ticks;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    const auto button = [&] (const char* id) -> juce::Button& { return *childWithId<juce::Button> (*e, id); };

    // The group view keeps the leader and the solo as member ids, with 0 for no leader. The second
    // click on each button gives the place up again.
    click (button ("leader-button"));
    EXPECT_EQ (p.getGroupView().leaderId, p.getMemberHandle().memberId);
    click (button ("solo-button"));
    EXPECT_EQ (p.getGroupView().soloId, p.getMemberHandle().memberId);
    click (button ("solo-button"));
    click (button ("leader-button"));
    EXPECT_EQ (p.getGroupView().leaderId, 0);

    // ANALYZE AGAIN stays lit for 35 ticks and the badge says so.
    click (button ("analyze-button"));
    // Runs one tick past the end so both sides are pinned: ticks 1 to 35 must find the button lit
    // and tick 36 must find it dark, and a count off by one either way fails.
    for (int t = 1; t <= 36; ++t)
    {
        e->tick();
        EXPECT_EQ (button ("analyze-button").getToggleState(), t < 36) << "tick " << t;
    }

    // A and B: the processor's slots; COPY copies the active one.
    p.setParameterById (ParamIDs::complement, 0.3f);
    click (button ("compare-b-button"));
    EXPECT_EQ (p.getActiveSlot(), 1);
    EXPECT_TRUE (button ("compare-b-button").getToggleState());
    EXPECT_FALSE (button ("compare-a-button").getToggleState());
    click (button ("compare-a-button"));
    EXPECT_EQ (p.getActiveSlot(), 0);
    // A plain toggle button would switch off on a second click; the active slot's button must stay
    // lit and keep its slot.
    click (button ("compare-a-button"));
    EXPECT_EQ (p.getActiveSlot(), 0) << "A again keeps A";
    EXPECT_TRUE (button ("compare-a-button").getToggleState());

    // The attached switches follow their parameters both ways.
    click (button ("delta-button"));
    EXPECT_TRUE (p.captureParameters().deltaListen);
    p.setParameterById (ParamIDs::bypass, 1.0f);
    // Lets any queued update reach the button before its state is read.
    pump();
    EXPECT_TRUE (button ("bypass-button").getToggleState());

    // Double-clicks return the knob and the fader to their values.
    auto& knob = *childWithId<juce::Slider> (*e, "complement-slider");
    knob.mouseDoubleClick (mouseEventAt (knob, knob.getLocalBounds().getCentre().toFloat(), 2));
    EXPECT_EQ (p.captureParameters().complement, 0.0f);
    click (button ("advanced-button"));
    auto& fader = *childWithId<juce::Slider> (*e, "preserve-slider");
    // Moves the fader off 0.65 first, so that the double-click has to make a real change.
    p.setParameterById (ParamIDs::preserve, 0.1f);
    pump();
    fader.mouseDoubleClick (mouseEventAt (fader, fader.getLocalBounds().getCentre().toFloat(), 2));
    // 0.65 has no exact float form, so the comparison allows for rounding, while the 0 above can
    // be compared exactly.
    EXPECT_FLOAT_EQ (p.captureParameters().preserve, 0.65f);
}

TEST (EditorControls, EveryControlTellsAScreenReaderWhatItShowsAndWhatItDoes)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    // The ids are listed by hand, so a new control is covered only once it is added here.
    for (const char* id : { "preset-box", "group-box", "role-box", "complement-slider", "preserve-slider", "compare-a-button",
                            "compare-b-button", "copy-button", "help-button", "settings-button", "analyze-button", "gain-match-button",
                            "delta-button", "bypass-button", "advanced-button", "role-lock-button", "leader-button", "solo-button",
                            "group-rename-button", "save-preset-button", "scale-150-button" })
    {
        auto* c = childWithId (*e, id);
        // Stops at a missing control, since the next lines use the pointer, and prints the id to
        // tell which one it was.
        ASSERT_NE (c, nullptr) << id;
        EXPECT_TRUE (c->getTitle().isNotEmpty()) << id;
        EXPECT_TRUE (c->getDescription().isNotEmpty()) << id;
    }
    // The loop would also pass if two controls had swapped their texts, so a few are checked by
    // content. startsWith leaves the rest of the wording free to change.
    EXPECT_EQ (childWithId (*e, "gain-match-button")->getTitle(), "GAIN MATCH");
    EXPECT_TRUE (childWithId (*e, "gain-match-button")->getDescription().startsWith ("GAIN MATCH: smooth RMS level compensation"));
    EXPECT_EQ (childWithId (*e, "complement-slider")->getTitle(), "COMPLEMENT");
    EXPECT_TRUE (childWithId (*e, "scale-150-button")->getDescription().startsWith ("UI SCALE:"));
}
