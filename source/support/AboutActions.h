#pragma once

#include "support/ProductIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillmerefx::support
{

/** Who made the plug-in and which build it is, and seven actions for the user: send feedback by
    e-mail, copy a bug report, copy the support address, open the manual, the licence notices, the
    web site and its support page. Its host places it (the help card's ABOUT page); from the
    editor above it, it learns the plug-in format. Message thread. */
class AboutActions : public juce::Component
{
public:
    explicit AboutActions (ProductIdentity product);

    void parentHierarchyChanged() override;
    void resized() override;

    /** The wrapper kind of the plug-in editor above this component; undefined without one. */
    juce::AudioProcessor::WrapperType enclosingWrapperType() const;

    static juce::String formatName (juce::AudioProcessor::WrapperType);
    static juce::String aboutText (const ProductIdentity&, juce::AudioProcessor::WrapperType);
    static juce::String buildBugReport (const ProductIdentity&, juce::AudioProcessor::WrapperType);
    static juce::String percentEncode (const juce::String& text);

    /** The mail link of the feedback action, subject and body percent-encoded. */
    juce::String feedbackMailLink() const;

    juce::String getAboutText() const { return aboutLabel.getText(); }
    juce::String getStatusText() const { return statusLabel.getText(); }

    static constexpr const char* architecture = "x86_64";

private:
    const ProductIdentity product;
    juce::Label aboutLabel, statusLabel;
    juce::TextButton feedbackButton, copyReportButton, emailButton, manualButton, licensesButton, websiteButton, supportButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutActions)
};

} // namespace quillmerefx::support
