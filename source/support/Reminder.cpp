/*
 * Shows a small panel in the corner of a plug-in editor when the shared store grants a turn, and
 * passes the user's answer back to that store. Callbacks from the editor and its top-level window
 * end in updateVisibility(), which acts only when the on-screen state flips: appearing may create
 * a store and ask it for the visible lock, disappearing destroys the store and so frees the lock.
 * attachToEditor() has to run first, as without an editor the visibility check returns at once.
 */
#include "support/Reminder.h"

#include "support/Links.h"
#include "support/ReleaseSettings.h"

namespace quillmerefx::support
{

Reminder::Reminder (juce::File folder) : sharedFolder (std::move (folder))
{
    setComponentID ("release.reminder");
    setTitle ("Support QUILLMEREFX");

    const std::pair<juce::TextButton*, const char*> buttons[] { { &supportButton, "Support QUILLMEREFX" },
                                                                { &notNowButton, "Not now" },
                                                                { &dontShowButton, "Don't show again" },
                                                                { &closeButton, "X" } };
    for (const auto& [button, text] : buttons)
    {
        button->setButtonText (text);
        addAndMakeVisible (button);
    }
    supportButton.setComponentID ("release.reminder.support");
    notNowButton.setComponentID ("release.reminder.not-now");
    dontShowButton.setComponentID ("release.reminder.dont-show");
    closeButton.setComponentID ("release.reminder.close");
    // The window runs no tooltips: the close button's hint is for screen readers.
    closeButton.setTitle ("Dismiss support reminder");
    closeButton.setDescription ("Not now");

    supportButton.onClick = [this] { dismiss (false, true); };
    notNowButton.onClick = [this] { dismiss (false, false); };
    dontShowButton.onClick = [this] { dismiss (true, false); };
    closeButton.onClick = [this] { dismiss (false, false); };
    setVisible (false);
}

// The safe pointers turn null when their component is deleted, so the listener is removed only
// from components that still exist.
Reminder::~Reminder()
{
    if (editor != nullptr)
        editor->removeComponentListener (this);
    if (topLevel != nullptr)
        topLevel->removeComponentListener (this);
    store.reset(); // releases the visible lock
}

void Reminder::attachToEditor (juce::AudioProcessorEditor& newEditor)
{
    editor = &newEditor;
    // Above everything, the editor's own corner resizer (which keeps itself on top) included.
    setAlwaysOnTop (true);
    newEditor.addChildComponent (this);
    newEditor.addComponentListener (this);
    followTopLevel();
    placeInEditor();
    updateVisibility();
}

// Listens to the window above the editor too, since moving or hiding that window can change
// whether the editor is on screen. An editor that is its own top level already has this listener,
// so it counts as having no separate window.
void Reminder::followTopLevel()
{
    auto* top = editor != nullptr ? editor->getTopLevelComponent() : nullptr;
    if (top == editor.getComponent())
        top = nullptr;
    if (top == topLevel.getComponent())
        return;
    if (topLevel != nullptr)
        topLevel->removeComponentListener (this);
    topLevel = top;
    if (topLevel != nullptr)
        topLevel->addComponentListener (this);
}

void Reminder::placeInEditor()
{
    if (editor == nullptr)
        return;
    const int W = editor->getWidth(), H = editor->getHeight();
    // An 800 x 600 editor gives a 418 x 104 panel at (368, 482); a 300 pixel wide one gives a
    // width of 272, with 14 pixels free on both sides.
    const int w = std::min (418, std::max (0, W - 28)), h = std::min (104, std::max (0, H - 28));
    setBounds (W - 14 - w, H - 14 - h, w, h);
}

void Reminder::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (&c == editor.getComponent() && wasResized)
        placeInEditor();
    // A move alone can take the editor onto or off a display, so this runs for moves as well as
    // resizes.
    updateVisibility();
}

void Reminder::componentVisibilityChanged (juce::Component&)
{
    updateVisibility();
}

