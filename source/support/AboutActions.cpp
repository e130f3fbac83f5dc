/*
 * Shows a product summary, two rows of buttons and a status line, and lets the user open links or
 * copy support text. The constructor sets the texts, decides which buttons are enabled and
 * installs the click handlers, which report back through the status line. The plug-in format comes
 * from the editor found among the parents, so the summary is written again whenever the hierarchy
 * changes. The feedback mail and the copied report both come from buildBugReport(), which keeps
 * their text the same.
 */
#include "support/AboutActions.h"

#include "support/Links.h"
#include "support/ReleaseSettings.h"

namespace quillmerefx::support
{

namespace
{
    // The owner does not take ownership of the button, so the button has to live as long as it is
    // shown.
    void setUpButton (juce::Component& owner, juce::TextButton& b, const juce::String& text)
    {
        b.setButtonText (text);
        owner.addAndMakeVisible (b);
    }
} // namespace

AboutActions::AboutActions (ProductIdentity identity) : product (std::move (identity))
{
    // Used for labels and enabled states only; the click handlers run after this local is gone and
    // ask for the settings again.
    const auto settings = ReleaseSettings::current();

    aboutLabel.setJustificationType (juce::Justification::centredLeft);
    aboutLabel.setMinimumHorizontalScale (0.8f);
    // There is no parent during construction, so this first text says "Format unavailable" until
    // parentHierarchyChanged() replaces it.
    aboutLabel.setText (aboutText (product, enclosingWrapperType()), juce::dontSendNotification);
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setFont (juce::Font (12.0f));
    statusLabel.setText ("Full functionality, offline. Take your sound higher.", juce::dontSendNotification);
    addAndMakeVisible (aboutLabel);
    addAndMakeVisible (statusLabel);

    setComponentID ("release.about");
    setUpButton (*this, feedbackButton, "Feedback & Report a Bug");
    feedbackButton.setComponentID ("release.feedback");
    setUpButton (*this, copyReportButton, "Copy bug report");
    copyReportButton.setComponentID ("release.copy-report");
    setUpButton (*this, emailButton, settings.supportEmail);
    emailButton.setComponentID ("release.email");
    // The visible text is the address itself, so the title and description tell a screen reader
    // what a click does.
    emailButton.setTitle ("Copy support email address");
    emailButton.setDescription ("Copy support email address");
    setUpButton (*this, manualButton, "User manual");
    manualButton.setComponentID ("release.manual");
    setUpButton (*this, licensesButton, "Third-party licenses");
    licensesButton.setComponentID ("release.licenses");
    setUpButton (*this, websiteButton, "Website");
    websiteButton.setComponentID ("release.website");
    setUpButton (*this, supportButton, "Support QUILLMEREFX");
    supportButton.setComponentID ("release.support");

    // Without an address there is nothing to send to or copy; without a site nothing to open.
    feedbackButton.setEnabled (settings.hasSupportEmail());
    // The copy report button is left enabled, as its report needs neither an address nor a site.
    emailButton.setEnabled (settings.hasSupportEmail());
    for (auto* b : { &manualButton, &licensesButton, &websiteButton, &supportButton })
        b->setEnabled (settings.hasWebsite());

    feedbackButton.onClick = [this]
    {
        openLink (feedbackMailLink()); // whether a mail program opened cannot be told
        statusLabel.setText ("If your mail app does not open, choose Copy bug report.", juce::dontSendNotification);
    };
    copyReportButton.onClick = [this]
    {
        juce::SystemClipboard::copyTextToClipboard (buildBugReport (product, enclosingWrapperType()));
        statusLabel.setText ("Report copied. Review it before sending.", juce::dontSendNotification);
    };
    emailButton.onClick = [this]
    {
        juce::SystemClipboard::copyTextToClipboard (ReleaseSettings::current().supportEmail);
        statusLabel.setText ("Support email address copied.", juce::dontSendNotification);
    };
    manualButton.onClick = [this]
    {
        // The path begins with a slash, so the website setting is expected to end without one. The
        // version sits in the fragment, which a browser resolves within the page and does not send
        // to the server.
        const auto link = ReleaseSettings::current().website + "/manuals/" + product.slug + "/#version-" + product.version;
        if (! openLink (link))
            statusLabel.setText ("See the Guide here or the PDF in your download.", juce::dontSendNotification);
    };
    licensesButton.onClick = [this]
    {
        // Set before the link is tried and whatever its result, so the user learns where the
        // notices are even when no browser opens.
        statusLabel.setText ("Built with " + juce::SystemStats::getJUCEVersion() + ". See the About text and the Third-Party Notices in the download.",
                             juce::dontSendNotification);
        openLink (ReleaseSettings::current().website + "/legal/third-party/");
    };
    websiteButton.onClick = [] { openLink (ReleaseSettings::current().website); };
    supportButton.onClick = [] { openLink (ReleaseSettings::current().website + "/support"); };
}

// JUCE calls this when the panel or one of its ancestors gets a new parent, so it also works when
// the panel is nested first and its container joins the editor later.
void AboutActions::parentHierarchyChanged()
{
    aboutLabel.setText (aboutText (product, enclosingWrapperType()), juce::dontSendNotification);
}

juce::AudioProcessor::WrapperType AboutActions::enclosingWrapperType() const
{
    // Walks outwards from the direct parent, and the nearest editor wins.
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (c))
            return editor->processor.wrapperType;
    return juce::AudioProcessor::wrapperType_Undefined;
}

