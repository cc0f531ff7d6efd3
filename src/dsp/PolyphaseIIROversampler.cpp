#include "dsp/PolyphaseIIROversampler.h"

#include <algorithm>
#include <cmath>

#include "dsp/CpuFeatures.h"
#include "dsp/LanesInline.h"

#if K417_HAS_AVX_DISPATCH
#include <immintrin.h>
#endif

namespace
{
    // One allpass section on both lanes: y = a x + s, s' = x - a y.
    inline __m128d allpass (double alpha, __m128d& state, __m128d x) noexcept
    {
        const __m128d a = _mm_set1_pd (alpha);
        const __m128d y = _mm_add_pd (_mm_mul_pd (a, x), state);
        state = _mm_sub_pd (x, _mm_mul_pd (a, y));
        return y;
    }

    inline __m128d loadPair (const double* lane0, const double* lane1, int i) noexcept
    {
        return _mm_loadh_pd (_mm_load_sd (lane0 + i), lane1 + i);
    }

    inline void storePair (double* lane0, double* lane1, int i, __m128d v) noexcept
    {
        // For a single channel both pointers are the same and both lanes hold
        // the same value.
        _mm_storeh_pd (lane1 + i, v);
        _mm_store_sd (lane0 + i, v);
    }
}

void PolyphaseIIROversampler::AllpassChain::reset() noexcept
{
    for (auto& s : state)
        s = LanePair();
}

// The states that have decayed to below 1e-8 are set to zero, after each
// block, as the library's oversampler does.
void PolyphaseIIROversampler::AllpassChain::snapStatesToZero() noexcept
{
    for (auto& s : state)
    {
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, s.v);
        juce::dsp::util::snapToZero (lanes[0]);
        juce::dsp::util::snapToZero (lanes[1]);
        s.v = _mm_load_pd (lanes);
    }
}

//==============================================================================
#if K417_HAS_AVX_DISPATCH
// The AVX form. A register holds [direct ch0, direct ch1, delayed ch0,
// delayed ch1]: section k of both paths side by side, and the direct path's
// one extra section (where it has one) on the low half. All stages run in one
// pipelined pass over the block, each stage's states in registers: a stage's
// allpass recursion allows a new sample only every few cycles, and in one
// pass the stages' recursions overlap.
struct PolyphaseIIROversampler::WideKernels
{
    // The states and the values passed between stages take most of the
    // sixteen registers: the coefficients, behind a pointer the compiler must
    // assume to change, are read from memory (off the recursions' critical
    // paths) rather than taking registers and pushing states to the stack.
    template <typename T>
    K417_LANES_INLINE static void hideFromOptimiser (T*& pointer) noexcept
    {
        asm("" : "+r"(pointer));
    }

    // The section counts of one stage's direct and delayed path.
    template <int D, int E>
    struct Shape
    {
        static constexpr int direct = D, delayed = E;
    };

    template <int D, int E>
    struct WideStage
    {
        static_assert (E >= 1 && (D == E || D == E + 1), "the direct path has as many sections or one more");

        __m256d a[(size_t) E], s[(size_t) E];
        __m128d aLast, sLast; // the direct path's extra section (D > E)
        __m128d delayed;      // down: the delayed path's output, for the next output sample

        // What the stage made in the last step, for the stage next to it.
        __m256d pendingUp[4] = {};
        __m128d pendingDown[4] = {};

        static bool matches (const AllpassChain& chain) noexcept
        {
            return chain.directCount == D && (int) chain.alpha.size() == D + E;
        }

        K417_TARGET_AVX K417_LANES_INLINE void load (const AllpassChain& chain, __m128d delayDown) noexcept
        {
            const double* alpha = chain.alpha.data();
            const auto* state = chain.state.data();
            for (int k = 0; k < E; ++k)
            {
                a[k] = _mm256_set_pd (alpha[D + k], alpha[D + k], alpha[k], alpha[k]);
                s[k] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (state[k].v), state[D + k].v, 1);
            }
            aLast = _mm_set1_pd (D > E ? alpha[E] : 0.0);
            sLast = D > E ? state[E].v : _mm_setzero_pd();
            delayed = delayDown;
        }

