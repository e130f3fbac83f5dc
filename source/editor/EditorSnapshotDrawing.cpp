/*
 * Renders the window of a live instance off screen into a pixel buffer the caller owns. The entry
 * function checks its arguments, packs them into a request on its stack and has the drawing run on
 * the message thread, which editor components require. The outcome travels back in the request: 1
 * when drawn, 0 when no live instance has the ID, -1 for everything else.
 */
#include "editor/EditorSnapshotDrawing.h"

#include "editor/EditorLayout.h"
#include "editor/TavrelAudioProcessorEditor.h"

#include <cstring>

namespace tavrel
{

namespace
{
    struct Request
    {
        int32_t memberId, width, height, scalePercent;
        uint32_t* pixels;
        // Starts as failure, so a path that leaves early without setting it reports -1.
        int32_t result = -1;
    };

    void draw (Request& r)
    {
        auto* processor = TavrelAudioProcessor::findLiveInstance (r.memberId);
        if (processor == nullptr)
        {
            r.result = 0;
            return;
        }

        // A window of its own, not the processor's active one: whatever window a host has open
        // stays as it is.
        TavrelAudioProcessorEditor editor (*processor);
        editor.setSize (r.width, r.height);
        // The readouts are copied on a timer tick, which this new window has not had yet, so one
        // is run by hand before painting.
        editor.tick();
        const int pixelWidth = scaledEditorPixels (r.width, r.scalePercent), pixelHeight = scaledEditorPixels (r.height, r.scalePercent);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, (float) r.scalePercent / 100.0f);
        // The caller's buffer is laid out for the computed size, so an image of another size is
        // refused before a pixel is written.
        if (image.getWidth() != pixelWidth || image.getHeight() != pixelHeight)
            return;

        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
        // Rows follow each other without padding, and the colours are premultiplied by alpha.
        for (int y = 0; y < pixelHeight; ++y)
            for (int x = 0; x < pixelWidth; ++x)
                r.pixels[(size_t) y * (size_t) pixelWidth + (size_t) x] = bitmap.getPixelColour (x, y).getPixelARGB().getNativeARGB();
        r.result = 1;
    }
} // namespace

// Halves round to even: 1003 at 150 percent is 1504.5 and gives 1504.
int32_t scaledEditorPixels (int32_t logical, int32_t scalePercent)
{
    return juce::roundToInt ((double) logical * scalePercent / 100.0);
}

int32_t drawEditorSnapshot (int32_t memberId, int32_t width, int32_t height, int32_t scalePercent, uint32_t* argbPixels)
{
    if (argbPixels == nullptr || memberId <= 0 || width < EditorLayout::minimumWidth || width > EditorLayout::maximumWidth
        || height < EditorLayout::minimumHeight || height > EditorLayout::maximumHeight || scalePercent < 100 || scalePercent > 300)
        return -1;

    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr)
        return -1;

    // The call to the message thread blocks until draw has finished, which keeps this local
    // request valid throughout.
    Request request { memberId, width, height, scalePercent, argbPixels };
    if (messages->isThisTheMessageThread())
        draw (request);
    else
        messages->callFunctionOnMessageThread ([] (void* r) -> void* { draw (*static_cast<Request*> (r)); return nullptr; }, &request);
    return request.result;
}

} // namespace tavrel