juce::String AboutActions::formatName (juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST3: return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return "AUv2";
        // Covers other wrappers, such as the standalone one, as well as a panel that has no editor
        // above it.
        default: return "Format unavailable";
    }
}

juce::String AboutActions::aboutText (const ProductIdentity& product, juce::AudioProcessor::WrapperType type)
{
    // Two line breaks make three lines, which share the 51 pixels at most that resized() gives the
    // label.
    return product.name + " " + product.version + "  |  " + formatName (type) + "  |  " + architecture + "\n"
           + product.description + "\n" + "QUILLMEREFX  |  Free to create. Pay if you love it.";
}

juce::String AboutActions::buildBugReport (const ProductIdentity& product, juce::AudioProcessor::WrapperType type)
{
    juce::String report;
    // The list needs a single element type, which is why plain literals are wrapped in
    // juce::String. Lines end in CR LF, the line break a mailto body uses once encoded as %0D%0A.
    for (const auto& line : { "Plugin: " + product.name, "Version/build: " + product.version,
                              "Operating system: " + juce::SystemStats::getOperatingSystemName(),
                              "Architecture: " + juce::String (architecture), "Plugin format: " + formatName (type),
                              juce::String ("Host and version: [fill in]"), juce::String ("Type: [Feedback / Bug report]"), juce::String(),
                              juce::String ("Message:"), juce::String(), juce::String ("Steps to reproduce (optional):"),
                              juce::String ("Expected behaviour:"), juce::String ("Actual behaviour:") })
        report << line << "\r\n";
    return report;
}

// Encodes the UTF-8 bytes, not the characters: a space becomes %20 and an en dash, being three
// bytes, becomes %E2%80%93. The byte has to be unsigned, as a negative value shifted by 4 would
// index before the start of hex.
juce::String AboutActions::percentEncode (const juce::String& text)
{
    static const char* const hex = "0123456789ABCDEF";
    juce::String encoded;
    const auto utf8 = text.toStdString();
    for (const unsigned char byte : utf8)
    {
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
                             || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved)
            encoded += (char) byte;
        else
            encoded << '%' << hex[byte >> 4] << hex[byte & 15];
    }
    return encoded;
}

juce::String AboutActions::feedbackMailLink() const
{
    // The dash goes through fromUTF8 because a juce::String made from a plain literal expects
    // ASCII.
    const auto subject = "[QUILLMEREFX] " + product.name + " " + product.version + " " + juce::String::fromUTF8 ("\xe2\x80\x93")
                         + " Feedback / Bug report";
    // Only the two values are encoded. Their own "&", "=" and "?" are escaped, so they cannot be
    // taken for the separators of the link.
    return "mailto:" + ReleaseSettings::current().supportEmail + "?subject=" + percentEncode (subject)
           + "&body=" + percentEncode (buildBugReport (product, enclosingWrapperType()));
}

// Shares the height from top to bottom: up to 51 pixels of text, two button rows of up to 28, and
// the rest for the status line. A height of 150 leaves the status 43; a height of 60 gives rows of
// 9 and 0 and no status.
void AboutActions::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto place = [] (juce::Component& c, int x, int y, int w, int h)
    {
        // Each cell shrunk by 2 on the left, 4 in width, 1 at the top and 2 in height.
        c.setBounds (x + 2, y + 1, w < 5 ? 0 : w - 4, std::max (0, h - 2));
    };

    const int h1 = std::min (H, 51);
    aboutLabel.setBounds (0, 0, W, h1);

    const int r1 = std::max (0, std::min (H - h1, 28));
    // With W = 400 the widths are 156, 95 and 149. The email cell takes the remainder, so rounding
    // down leaves no gap at the right edge.
    const int feedback = W * 39 / 100;
    const int copyReport = (W - feedback) * 39 / 100;
    const int email = W - feedback - copyReport;
    place (feedbackButton, 0, h1, feedback, r1);
    place (copyReportButton, feedback, h1, copyReport, r1);
    place (emailButton, feedback + copyReport, h1, email, r1);

    const int r2 = std::max (0, std::min (H - h1 - r1, 28));
    // Rounded down, so up to 3 pixels stay unused on the right: W = 402 gives four cells of 100.
    const int cell = W / 4;
    int x = 0;
    for (auto* b : { &manualButton, &licensesButton, &websiteButton, &supportButton })
    {
        place (*b, x, h1 + r1, cell, r2);
        x += cell;
    }

    statusLabel.setBounds (0, h1 + r1 + r2, W, std::max (0, H - h1 - r1 - r2));
}

} // namespace quillmerefx::support
