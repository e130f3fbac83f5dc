/*
 * Builds the styled text of the help card's tabs. helpContent creates a fresh Builder, hands it to
 * the function for the chosen tab and returns the text collected there. Those functions append
 * runs from top to bottom, so the order of calls is the reading order, and line breaks come from
 * newlines inside the strings. The wording is fixed here, except that the last tab also reads the
 * release settings on each call.
 */
#include "editor/help/HelpContent.h"

#include "support/ReleaseSettings.h"

namespace tavrel
{

namespace
{
    // Written as alpha, red, green, blue; the leading ff makes them opaque.
    const juce::Colour orange (0xfff8701c), nearWhite (0xfff4f5f6), grey (0xffa0a0a6);

    // Collects the text of one tab. The helpers below all append through run, which keeps fonts
    // and colours in one place, but they differ in who supplies the line break.
    struct Builder
    {
        juce::AttributedString text;

        Builder()
        {
            // Justification, wrapping and line spacing belong to the whole text, not to single
            // runs, so they are set once here.
            text.setJustification (juce::Justification::topLeft);
            text.setWordWrap (juce::AttributedString::byWord);
            text.setLineSpacing (0.0f);
        }

        // Appends the string exactly as given. No line break is added, so a run without a newline
        // continues on the same line, which is how one line mixes bold and plain text.
        Builder& run (const juce::String& t, juce::Colour colour, float height, bool bold = false)
        {
            text.append (t, juce::Font (height, bold ? juce::Font::bold : juce::Font::plain), colour);
            return *this;
        }

        // Makes one line of three runs: a grey mark, the bold term, and the meaning after a dash.
        // The dash and the newline are added here, so pass the meaning without either.
        void definition (const juce::String& term, const juce::String& meaning)
        {
            // Characters outside ASCII have to go through fromUTF8, because juce::String does not
            // read a plain char literal as UTF-8.
            run (juce::String::fromUTF8 ("\xe2\x80\xa2  "), grey, 13.0f);
            run (term, nearWhite, 13.0f, true);
            run (juce::String::fromUTF8 (" \xe2\x80\x94 ") + meaning + "\n", grey, 13.0f);
        }

        // Adds the newlines after title, body and preset itself. An empty preset leaves out the
        // whole preset line, label included.
        void recipe (const juce::String& title, const juce::String& body, const juce::String& preset)
        {
            run (title + "\n", orange, 12.5f, true);
            run (body + "\n", nearWhite, 13.0f);
            if (preset.isNotEmpty())
            {
                run ("Preset: ", grey, 12.5f);
                run (preset + "\n", nearWhite, 12.5f, true);
            }
            // A newline in a 7-point font makes a gap narrower than a full blank line between
            // recipes.
            run ("\n", nearWhite, 7.0f);
        }

        // Unlike definition, this adds neither a separator nor a newline: rest has to start with
        // its own space or punctuation and end with a newline, as in " over any control" or ": 2-4
        // members".
        void bullet (const juce::String& strong, const juce::String& rest)
        {
            run (juce::String::fromUTF8 ("\xe2\x80\xa2  "), grey, 12.5f);
            run (strong, nearWhite, 12.5f, true);
            run (rest, grey, 12.5f);
        }
    };

    juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    // Headings are orange runs ending in one newline, so their paragraph starts right below. The
    // paragraphs end in two, and the second leaves a blank line before the next step.
    void guide (Builder& b)
    {
        b.run ("One sound. Clear roles.\n", orange, 17.0f, true);
        b.run ("Insert Tavrel on every layer of one sound. Group them. Turn Complement.\n\n", grey, 13.0f);
        b.run ("1   INSERT & GROUP\n", orange, 13.5f, true);
        b.run ("Put one Tavrel on each layer of the stack and pick the same GROUP on all of them. The header shows the member count; play "
               "audio and it reads SYNC READY.\n\n",
               nearWhite, 13.0f);
        b.run ("2   GIVE EACH LAYER A ROLE\n", orange, 13.5f, true);
        b.run ("Attack leads the hit, Body carries the weight, Tail owns the space. Pick the ROLE per layer, or drag your dot in the Role "
               "Field. Optionally mark ONE layer as LEADER to protect it from Complement.\n\n",
               nearWhite, 13.0f);
        b.run ("3   TURN COMPLEMENT\n", orange, 13.5f, true);
        b.run ("Raise Complement on each layer that should make room. It reduces overlapping frequency bands according to the chosen roles. "
               "Compare with Gain Match and Bypass; use Delta to hear the difference.\n\n",
               nearWhite, 13.0f);
        b.run ("GOOD TO KNOW\n", orange, 12.0f, true);
        b.bullet ("Hold SHIFT", " over any control and Tavrel explains it, right at the cursor.\n");
        b.bullet ("Double-click your name", " on the first member card to rename this layer for the whole group.\n");
        b.bullet ("Same host process", ": 2-4 members must run in the same process. Per-plugin sandboxing or bridging prevents discovery.\n");
        // This point has no bold lead, so it is written as a single run with its own mark instead
        // of going through bullet.
        b.run (u ("\xe2\x80\xa2  At Complement 0 the settled processing path is transparent. Active EQ changes local phase; Tavrel does not "
                  "align tracks.\n"),
               grey, 12.5f);
    }