        K417_TARGET_AVX K417_LANES_INLINE void store (AllpassChain& chain, __m128d& delayDown) const noexcept
        {
            auto* state = chain.state.data();
            for (int k = 0; k < E; ++k)
            {
                state[k].v = _mm256_castpd256_pd128 (s[k]);
                state[D + k].v = _mm256_extractf128_pd (s[k], 1);
            }
            if (D > E)
                state[E].v = sLast;
            delayDown = delayed;
        }

        // Both paths of one stage: y = a x + s, s' = x - a y per section,
        // the coefficients those of k.
        K417_TARGET_AVX K417_LANES_INLINE __m256d run (const WideStage& k, __m256d x) noexcept
        {
#pragma GCC unroll 8
            for (int i = 0; i < E; ++i)
            {
                const __m256d y = _mm256_add_pd (_mm256_mul_pd (k.a[i], x), s[i]);
                s[i] = _mm256_sub_pd (x, _mm256_mul_pd (k.a[i], y));
                x = y;
            }

            if constexpr (D > E)
            {
                const __m128d in = _mm256_castpd256_pd128 (x);
                const __m128d y = _mm_add_pd (_mm_mul_pd (k.aLast, in), sLast);
                sLast = _mm_sub_pd (in, _mm_mul_pd (k.aLast, y));
                x = _mm256_blend_pd (x, _mm256_castpd128_pd256 (y), 0x3);
            }

            return x;
        }
    };

    // The stages of one direction, the first (lowest rate) outermost.
    template <typename... Shapes>
    struct Cascade
    {
        void load (const Stage*, bool) noexcept {}
        void store (Stage*, bool) const noexcept {}
    };

    template <typename First, typename... Rest>
    struct Cascade<First, Rest...>
    {
        WideStage<First::direct, First::delayed> stage;
        Cascade<Rest...> rest;

        static bool matches (const Stage* s, bool up) noexcept
        {
            if (! WideStage<First::direct, First::delayed>::matches (up ? s->up : s->down))
                return false;
            if constexpr (sizeof...(Rest) > 0)
                return Cascade<Rest...>::matches (s + 1, up);
            return true;
        }

        K417_TARGET_AVX K417_LANES_INLINE void load (const Stage* s, bool up) noexcept
        {
            stage.load (up ? s->up : s->down, s->delayDown);
            rest.load (s + 1, up);
        }

        K417_TARGET_AVX K417_LANES_INLINE void store (Stage* s, bool up) const noexcept
        {
            stage.store (up ? s->up : s->down, s->delayDown);
            rest.store (s + 1, up);
        }
    };

    // The loops are pipelined by stage: in step t of a block, stage s works
    // on base-rate sample t - s going up (t - (last - s) going down), from
    // what the stage next to it made in step t - 1. The stages of one step
    // are then independent of each other, and their recursions overlap.

    // Up: stage `level` in step t, after the later stages (which take what
    // it made in the step before); `in` holds its inputs for this step, each
    // in both halves.
    template <bool all, int level, typename First, typename... Rest>
    K417_TARGET_AVX K417_LANES_INLINE static void stepUp (Cascade<First, Rest...>& c, const Cascade<First, Rest...>& k,
                                                          const __m256d* in, double* out0, double* out1, int t,
                                                          int n) noexcept
    {
        constexpr int count = 1 << level; // this stage's inputs per base-rate sample

        // The later stages first, on what this stage made in the step before.
        if constexpr (sizeof...(Rest) > 0)
        {
            __m256d next[(size_t) (2 * count)];
            for (int r = 0; r < count; ++r)
            {
                const __m256d v = c.stage.pendingUp[r];
                next[2 * r] = _mm256_permute2f128_pd (v, v, 0x00);
                next[2 * r + 1] = _mm256_permute2f128_pd (v, v, 0x11);
            }
            stepUp<all, level + 1> (c.rest, k.rest, next, out0, out1, t, n);
        }

        const int b = t - level;
        if (! all && (b < 0 || b >= n))
            return;

        for (int r = 0; r < count; ++r)
        {
            const __m256d v = c.stage.run (k.stage, in[r]);

            if constexpr (sizeof...(Rest) == 0)
            {
                // The last stage's two outputs for its input j. For a single
                // channel both pointers are the same and both lanes hold the
                // same values.
                const int j = (b << level) + r;
                const __m128d even = _mm256_castpd256_pd128 (v);
                const __m128d odd = _mm256_extractf128_pd (v, 1);
                _mm_storeu_pd (out1 + 2 * j, _mm_unpackhi_pd (even, odd));
                _mm_storeu_pd (out0 + 2 * j, _mm_unpacklo_pd (even, odd));
            }
            else
            {
                c.stage.pendingUp[r] = v;
            }
        }
    }

    // Down: stage `level` in step t, from the outputs the next stage made in
    // the step before (the last stage from its buffer), then the later stages.
    template <bool all, int level, typename First, typename... Rest>
    K417_TARGET_AVX K417_LANES_INLINE static void stepDown (Cascade<First, Rest...>& c,
                                                            const Cascade<First, Rest...>& k, const double* in0,
                                                            const double* in1, int t, int n) noexcept
    {
        constexpr int count = 1 << level; // this stage's outputs per base-rate sample
        const int b = t - (int) sizeof...(Rest);

        if (all || (b >= 0 && b < n))
        {
            for (int m = 0; m < count; ++m)
            {
                __m128d even, odd;
                if constexpr (sizeof...(Rest) == 0)
                {
                    const int j = (b << level) + m;
                    const __m128d x0 = _mm_loadu_pd (in0 + 2 * j);
                    const __m128d x1 = _mm_loadu_pd (in1 + 2 * j);
                    even = _mm_unpacklo_pd (x0, x1);
                    odd = _mm_unpackhi_pd (x0, x1);
                }
                else
                {
                    even = c.rest.stage.pendingDown[2 * m];
                    odd = c.rest.stage.pendingDown[2 * m + 1];
                }

                const __m256d v = c.stage.run (k.stage, _mm256_insertf128_pd (_mm256_castpd128_pd256 (even), odd, 1));

                // The delayed path's output joins the next output sample.
                c.stage.pendingDown[m] =
                    _mm_mul_pd (_mm_add_pd (c.stage.delayed, _mm256_castpd256_pd128 (v)), _mm_set1_pd (0.5));
                c.stage.delayed = _mm256_extractf128_pd (v, 1);
            }
        }

        if constexpr (sizeof...(Rest) > 0)
            stepDown<all, level + 1> (c.rest, k.rest, in0, in1, t, n);
    }

    // One base-rate sample of both channels, in both halves.
    K417_TARGET_AVX K417_LANES_INLINE static __m256d input (const double* in0, const double* in1, int t) noexcept
    {
        const __m128d x = _mm_loadh_pd (_mm_load_sd (in0 + t), in1 + t);
        return _mm256_insertf128_pd (_mm256_castpd128_pd256 (x), x, 1);
    }

    // The first stage's output x of base-rate sample i, through the delay.
    template <bool delayOn>
    K417_TARGET_AVX K417_LANES_INLINE static void emit (__m128d x, __m128d alpha, __m128d& x1, __m128d& y1,
                                                        double* out0, double* out1, int i) noexcept
    {
        __m128d y = x;
        if constexpr (delayOn)
        {
            y = _mm_add_pd (x1, _mm_mul_pd (alpha, _mm_sub_pd (x, y1)));
            x1 = x;
            y1 = y;
        }
        storePair (out0, out1, i, y);
    }

    template <typename... Shapes>
    K417_TARGET_AVX static void upKernel (PolyphaseIIROversampler& os, const double* in0, const double* in1,
                                          double* out0, double* out1, int n) noexcept
    {
        constexpr int lastStep = (int) sizeof...(Shapes) - 1; // the first step all stages work in
        Cascade<Shapes...> c;
        c.load (os.stages.data(), true);
        const Cascade<Shapes...> coefficients = c;
        const Cascade<Shapes...>* k = &coefficients;

        const int steps = n + lastStep;
        int t = 0;
        for (; t < std::min (lastStep, steps); ++t)
        {
            const __m256d x = t < n ? input (in0, in1, t) : _mm256_setzero_pd();
            stepUp<false, 0> (c, *k, &x, out0, out1, t, n);
        }
        for (; t < n; ++t)
        {
            hideFromOptimiser (k);
            const __m256d x = input (in0, in1, t);
            stepUp<true, 0> (c, *k, &x, out0, out1, t, n);
        }
        for (; t < steps; ++t)
        {
            const __m256d x = _mm256_setzero_pd();
            stepUp<false, 0> (c, *k, &x, out0, out1, t, n);
        }

        c.store (os.stages.data(), true);
    }

    template <bool delayOn, typename... Shapes>
    K417_TARGET_AVX static void downKernel (PolyphaseIIROversampler& os, const double* in0, const double* in1,
                                            double* out0, double* out1, int n) noexcept
    {
        constexpr int lastStep = (int) sizeof...(Shapes) - 1; // the first step all stages work in
        Cascade<Shapes...> c;
        c.load (os.stages.data(), false);
        const Cascade<Shapes...> coefficients = c;
        const Cascade<Shapes...>* k = &coefficients;
        const __m128d alpha = _mm_set1_pd (os.delayAlpha);
        __m128d x1 = os.delayInput, y1 = os.delayOutput;

        const int steps = n + lastStep;
        int t = 0;
        for (; t < std::min (lastStep, steps); ++t)
        {
            stepDown<false, 0> (c, *k, in0, in1, t, n);
            if (t >= lastStep)
                emit<delayOn> (c.stage.pendingDown[0], alpha, x1, y1, out0, out1, t - lastStep);
        }
        for (; t < n; ++t)
        {
            hideFromOptimiser (k);
            stepDown<true, 0> (c, *k, in0, in1, t, n);
            emit<delayOn> (c.stage.pendingDown[0], alpha, x1, y1, out0, out1, t - lastStep);
        }
        for (; t < steps; ++t)
        {
            stepDown<false, 0> (c, *k, in0, in1, t, n);
            emit<delayOn> (c.stage.pendingDown[0], alpha, x1, y1, out0, out1, t - lastStep);
        }

        os.delayInput = x1;
        os.delayOutput = y1;
        c.store (os.stages.data(), false);
    }

    // The kernels for the section counts the library's design gives these
    // filters, or null for others (which then run on the baseline).
    template <typename... Shapes>
    static void pick (PolyphaseIIROversampler& os, bool up) noexcept
    {
        if ((int) os.stages.size() != (int) sizeof...(Shapes) || ! Cascade<Shapes...>::matches (os.stages.data(), up))
            return;

        if (up)
            os.wideUp = &upKernel<Shapes...>;
        else
            os.wideDown = os.delayOn ? &downKernel<true, Shapes...> : &downKernel<false, Shapes...>;
    }

    static void choose (PolyphaseIIROversampler& os) noexcept
    {
        os.wideUp = os.wideDown = nullptr;
        pick<Shape<4, 3>> (os, true);
        pick<Shape<4, 3>, Shape<3, 2>> (os, true);
        pick<Shape<4, 3>, Shape<3, 2>, Shape<2, 2>> (os, true);
        pick<Shape<3, 3>> (os, false);
        pick<Shape<3, 3>, Shape<2, 2>> (os, false);
        pick<Shape<3, 3>, Shape<2, 2>, Shape<2, 1>> (os, false);
    }
};
#endif

