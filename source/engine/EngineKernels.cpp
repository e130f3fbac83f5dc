#include "engine/EngineKernels.h"

namespace tavrel
{

namespace
{
    /** Where a level has no kernel that steps the followers in the banks' loop: the banks, then
        the followers over the same samples, piece by piece between the snapshots. */
    template <void (*stereoBanks) (BandFilterBank&, BandFilterBank&, const float*, const float*, int) noexcept>
    void banksThenLevels (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right, int numSamples,
                          const float* dryLeft, const float* dryRight, InputLevelFollowers& followers, const int* snapshotAt,
                          int numSnapshots, AnalysisSnapshot* snapshots) noexcept
    {
        const float* dry[] { dryLeft, dryRight };
        int from = 0;
        for (int j = 0; j <= numSnapshots; ++j)
        {
            const int to = j < numSnapshots ? snapshotAt[j] : numSamples;
            stereoBanks (bank0, bank1, left + from, right + from, to - from);
            followers.followChannels (dry, 2, from, to - from);
            if (j < numSnapshots)
                takeSnapshot (snapshots[j], bank0, bank1, followers);
            from = to;
        }
    }

    constexpr EngineKernels scalarKernels { SimdLevel::scalar,
                                            detail::processMonoScalar,
                                            detail::processStereoScalar,
                                            banksThenLevels<detail::processStereoScalar>,
                                            nullptr,
                                            nullptr };

    constexpr EngineKernels sse2Kernels { SimdLevel::sse2,
                                          detail::processMonoSse2,
                                          detail::processStereoSse2,
                                          banksThenLevels<detail::processStereoSse2>,
                                          detail::runCutWavefrontSse2,
                                          nullptr };

    // On spans of a hop a systolic array of all twelve bands in wider registers spends its time
    // filling and draining and is no faster: the wider levels take the SSE2 wavefront there.
    constexpr EngineKernels avxKernels { SimdLevel::avx,
                                         detail::processMonoSse2,
                                         detail::processStereoAvx,
                                         detail::processStereoWithLevelsAvx,
                                         detail::runCutWavefrontSse2,
                                         nullptr };

    constexpr EngineKernels avx512Kernels { SimdLevel::avx512,
                                            detail::processMonoSse2,
                                            detail::processStereoAvx512,
                                            detail::processStereoWithLevelsAvx512,
                                            detail::runCutWavefrontSse2,
                                            detail::runCutSystolicAvx512 };
} // namespace

const EngineKernels& kernelsFor (SimdLevel level) noexcept
{
    switch (level)
    {
        case SimdLevel::scalar: return scalarKernels;
        case SimdLevel::sse2: return sse2Kernels;
        case SimdLevel::avx: return avxKernels;
        case SimdLevel::avx512: return avx512Kernels;
    }
    return sse2Kernels;
}

} // namespace tavrel
