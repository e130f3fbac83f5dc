// Choosing this layer's role by dragging its bubble in the role field, and the other clicks on
// the window's own surface.

#include "editor/TavrelAudioProcessorEditor.h"

#include "editor/EditorPainting.h"

#include <cmath>

namespace tavrel
{

juce::Rectangle<float> TavrelAudioProcessorEditor::getLocalBubbleArea() const
{
    return roleFieldOwnBubble (layout, readouts);
}

// A drag starts only inside the bubble's rectangle; a press elsewhere clears the flag, so later
// drag events are ignored.
void TavrelAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (! getLocalBubbleArea().contains (p))
    {
        roleDragActive = false;
        return;
    }
    roleDragActive = true;
    // Taking the focus lets focusLost end the drag if the focus moves away before the button is
    // released.
    grabKeyboardFocus();
    // The target and the parameter value are stored before pickRoleAt runs, as it overwrites both.
    roleDragStartTarget = processor.getRoleTarget();
    auto* parameter = processor.getValueTreeState().getParameter (ParamIDs::roleTarget);
    roleDragStartValue = parameter->getValue();
    // Opens the gesture that endRoleDrag closes; the host sees the changes in between as one edit.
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

// Picks the role whose anchor lies nearest to p, so the choice jumps between four points instead
// of following the mouse.
void TavrelAudioProcessorEditor::pickRoleAt (juce::Point<float> p)
{
    const auto area = layout.rolePicker.toFloat();
    // Guards the divisions below against an empty picker.
    if (area.getWidth() < 1.0f || area.getHeight() < 1.0f)
        return;
    // Clamped, so dragging past the edge keeps working: with a picker 200 wide from 100, a mouse
    // at 350 gives 1.25 and becomes 1.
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

    // The host takes a value from 0 to 1, so the role's number is divided by 3, and a role
    // numbered 2 is sent as about 0.667. This relies on the roles being numbered 0 to 3.
    processor.getValueTreeState().getParameter (ParamIDs::roleTarget)->setValueNotifyingHost ((float) chosen / 3.0f);
    processor.setRoleTargetFromRole ((int) chosen);
    repaint();
}

// Both the mouse release and the loss of focus come here, and the flag makes sure that each opened
// gesture is closed just once.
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

} // namespace tavrel