//==============================================================================
void PolyphaseIIROversampler::prepare (int numStages, int numChannels, int maximumBlock)
{
    jassert (numStages >= 1 && numStages <= 3 && numChannels >= 1 && numChannels <= 2);
    channels = juce::jlimit (1, 2, numChannels);
    stages.clear();
    stages.resize ((size_t) numStages);

    // The library's design for maximum quality: the first stage has half the
    // transition width of the others, and each further stage 10 dB less
    // stop-band attenuation (it filters images further from the audio band).
    int length = maximumBlock;
    for (int n = 0; n < numStages; ++n)
    {
        const float twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const float twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const float dBUp = -90.0f + 10.0f * (float) n;
        const float dBDown = -75.0f + 10.0f * (float) n;

        auto fill = [] (AllpassChain& chain, double tw, double dB)
        {
            const auto structure =
                juce::dsp::FilterDesign<double>::designIIRLowpassHalfBandPolyphaseAllpassMethod (tw, dB);
            chain.alpha.clear();
            for (int i = 0; i < structure.directPath.size(); ++i)
                chain.alpha.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
            // The delayed path starts with its one-sample delay, which the
            // odd output phase provides.
            for (int i = 1; i < structure.delayedPath.size(); ++i)
                chain.alpha.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
            chain.directCount = (int) chain.alpha.size() - (int) chain.alpha.size() / 2;
            chain.state.assign (chain.alpha.size(), LanePair());
        };

        auto& stage = stages[(size_t) n];
        fill (stage.up, twUp, dBUp);
        fill (stage.down, twDown, dBDown);
        length *= 2;
        stage.buffer.setSize (channels, length);
    }

    // The filters' latency at the base rate, and the fractional delay that
    // rounds it to whole samples (taken from the library's oversampler of the
    // same filters, so both report the same figure).
    juce::dsp::Oversampling<double> reference (
        1, (size_t) numStages, juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
    const double uncompensated = reference.getLatencyInSamples();
    fractionalDelay = 1.0 - (uncompensated - std::floor (uncompensated));
    if (fractionalDelay == 1.0)
        fractionalDelay = 0.0;
    else if (fractionalDelay < 0.618)
        fractionalDelay += 1.0;
    latency = uncompensated + fractionalDelay;

    // The allpass coefficient of a first-order Thiran delay, from the delay
    // split as the library's delay line splits it (a whole part below one
    // only where it must be: here always none).
    int delayWhole = (int) std::floor (fractionalDelay);
    double delayFraction = fractionalDelay - (double) delayWhole;
    if (delayFraction < 0.618 && delayWhole >= 1)
    {
        delayFraction += 1.0;
        --delayWhole;
    }
    jassert (delayWhole == 0);
    delayOn = fractionalDelay > 0.0;
    delayAlpha = (1.0 - delayFraction) / (1.0 + delayFraction);

#if K417_HAS_AVX_DISPATCH
    WideKernels::choose (*this);
#endif
    hasAvx = cpuHasAvx();
    reset();
}

void PolyphaseIIROversampler::setWideInstructionsAllowed (bool allowed) noexcept
{
    wideAllowed.store (allowed, std::memory_order_relaxed);
}

void PolyphaseIIROversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        stage.up.reset();
        stage.down.reset();
        stage.delayDown = _mm_setzero_pd();
        stage.buffer.clear();
    }
    delayInput = delayOutput = _mm_setzero_pd();
}