void Reminder::componentParentHierarchyChanged (juce::Component&)
{
    followTopLevel();
    updateVisibility();
}

void Reminder::updateVisibility()
{
    if (editor == nullptr)
        return;

    bool onScreen = false;
    if (editor->isShowing() && editor->getPeer() != nullptr)
        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            onScreen = onScreen || display.totalArea.intersects (editor->getScreenBounds());

    // The store is asked at most once per appearance: after a refusal or a dismissal, nothing is
    // tried again until the editor has left the screen and come back.
    if (onScreen == lastVisible)
        return;
    lastVisible = onScreen;

    if (! onScreen)
    {
        setVisible (false);
        store.reset();
        return;
    }

    auto& processor = editor->processor;
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Undefined || processor.isNonRealtime()
        || ! ReleaseSettings::current().hasWebsite())
        return;

    store = std::make_unique<SupportStore> (sharedFolder);
    if (store->tryAcquireShow (supportNowMs()))
    {
        // Restores the label that a failed save in dismiss() may have replaced.
        dontShowButton.setButtonText ("Don't show again");
        setVisible (true);
        // False leaves the keyboard focus where it was.
        toFront (false);
    }
}

// The answer is recorded while the visible lock is still held, because recordAnswer() refuses
// without it. A "not now" that cannot be stored still hides the panel.
void Reminder::dismiss (bool dontShowAgainChoice, bool openSupportPage)
{
    if (store != nullptr)
    {
        const bool stored = store->recordAnswer (supportNowMs(), dontShowAgainChoice);
        if (! stored && dontShowAgainChoice)
        {
            // Kept open, with the visible lock, so the user can try again or answer otherwise.
            dontShowButton.setButtonText ("Could not save");
            return;
        }
        store->releaseVisibleLock();
    }
    setVisible (false);
    if (openSupportPage)
        openLink (ReleaseSettings::current().website + "/support");
}

void Reminder::paint (juce::Graphics& g)
{
    auto base = getLookAndFeel().findColour (juce::TabbedComponent::backgroundColourId);
    // A bright background is darkened so that the white text stands out: a grey of 0.78 becomes
    // 0.30.
    if (base.getBrightness() > 0.36f)
        base = juce::Colour::fromFloatRGBA (base.getFloatRed() * 5.0f / 13.0f, base.getFloatGreen() * 5.0f / 13.0f,
                                            base.getFloatBlue() * 5.0f / 13.0f, base.getFloatAlpha());
    // The half-pixel inset keeps the one-pixel outline inside the component's bounds.
    const juce::Rectangle<float> area (0.5f, 0.5f, (float) std::max (0, getWidth() - 1), (float) std::max (0, getHeight() - 1));
    g.setColour (base);
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.drawRoundedRectangle (area, 8.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (message, { 12, 12, std::max (0, getWidth() - 52), std::min (48, std::max (0, getHeight() - 24)) },
                      juce::Justification::centredLeft, 3);
}

void Reminder::resized()
{
    // At 418 x 104, a is 398 and b is 84. The close button lands at (380, 10), the lower row at y
    // = 66 with height 28, and s = 171 and n = 90 give button widths of 167, 86 and 133.
    const int a = std::max (0, getWidth() - 20), b = std::max (0, getHeight() - 20);
    const int cw = std::min (a, 28), ch = std::min (b, 24);
    closeButton.setBounds (a - cw + 10, 10, cw, ch);

    // The row gets only the height left under the close button, and collapses to zero when none is
    // left.
    int d = std::min (b - ch, 28);
    if (d < 1)
        d = 0;
    const int y = 10 + b - d;
    const int s = std::min (a, a * 43 / 100);
    supportButton.setBounds (12, y, std::max (0, s - 4), d);
    const int n = std::min (a - s, (a - s) * 40 / 100);
    notNowButton.setBounds (s + 12, y, n >= 5 ? n - 4 : 0, d);
    dontShowButton.setBounds (s + n + 12, y, std::max (0, a - s - n - 4), d);
}

} // namespace quillmerefx::support
