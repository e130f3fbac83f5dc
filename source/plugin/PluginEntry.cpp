#include "processor/TavrelAudioProcessor.h"

// The framework's clients (VST3 and LV2) ask for a new processor through this for every instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tavrel::TavrelAudioProcessor();
}