//==============================================================================
void PolyphaseIIROversampler::upStage (Stage& stage, const double* in0, const double* in1, double* out0, double* out1,
                                       int n) noexcept
{
    auto& chain = stage.up;
    const double* alpha = chain.alpha.data();
    auto* state = chain.state.data();
    const int total = (int) chain.alpha.size();
    const int direct = chain.directCount;

    for (int i = 0; i < n; ++i)
    {
        const __m128d x = loadPair (in0, in1, i);

        // Even output samples through the direct path, odd ones through the delayed path.
        __m128d even = x;
        for (int k = 0; k < direct; ++k)
            even = allpass (alpha[k], state[k].v, even);

        __m128d odd = x;
        for (int k = direct; k < total; ++k)
            odd = allpass (alpha[k], state[k].v, odd);

        storePair (out0, out1, 2 * i, even);
        storePair (out0, out1, 2 * i + 1, odd);
    }

    chain.snapStatesToZero();
}

void PolyphaseIIROversampler::downStage (Stage& stage, const double* in0, const double* in1, double* out0, double* out1,
                                         int n) noexcept
{
    auto& chain = stage.down;
    const double* alpha = chain.alpha.data();
    auto* state = chain.state.data();
    const int total = (int) chain.alpha.size();
    const int direct = chain.directCount;
    const __m128d half = _mm_set1_pd (0.5);
    __m128d delayed = stage.delayDown;

    for (int i = 0; i < n; ++i)
    {
        __m128d even = loadPair (in0, in1, 2 * i);
        for (int k = 0; k < direct; ++k)
            even = allpass (alpha[k], state[k].v, even);

        __m128d odd = loadPair (in0, in1, 2 * i + 1);
        for (int k = direct; k < total; ++k)
            odd = allpass (alpha[k], state[k].v, odd);

        // The odd path's output joins the next output sample.
        storePair (out0, out1, i, _mm_mul_pd (_mm_add_pd (delayed, even), half));
        delayed = odd;
    }

    stage.delayDown = delayed;
    chain.snapStatesToZero();
}

