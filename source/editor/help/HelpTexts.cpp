/*
 * Supplies the short explanations of the window's controls. forComponentId finds a text by a
 * control's component ID in a fixed table, while the other functions return texts that have no row
 * there. Nothing here changes after the table is set up, so calls need no particular order.
 */
#include "editor/help/HelpTexts.h"

namespace tavrel::HelpTexts
{

// Compares the ID with each row in turn and returns the first match. The comparison is exact and
// case-sensitive, so renaming a component ID means changing its row too. Were an ID listed twice,
// the later row would never be reached.
juce::String forComponentId (const juce::String& id)
{
    // Static, so the table is set up once and not on every call. It holds pointers to literals,
    // which become a juce::String on return; the texts keep to ASCII, hence the plain "+/-". Both
    // compare buttons need a row although they share one text, since there is no matching by
    // prefix.
    static const std::pair<const char*, const char*> texts[] {
        { "complement-slider", "COMPLEMENT: amount of role-aware EQ separation on this layer. Adjust each instance. Observe / Focus / Define / "
                               "Design indicate intensity ranges, not modes; 0% is off." },
        { "preserve-slider", "PRESERVE: protects this layer's main role. Higher values let it keep more of its own energy when peers compete." },
        { "group-box", "GROUP: put every layer of one sound into the same group. Members only see each other inside one plugin process." },
        { "role-box", "ROLE: assign this layer's role (Auto / Attack / Body / Tail). Auto follows the analysis; manual pins the decision." },
        { "preset-box", "PRESET: recall a starting point. Tweaks stay until you save or switch." },
        { "gain-match-button", "GAIN MATCH: smooth RMS level compensation up to +/-6 dB. Compare by ear; perceived loudness can still differ." },
        { "delta-button", "DELTA: audition only what Tavrel removes, to check nothing important is lost." },
        { "bypass-button", "BYPASS: click-free A/B against the untouched signal." },
        { "advanced-button", "ADVANCED: open Preserve, Role Lock and the analysis/timing status." },
        { "role-lock-button", "ROLE LOCK: freeze the detected role so it does not drift on dynamic material." },
        { "leader-button", "LEADER: protect this layer from Complement. Other members can make room around it. Peer Solo can still lower its "
                           "monitor level." },
        { "group-rename-button", "NAME: rename the current group (e.g. 'Pads', 'Drums'). The name is shared with every instance in this "
                                 "project." },
        { "solo-button", "SOLO: toggle audition of this layer. Other active, non-bypassed members lower their monitor levels. Click again to "
                         "release." },
        { "save-preset-button", "SAVE PRESET: stores the current settings as a user preset file. It appears in the preset menu under USER." },
        { "analyze-button", "ANALYZE AGAIN: restarts the analysis. Audio must be playing for new results to appear." },
        { "compare-a-button", "A / B: two full parameter snapshots for quick comparison." },
        { "compare-b-button", "A / B: two full parameter snapshots for quick comparison." },
        { "copy-button", "COPY: copy the active snapshot onto the other A/B slot." },
        { "help-button", "HELP: quick reminders about the workflow." },
        { "settings-button", "SETTINGS: choose the UI scale." },
    };
    for (const auto& [componentId, text] : texts)
        if (id == componentId)
            return text;
    // An unlisted ID, or an empty one, gives an empty string, which a caller can test for.
    return {};
}

// The range is plain text, so it has to be kept in step by hand with the scales on offer.
juce::String uiScale() { return "UI SCALE: choose the plugin editor scale (75% to 200%). Persisted in project state."; }

juce::String yourLayer()
{
    // The Complement entry in HelpContent.cpp describes the orange dB value in the same way, so
    // change the two together.
    return "YOUR LAYER: double-click the name to rename it. SOLO auditions it, LEADER makes it the protected anchor. The orange dB value "
           "is the largest active EQ-band cut, before Gain Match; it is not broadband gain reduction.";
}

juce::String peerLayer()
{
    return "PEER LAYER: another Tavrel instance in this group. Rename it in its own plugin window - the name is shared automatically.";
}

} // namespace tavrel::HelpTexts
