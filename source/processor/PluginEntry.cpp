#include "processor/TavrelAudioProcessor.h"

// The framework's VST3 client asks for a new processor through this for every instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tavrel::TavrelAudioProcessor();
}