//==============================================================================
juce::dsp::AudioBlock<double>
PolyphaseIIROversampler::processSamplesUp (const juce::dsp::AudioBlock<const double>& input) noexcept
{
    const int n = (int) input.getNumSamples();
    const int used = juce::jmin ((int) input.getNumChannels(), channels);
    jassert (used >= 1 && stages.size() >= 1 && n * 2 <= stages[0].buffer.getNumSamples());

    const double* in0 = input.getChannelPointer (0);
    const double* in1 = input.getChannelPointer (used >= 2 ? 1 : 0);
    int length = n;

    if (usesWideInstructions())
    {
        auto& last = stages.back().buffer;
        wideUp (*this, in0, in1, last.getWritePointer (0), last.getWritePointer (used >= 2 ? 1 : 0), n);
        for (auto& stage : stages)
            stage.up.snapStatesToZero();

        return juce::dsp::AudioBlock<double> (last.getArrayOfWritePointers(), (size_t) used,
                                              (size_t) (n << (int) stages.size()));
    }

    for (auto& stage : stages)
    {
        double* out0 = stage.buffer.getWritePointer (0);
        double* out1 = used >= 2 ? stage.buffer.getWritePointer (1) : out0;
        upStage (stage, in0, in1, out0, out1, length);
        in0 = out0;
        in1 = out1;
        length *= 2;
    }

    return juce::dsp::AudioBlock<double> (stages.back().buffer.getArrayOfWritePointers(), (size_t) used,
                                          (size_t) length);
}

