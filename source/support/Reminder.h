#pragma once

#include "support/SupportStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quillmerefx::support
{

/** The occasional support reminder: a small panel in the editor's bottom-right corner that asks,
    at most once a week and never after "Don't show again", for support of the maker. It limits
    and unlocks nothing. When it shows is shared by every instance on the machine (SupportStore);
    it shows in one editor at a time, only while that editor is on screen, never while the host
    renders offline, and never when the build names no web site. Message thread. */
class Reminder : public juce::Component, private juce::ComponentListener
{
public:
    /** sharedFolder: where the maker's products share when it last showed (SupportStore). */
    explicit Reminder (juce::File sharedFolder);
    ~Reminder() override;

    /** Adds the panel to the editor as its topmost child (hidden), keeps it in the bottom-right
        corner and follows the editor's visibility on screen. */
    void attachToEditor (juce::AudioProcessorEditor& editor);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Re-evaluates the editor's visibility on screen; shows or hides the panel on a change. */
    void updateVisibility();

    /** The answer to the panel: for good ("Don't show again"), or not now, and whether to open
        the support page. */
    void dismiss (bool dontShowAgainChoice, bool openSupportPage);

    static constexpr const char* message = "Enjoying QUILLMEREFX? If my plugins inspire your music, consider supporting my independent "
                                           "development. Always free. Always fully functional.";

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void followTopLevel();
    void placeInEditor();

    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
    juce::Component::SafePointer<juce::Component> topLevel;
    const juce::File sharedFolder;
    std::unique_ptr<SupportStore> store;
    bool lastVisible = false;
    juce::TextButton supportButton, notNowButton, dontShowButton, closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Reminder)
};

} // namespace quillmerefx::support
