/*
 * Creates the processor's editor and keeps the editor's artwork in editorArtwork before handing
 * the editor over.
 */
#include "editor/TavrelAudioProcessorEditor.h"
#include "processor/TavrelAudioProcessor.h"

namespace tavrel
{

juce::AudioProcessorEditor* TavrelAudioProcessor::createEditor()
{
    auto* editor = new TavrelAudioProcessorEditor (*this);
    editorArtwork = editor->getArtwork();
    return editor;
}

} // namespace tavrel
