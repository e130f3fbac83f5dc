#include "editor/OpaqueImageDrawing.h"

#include <cstdint>
#include <cstring>

namespace tavrel
{

namespace
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;
    using Regions = juce::RenderingHelpers::ClipRegions<State>;

    static_assert (sizeof (juce::PixelRGB) == 3 && sizeof (juce::PixelARGB) == 4);
   #if ! JUCE_LITTLE_ENDIAN || JUCE_ANDROID
    #error "the row conversion below assumes the framework's little-endian pixel layouts"
   #endif

    /** The renderer keeps its current state where only a derived class may name it; a pointer to
        that member, formed here, reads it without changing anything of the renderer. */
    struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
    {
        static State& of (juce::LowLevelGraphicsSoftwareRenderer& renderer) noexcept
        {
            constexpr auto stack = &RendererState::stack;
            return *(renderer.*stack);
        }
    };

    /** w pixels of b, g, r bytes to b, g, r, 255: what the framework's copy sets each pixel to.
        Four pixels come from three 32-bit words. */
    void convertRow (uint8_t* dest, const uint8_t* src, int w) noexcept
    {
        int i = 0;
        for (; i + 4 <= w; i += 4, src += 12, dest += 16)
        {
            uint32_t a, b, c;
            std::memcpy (&a, src, 4);
            std::memcpy (&b, src + 4, 4);
            std::memcpy (&c, src + 8, 4);
            const uint32_t pixels[4] { 0xff000000u | (a & 0xffffffu), 0xff000000u | (a >> 24) | ((b & 0xffffu) << 8),
                                       0xff000000u | (b >> 16) | ((c & 0xffu) << 16), 0xff000000u | (c >> 8) };
            std::memcpy (dest, pixels, sizeof (pixels));
        }
        for (; i < w; ++i, src += 3, dest += 4)
        {
            const uint32_t pixel = 0xff000000u | (uint32_t) src[0] | ((uint32_t) src[1] << 8) | ((uint32_t) src[2] << 16);
            std::memcpy (dest, &pixel, 4);
        }
    }

    /** The framework's own untransformed image fill for an RGB picture into an ARGB image at full
        opacity, with its whole-row copy replaced by convertRow. */
    class OpaqueRowFill
    {
    public:
        OpaqueRowFill (const juce::Image::BitmapData& destData, const juce::Image::BitmapData& srcData, int x, int y)
            : exact (destData, srcData, 255, x, y), dest (destData), src (srcData), xOffset (x), yOffset (y)
        {
        }

        void setEdgeTableYPos (int y) noexcept
        {
            exact.setEdgeTableYPos (y);
            destLine = dest.getLinePointer (y);
            srcLine = src.getLinePointer (y - yOffset);
        }

        void handleEdgeTablePixel (int x, int alphaLevel) noexcept { exact.handleEdgeTablePixel (x, alphaLevel); }
        void handleEdgeTablePixelFull (int x) noexcept { exact.handleEdgeTablePixelFull (x); }

        void handleEdgeTableLine (int x, int width, int alphaLevel) noexcept
        {
            // The framework blends below 254 of 255 (its full opacity scales the level by 256/256).
            if (alphaLevel < 0xfe)
                exact.handleEdgeTableLine (x, width, alphaLevel);
            else
                copy (x, width);
        }

        void handleEdgeTableLineFull (int x, int width) noexcept { copy (x, width); }

    private:
        void copy (int x, int width) noexcept
        {
            convertRow (destLine + x * dest.pixelStride, srcLine + (x - xOffset) * src.pixelStride, width);
        }

        juce::RenderingHelpers::EdgeTableFillers::ImageFill<juce::PixelARGB, juce::PixelRGB, false> exact;
        const juce::Image::BitmapData& dest;
        const juce::Image::BitmapData& src;
        const int xOffset, yOffset;
        uint8_t* destLine = nullptr;
        const uint8_t* srcLine = nullptr;
    };

    /** The framework's steps for drawing an image (transform, opacity, the blit's placement and
        clip), taken only where they lead to the one-to-one fill; false where they do not, before
        anything is drawn. */
    bool drawThroughRows (State& state, const juce::Image& picture, const juce::AffineTransform& pictureToContext)
    {
        if (picture.getFormat() != juce::Image::RGB || state.image.getFormat() != juce::Image::ARGB)
            return false;
        if (state.clip == nullptr || state.fillType.colour.isTransparent())
            return true; // the framework draws nothing either
        if (state.fillType.colour.getAlpha() != 0xff)
            return false;

        const auto t = state.transform.getTransformWith (pictureToContext);
        if (! State::isOnlyTranslationAllowingError (t, 0.002f))
            return false;
        auto tx = (int) (t.getTranslationX() * 256.0f);
        auto ty = (int) (t.getTranslationY() * 256.0f);
        if (! (state.interpolationQuality == juce::Graphics::lowResamplingQuality || ((tx | ty) & 224) == 0))
            return false;
        tx = (tx + 128) >> 8;
        ty = (ty + 128) >> 8;

        const auto area = juce::Rectangle<int> (tx, ty, picture.getWidth(), picture.getHeight()).getIntersection (state.getMaximumBounds());
        if (area.isEmpty())
            return true;

        const juce::Image::BitmapData srcData (picture, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData destData (state.image, juce::Image::BitmapData::readWrite);
        if (srcData.pixelStride != 3 || destData.pixelStride != 4)
            return false;

        const auto clipped = state.clip->applyClipTo (*new Regions::EdgeTableRegion (area));
        if (clipped == nullptr)
            return true;
        auto* region = dynamic_cast<Regions::EdgeTableRegion*> (clipped.get());
        if (region == nullptr)
            return false;

        OpaqueRowFill fill (destData, srcData, tx, ty);
        region->edgeTable.iterate (fill);
        return true;
    }
} // namespace

bool drawOpaqueImage (juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& pictureToContext)
{
    if (picture.isValid() && ! g.isClipEmpty())
        if (auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()))
            if (drawThroughRows (RendererState::of (*renderer), picture, pictureToContext))
                return true;

    g.drawImageTransformed (picture, pictureToContext);
    return false;
}

} // namespace tavrel
