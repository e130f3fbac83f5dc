#include "engine/SimdLevel.h"

#include <juce_core/juce_core.h>

namespace tavrel
{

SimdLevel fastestSimdLevel() noexcept
{
    // Asked once: the answer cannot change while the process runs.
    static const SimdLevel level = juce::SystemStats::hasAVX512F() ? SimdLevel::avx512
                                 : juce::SystemStats::hasAVX()     ? SimdLevel::avx
                                                                   : SimdLevel::sse2;
    return level;
}

} // namespace tavrel
