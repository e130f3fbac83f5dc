#include "engine/CutFilterChain.h"
#include "engine/LaneArithmetic.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavrel
{

namespace
{
    constexpr double largestSingle = (double) std::numeric_limits<float>::max();

    void zeroNonFinite (float* samples, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    // The lanes a band runs at in the plain order. Each takes the samples of the channels it
    // covers at one index, as doubles, and writes its output back rounded to single.

    /** One channel, plain C++. */
    struct MonoLane
    {
        detail::PlainLane v;
        static constexpr int channels = 1;
        static MonoLane broadcast (double c) noexcept { return { { c } }; }
        static MonoLane state (const double (&s)[2]) noexcept { return { { s[0] } }; }
        void storeState (double (&s)[2]) const noexcept { s[0] = v.v; }
        static MonoLane samples (float* const* ch, int i) noexcept { return { { (double) ch[0][i] } }; }
        void storeSamples (float* const* ch, int i) const noexcept { ch[0][i] = (float) v.v; }
    };
    inline MonoLane add (MonoLane a, MonoLane b) noexcept { return { detail::add (a.v, b.v) }; }
    inline MonoLane sub (MonoLane a, MonoLane b) noexcept { return { detail::sub (a.v, b.v) }; }
    inline MonoLane mul (MonoLane a, MonoLane b) noexcept { return { detail::mul (a.v, b.v) }; }

    /** Two channels, plain C++ (the scalar level). */
    struct PlainPair
    {
        detail::PlainLane l, r;
        static constexpr int channels = 2;
        static PlainPair broadcast (double c) noexcept { return { { c }, { c } }; }
        static PlainPair state (const double (&s)[2]) noexcept { return { { s[0] }, { s[1] } }; }
        void storeState (double (&s)[2]) const noexcept { s[0] = l.v; s[1] = r.v; }
        static PlainPair samples (float* const* ch, int i) noexcept { return { { (double) ch[0][i] }, { (double) ch[1][i] } }; }
        void storeSamples (float* const* ch, int i) const noexcept { ch[0][i] = (float) l.v; ch[1][i] = (float) r.v; }
    };
    inline PlainPair add (PlainPair a, PlainPair b) noexcept { return { detail::add (a.l, b.l), detail::add (a.r, b.r) }; }
    inline PlainPair sub (PlainPair a, PlainPair b) noexcept { return { detail::sub (a.l, b.l), detail::sub (a.r, b.r) }; }
    inline PlainPair mul (PlainPair a, PlainPair b) noexcept { return { detail::mul (a.l, b.l), detail::mul (a.r, b.r) }; }

    /** Two channels side by side in SSE2. */
    struct Sse2Pair
    {
        __m128d v;
        static constexpr int channels = 2;
        static Sse2Pair broadcast (double c) noexcept { return { _mm_set1_pd (c) }; }
        static Sse2Pair state (const double (&s)[2]) noexcept { return { _mm_load_pd (s) }; }
        void storeState (double (&s)[2]) const noexcept { _mm_store_pd (s, v); }
        static Sse2Pair samples (float* const* ch, int i) noexcept
        {
            return { _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (ch[0] + i), _mm_load_ss (ch[1] + i))) };
        }
        void storeSamples (float* const* ch, int i) const noexcept
        {
            const __m128 out = _mm_cvtpd_ps (v);
            _mm_store_ss (ch[0] + i, out);
            _mm_store_ss (ch[1] + i, _mm_shuffle_ps (out, out, 1));
        }
    };
    inline Sse2Pair add (Sse2Pair a, Sse2Pair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    inline Sse2Pair sub (Sse2Pair a, Sse2Pair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    inline Sse2Pair mul (Sse2Pair a, Sse2Pair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }

    /** Band k over the span, its states in and out. */
    template <typename Lane>
    void runBand (detail::CutChainState& s, int k, float* const* channels, int n) noexcept
    {
        const auto b0 = Lane::broadcast (s.b0[k]), a1 = Lane::broadcast (s.a1[k]);
        const auto b2 = Lane::broadcast (s.b2[k]), a2 = Lane::broadcast (s.a2[k]);
        auto x1 = Lane::state (s.x1[k]), x2 = Lane::state (s.x2[k]);
        auto y1 = Lane::state (s.y1[k]), y2 = Lane::state (s.y2[k]);
        for (int i = 0; i < n; ++i)
        {
            const auto x = Lane::samples (channels, i);
            const auto y = detail::cutBiquad (b0, a1, b2, a2, x, x1, x2, y1, y2);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            y.storeSamples (channels, i);
        }
        x1.storeState (s.x1[k]);
        x2.storeState (s.x2[k]);
        y1.storeState (s.y1[k]);
        y2.storeState (s.y2[k]);
    }
} // namespace

//==============================================================================
void CutFilterChain::reset() noexcept
{
    for (int k = 0; k < numBands; ++k)
        switchOut (k);
    clearStates();
    for (int c = 0; c < 2; ++c)
        lastIn[c] = prevIn[c] = 0.0;
}

void CutFilterChain::setBand (int k, double b0, double a1, double b2, double a2) noexcept
{
    state.b0[k] = b0;
    state.a1[k] = a1;
    state.b2[k] = b2;
    state.a2[k] = a2;
    state.enabled[k] = true;
}

void CutFilterChain::switchOut (int k) noexcept
{
    state.b0[k] = 1.0;
    state.a1[k] = state.b2[k] = state.a2[k] = 0.0;
    state.enabled[k] = false;
}

void CutFilterChain::clearStates() noexcept
{
    std::memset (state.x1, 0, sizeof (state.x1));
    std::memset (state.x2, 0, sizeof (state.x2));
    std::memset (state.y1, 0, sizeof (state.y1));
    std::memset (state.y2, 0, sizeof (state.y2));
}

void CutFilterChain::primeStates() noexcept
{
    for (int k = 0; k < numBands; ++k)
        for (int c = 0; c < 2; ++c)
        {
            state.x1[k][c] = state.y1[k][c] = lastIn[c];
            state.x2[k][c] = state.y2[k][c] = prevIn[c];
        }
}

//==============================================================================
void CutFilterChain::process (float* const* channels, int numChannels, int n, const EngineKernels& kernels) noexcept
{
    const int processed = std::min (numChannels, 2);
    if (processed == 2)
        processStereo (channels[0], channels[1], n, kernels);
    else
        processMono (channels[0], n);

    // A band can overshoot the single range in the middle of a span while its state is back in
    // range at the end, so its own recovery never fires; a later band would catch the infinity in
    // its state, but after the last cut band nothing would. Nothing non-finite leaves the chain.
    for (int c = 0; c < processed; ++c)
        zeroNonFinite (channels[c], n);
    remember (channels, processed, n);
}

void CutFilterChain::remember (float* const* channels, int numChannels, int n) noexcept
{
    for (int c = 0; c < std::min (numChannels, 2); ++c)
        rememberChannel (c, channels[c], n);
}

void CutFilterChain::rememberChannel (int c, const float* samples, int n) noexcept
{
    if (n == 1)
    {
        prevIn[c] = lastIn[c];
        lastIn[c] = (double) samples[0];
        return;
    }
    lastIn[c] = (double) samples[n - 1];
    prevIn[c] = (double) samples[n - 2];
}

bool CutFilterChain::overflowed (int k, int c) const noexcept
{
    const double a = state.y1[k][c], b = state.y2[k][c];
    return ! std::isfinite (a) || ! std::isfinite (b) || std::abs (a) > largestSingle || std::abs (b) > largestSingle;
}

void CutFilterChain::recoverFromOverflow (int k, float* const* channels, int numChannels, int n) noexcept
{
    // Either channel's overflow cleans the samples of both.
    bool any = false;
    for (int c = 0; c < numChannels; ++c)
        if (overflowed (k, c))
        {
            state.x1[k][c] = state.x2[k][c] = state.y1[k][c] = state.y2[k][c] = 0.0;
            any = true;
        }
    if (any)
        for (int c = 0; c < numChannels; ++c)
            zeroNonFinite (channels[c], n);
}

void CutFilterChain::trackInput (int k, int c, float last, float beforeLast, int n) noexcept
{
    // A band that is switched out follows its input, so it starts from it when switched in.
    const double older = n == 1 ? state.x1[k][c] : (double) beforeLast;
    state.x1[k][c] = state.y1[k][c] = (double) last;
    state.x2[k][c] = state.y2[k][c] = older;
}

template <typename Lane>
void CutFilterChain::runBandByBand (float* const* channels, int numChannels, int n) noexcept
{
    for (int k = 0; k < numBands; ++k)
    {
        if (! state.enabled[k])
        {
            for (int c = 0; c < numChannels; ++c)
                trackInput (k, c, channels[c][n - 1], n >= 2 ? channels[c][n - 2] : 0.0f, n);
            continue;
        }
        runBand<Lane> (state, k, channels, n);
        recoverFromOverflow (k, channels, numChannels, n);
    }
}

void CutFilterChain::processMono (float* samples, int n) noexcept
{
    runBandByBand<MonoLane> (&samples, 1, n);
}

void CutFilterChain::processStereo (float* left, float* right, int n, const EngineKernels& kernels) noexcept
{
    // The bands run in series, so the plain order (band by band over the span) leaves each
    // band's recursion waiting on the previous sample: about 20 cycles of latency per band and
    // sample. The vector levels run the enabled bands as a wavefront instead, which gives the
    // same bits; the only behaviour that depends on the plain order is the overflow recovery
    // between bands, so if any band overflowed, the span is restored and run band by band.
    float* channels[] { left, right };
    if (kernels.cutWavefront == nullptr)
    {
        runBandByBand<PlainPair> (channels, 2, n);
        return;
    }
    if (n > detail::longestWavefrontSpan)
    {
        runBandByBand<Sse2Pair> (channels, 2, n);
        return;
    }

    int order[numBands];
    int count = 0;
    for (int k = 0; k < numBands; ++k)
        if (state.enabled[k])
            order[count++] = k;

    float savedLeft[detail::longestWavefrontSpan], savedRight[detail::longestWavefrontSpan];
    std::copy (left, left + n, savedLeft);
    std::copy (right, right + n, savedRight);
    const detail::CutChainState saved = state;

    if (count > 0)
        kernels.cutWavefront (state, order, count, left, right, n);

    for (int j = 0; j < count; ++j)
        for (int c = 0; c < 2; ++c)
            if (overflowed (order[j], c))
            {
                std::copy (savedLeft, savedLeft + n, left);
                std::copy (savedRight, savedRight + n, right);
                state = saved;
                runBandByBand<Sse2Pair> (channels, 2, n);
                return;
            }

    // Bands that are switched out follow the samples at their place in the chain: the span's
    // input up to the first enabled band, after that the output of the enabled band before them
    // (its last two outputs as the next band saw them: the stored samples, rounded).
    float last[2] { savedLeft[n - 1], savedRight[n - 1] };
    float beforeLast[2] { n >= 2 ? savedLeft[n - 2] : 0.0f, n >= 2 ? savedRight[n - 2] : 0.0f };
    for (int k = 0; k < numBands; ++k)
    {
        if (state.enabled[k])
        {
            for (int c = 0; c < 2; ++c)
            {
                last[c] = (float) state.y1[k][c];
                beforeLast[c] = (float) state.y2[k][c];
            }
            continue;
        }
        for (int c = 0; c < 2; ++c)
            trackInput (k, c, last[c], beforeLast[c], n);
    }
}

bool CutFilterChain::processStretch (float* left, float* right, int n, const EngineKernels& kernels) noexcept
{
    alignas (64) double pairs[2 * detail::longestSystolicRun];
    for (int i = 0; i < n; ++i)
    {
        pairs[2 * i] = (double) left[i];
        pairs[2 * i + 1] = (double) right[i];
    }

    // With nothing out of range, no span's overflow recovery would have fired and every output
    // is finite: the run is what the spans one by one give.
    if (! kernels.cutStretch (state, pairs, n))
        return false;

    for (int i = 0; i < n; ++i)
    {
        left[i] = (float) pairs[2 * i];
        right[i] = (float) pairs[2 * i + 1];
    }
    rememberChannel (0, left, n);
    rememberChannel (1, right, n);
    return true;
}

} // namespace tavrel
