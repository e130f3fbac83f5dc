// The fuzzer builds the processor without its window: nothing it runs opens one, and leaving the
// window out keeps its artwork out of this build.

#include "processor/TavrelAudioProcessor.h"

juce::AudioProcessorEditor* tavrel::TavrelAudioProcessor::createEditor()
{
    return nullptr;
}