void PolyphaseIIROversampler::processSamplesDown (juce::dsp::AudioBlock<double>& output) noexcept
{
    const int n = (int) output.getNumSamples();
    const int used = juce::jmin ((int) output.getNumChannels(), channels);
    jassert (used >= 1 && stages.size() >= 1);

    if (usesWideInstructions())
    {
        const auto& last = stages.back().buffer;
        wideDown (*this, last.getReadPointer (0), last.getReadPointer (used >= 2 ? 1 : 0), output.getChannelPointer (0),
                  output.getChannelPointer (used >= 2 ? 1 : 0), n);
        for (auto& stage : stages)
            stage.down.snapStatesToZero();
        return;
    }

    // From the last stage down: each stage reads its own buffer and writes
    // the one of the stage before it, the first stage the output.
    int length = n << ((int) stages.size() - 1);
    for (int s = (int) stages.size() - 1; s >= 0; --s)
    {
        auto& stage = stages[(size_t) s];
        const double* in0 = stage.buffer.getReadPointer (0);
        const double* in1 = used >= 2 ? stage.buffer.getReadPointer (1) : in0;

        double* out0;
        double* out1;
        if (s > 0)
        {
            auto& target = stages[(size_t) s - 1].buffer;
            out0 = target.getWritePointer (0);
            out1 = used >= 2 ? target.getWritePointer (1) : out0;
        }
        else
        {
            out0 = output.getChannelPointer (0);
            out1 = used >= 2 ? output.getChannelPointer (1) : out0;
        }

        downStage (stage, in0, in1, out0, out1, length);
        length /= 2;
    }

    if (delayOn)
        delayBaseline (output.getChannelPointer (0), output.getChannelPointer (used >= 2 ? 1 : 0), n);
}

// The fractional delay on both lanes, in place: y = x1 + a (x - y1), as the
// library's Thiran delay line computes it.
void PolyphaseIIROversampler::delayBaseline (double* out0, double* out1, int n) noexcept
{
    const __m128d alpha = _mm_set1_pd (delayAlpha);
    __m128d x1 = delayInput, y1 = delayOutput;

    for (int i = 0; i < n; ++i)
    {
        const __m128d x = loadPair (out0, out1, i);
        const __m128d y = _mm_add_pd (x1, _mm_mul_pd (alpha, _mm_sub_pd (x, y1)));
        storePair (out0, out1, i, y);
        x1 = x;
        y1 = y;
    }

    delayInput = x1;
    delayOutput = y1;
}
