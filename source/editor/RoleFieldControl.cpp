/*
 * Turns a drag of this layer's bubble into a choice of role. A press on the bubble saves the
 * starting state and opens a change gesture; that press and each later move pick the nearest
 * anchor and write it to both the parameter and the processor's role target. Release, focus loss,
 * cancelling and destruction all finish through endDrag, so each gesture that was begun is closed
 * once.
 */
#include "editor/RoleFieldControl.h"

#include <cmath>

namespace tavrel
{

RoleFieldControl::RoleFieldControl (TavrelAudioProcessor& p, std::function<juce::Rectangle<float>()> bubble)
    : processor (p), ownBubble (std::move (bubble))
{
    setComponentID ("role-field");
    setTitle ("Role field");
    setDescription ("Drag this layer's bubble to the Attack, Body or Tail corner, or to the centre for Auto. Escape cancels.");
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, false);
}

RoleFieldControl::~RoleFieldControl()
{
    endDrag();
}

void RoleFieldControl::setArea (juce::Rectangle<int> field, juce::Rectangle<int> picker)
{
    setBounds (field);
    // The picker is kept relative to this control, because mouse positions arrive in local
    // coordinates.
    pickerHere = picker.toFloat() - field.getPosition().toFloat();
}

juce::Rectangle<float> RoleFieldControl::ownBubbleHere() const
{
    // The callback is asked on each call, so hit tests follow a bubble that is moving.
    return ownBubble() - getPosition().toFloat();
}

bool RoleFieldControl::hitTest (int x, int y)
{
    return ownBubbleHere().contains ((float) x, (float) y);
}

void RoleFieldControl::mouseDown (const juce::MouseEvent& e)
{
    if (! ownBubbleHere().contains (e.position))
    {
        dragActive = false;
        return;
    }
    dragActive = true;
    grabKeyboardFocus();
    // Both starting values must be read before pickRoleAt overwrites them. The point is saved
    // separately because the parameter carries only the role.
    dragStartTarget = processor.getRoleTarget();
    auto* parameter = processor.getValueTreeState().getParameter (ParamIDs::roleTarget);
    dragStartValue = parameter->getValue();
    parameter->beginChangeGesture();
    pickRoleAt (e.position);
}

void RoleFieldControl::mouseDrag (const juce::MouseEvent& e)
{
    if (dragActive)
        pickRoleAt (e.position);
}

void RoleFieldControl::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void RoleFieldControl::focusLost (FocusChangeType)
{
    endDrag();
}

bool RoleFieldControl::cancelDrag()
{
    if (! dragActive)
        return false;
    // The old values go back before endDrag, so the host sees the restoration inside the same
    // gesture. Further moves of this press are then ignored, as dragActive is false.
    processor.getValueTreeState().getParameter (ParamIDs::roleTarget)->setValueNotifyingHost (dragStartValue);
    processor.setRoleTarget (dragStartTarget.x, dragStartTarget.y);
    endDrag();
    if (auto* parent = getParentComponent())
        parent->repaint();
    return true;
}

void RoleFieldControl::pickRoleAt (juce::Point<float> p)
{
    const auto area = pickerHere;
    // Guards the divisions below against an area that has not been laid out yet.
    if (area.getWidth() < 1.0f || area.getHeight() < 1.0f)
        return;
    // Positions become fractions of the picker, held at its edges: with x from 10 and width 200, a
    // pointer at 110 gives 0.5 and one at 300 gives 1. Distances are therefore measured in
    // fractions, not pixels.
    const float nx = std::clamp ((p.x - area.getX()) / area.getWidth(), 0.0f, 1.0f);
    const float ny = std::clamp ((p.y - area.getY()) / area.getHeight(), 0.0f, 1.0f);

    // The anchors in the order whose earlier entry wins a tie.
    const std::pair<LayerRole, FieldPoint> anchors[] { { LayerRole::Attack, attackFieldPoint },
                                                       { LayerRole::Body, bodyFieldPoint },
                                                       { LayerRole::Tail, tailFieldPoint },
                                                       { LayerRole::Auto, neutralFieldPoint } };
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

    // The host takes a value from 0 to 1, so the role number is divided by 3, which must remain
    // the highest role number; role 2 sends about 0.667.
    processor.getValueTreeState().getParameter (ParamIDs::roleTarget)->setValueNotifyingHost ((float) chosen / 3.0f);
    processor.setRoleTargetFromRole ((int) chosen);
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void RoleFieldControl::endDrag()
{
    // Makes repeated calls harmless, such as focus loss after the button was released.
    if (! dragActive)
        return;
    processor.getValueTreeState().getParameter (ParamIDs::roleTarget)->endChangeGesture();
    dragActive = false;
}

} // namespace tavrel
