#include "editor/EmbeddedTypefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "TavrelTypefaces.h"

namespace tavrel
{

namespace
{
    struct Faces
    {
        Faces()
        {
            // On Windows the framework installs a face from memory for this process only and then
            // asks the system for it by its family name, without its style: both faces of one
            // family would answer as the regular one. Asked for by name and style once both are
            // installed, each is found as what it is. On Linux a face from memory keeps its style.
            const auto fromMemory = [] (const char* data, int size) { return juce::Typeface::createSystemTypefaceFor (data, (size_t) size); };
            installedRegular = fromMemory (TavrelTypefaces::DejaVuSans_ttf, TavrelTypefaces::DejaVuSans_ttfSize);
            installedBold = fromMemory (TavrelTypefaces::DejaVuSansBold_ttf, TavrelTypefaces::DejaVuSansBold_ttfSize);
           #if JUCE_WINDOWS
            const auto family = installedRegular->getName();
            regular = juce::Typeface::createSystemTypefaceFor (juce::Font (family, "Regular", 12.0f));
            bold = juce::Typeface::createSystemTypefaceFor (juce::Font (family, "Bold", 12.0f));
           #else
            regular = installedRegular;
            bold = installedBold;
           #endif
        }

        juce::Typeface::Ptr installedRegular, installedBold, regular, bold;
    };

    class EmbeddedTypefacesLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        explicit EmbeddedTypefacesLookAndFeel (const Faces& f) : faces (f) {}

        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
        {
            if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
                return font.isBold() ? faces.bold : faces.regular;
            return juce::LookAndFeel_V4::getTypefaceForFont (font);
        }

    private:
        const Faces& faces;
    };

    /** The faces and the look and feel, made on first use and gone when the framework shuts
        down (before its desktop, which holds the default look and feel). */
    struct Embedded final : juce::DeletedAtShutdown
    {
        ~Embedded() override
        {
            if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
                juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            instance = nullptr;
        }

        static Embedded& get()
        {
            if (instance == nullptr)
                instance = new Embedded();
            return *instance;
        }

        Faces faces;
        EmbeddedTypefacesLookAndFeel lookAndFeel { faces };
        static inline Embedded* instance = nullptr;
    };
} // namespace

juce::Typeface::Ptr embeddedTypeface (bool bold)
{
    const auto& faces = Embedded::get().faces;
    return bold ? faces.bold : faces.regular;
}

void useEmbeddedTypefaces()
{
    auto& lookAndFeel = Embedded::get().lookAndFeel;
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        return;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // Faces the framework looked up before (for a font made before the first window) are kept
    // in its cache by name: forget them, so that every font is found again.
    juce::Typeface::clearTypefaceCache();
}

} // namespace tavrel