    void controls (Builder& b)
    {
        b.run ("CORE\n", orange, 12.0f, true);
        b.definition ("Complement", "strength of role-aware separation. The orange dB readout is the largest EQ-band cut, before Gain Match.");
        b.definition ("Amount scale", "Observe / Focus / Define / Design are intensity ranges of the same knob, not separate modes. At 0% "
                                      "Complement is off.");
        b.definition ("Group", "which layers belong to one sound. Rename it with NAME.");
        b.definition ("Role", "Auto detects; Attack / Body / Tail pins this layer's job.");
        b.definition ("Leader", "optional anchor protected from Complement; peer audition still affects monitoring.");
        // The definition before has already ended its line, so this newline adds just a narrow gap
        // before the next heading.
        b.run ("\n", grey, 7.0f);
        b.run ("LISTEN\n", orange, 12.0f, true);
        // forComponentId in HelpTexts.cpp states the same 6 dB range; a change to it has to be
        // made in both texts.
        b.definition ("Gain Match", "smooth RMS compensation, limited to +/-6 dB; this is no loudness guarantee.");
        b.definition ("Delta", "hear only what Tavrel removes on this layer.");
        b.definition ("Solo", "audition this layer; the other members duck their monitors.");
        b.definition ("Bypass", "smooth return to dry audio, including when another member is soloed.");
        b.run ("\n", grey, 7.0f);
        b.run ("ADVANCED\n", orange, 12.0f, true);
        b.definition ("Preserve", "protects this layer's main role from being reduced.");
        b.definition ("Role Lock", "freezes the detected role on dynamic material.");
        b.definition ("Analyze Again", "restarts the analysis. Audio must be playing.");
        // Split into three runs so that the key's name alone is bold. The leading newline sets the
        // sentence off from the list.
        b.run ("\nHold ", grey, 12.5f);
        b.run ("SHIFT", nearWhite, 12.5f, true);
        b.run (" over any control to see its line again - right where you need it.\n", grey, 12.5f);
    }

    void recipes (Builder& b)
    {
        b.run ("Start points\n", orange, 17.0f, true);
        b.run ("Load a recipe on each member, confirm their roles, then adjust Complement.\n\n", grey, 13.0f);
        // The last argument is a preset's name as plain text. Nothing here ties it to the preset
        // itself, so renaming one means editing this string too.
        b.recipe ("LAYERED KICK (CLICK / BODY / SUB)",
                  "Roles: Attack on the click, Body on punch and sub; reserve Tail for a decay layer. Make the click the LEADER - the onset "
                  "stays razor sharp.",
                  "Kick Stack");
        b.recipe ("PAD WALL THAT BREATHES",
                  "Three pads, roles Attack / Body / Tail. The tail pad steps back while the body pad plays, and blooms when the chord "
                  "releases.",
                  "Texture Stack");
        b.recipe ("LEAD STACK WITH ONE FACE",
                  "Mark the center lead as LEADER. Width and texture layers complement around it instead of fighting it.", "Lead Stack");
        // The empty last argument makes recipe skip its preset line, as this check has no preset
        // of its own.
        b.recipe ("TRUST CHECK, ALWAYS",
                  "Turn on Delta on one member: you hear exactly what is being removed. If Delta is silent after the transition, this layer "
                  "has no difference to audition.",
                  {});
        b.run ("Every preset in the header is a working start point, not a demo.\n", grey, 12.5f);
    }

    void about (Builder& b)
    {
        const auto settings = quillmerefx::support::ReleaseSettings::current();
        b.run ("One Sound. Clear Roles.\n\n", orange, 16.0f, true);
        b.run ("PROCESSING & GROUPS\n", orange, 12.0f, true);
        b.run ("Zero added latency. Each instance processes its own track. Only analysis descriptors are shared within the host process; "
               "raw audio is not exchanged.\n\n",
               nearWhite, 12.5f);
        b.run ("Active minimum-phase EQ can change local phase. Tavrel performs no automatic time alignment. Separate plugin processes "
               "cannot share a group.\n\n",
               grey, 12.5f);
        b.run ("Impressum / Legal\n", orange, 11.0f, true);
        // No newline is added after the imprint, so its text has to end with one for the website
        // to start on a new line.
        b.run (settings.imprintText(), grey, 12.5f);
        b.run ("Website: ", grey, 11.0f);
        // Shows a dash when the settings hold no website, so the label is never left without a
        // value.
        b.run ((settings.hasWebsite() ? settings.websiteHost() : juce::String ("-")) + "\n", nearWhite, 11.0f, true);
    }
} // namespace

// Each call builds the text anew, so the caller gets a copy of its own.
juce::AttributedString helpContent (int tab)
{
    Builder b;
    switch (tab)
    {
        case 0: guide (b); break;
        case 1: controls (b); break;
        case 2: recipes (b); break;
        // Takes 3 and also any number outside 0 to 2, negative ones included, so an unknown tab
        // still shows text. A further tab needs its own case above this one.
        default: about (b); break;
    }
    return b.text;
}

} // namespace tavrel
