/*
 * Raises the sample rate by two per stage and brings it back with half-band FIR filters. The way
 * up leaves its result in the last stage's buffer, which the caller changes in place; the way down
 * reads that same buffer, so it must follow with the same block size. Both directions share the
 * even-tap sums and carry their histories from block to block. A final allpass, run after the way
 * down, makes the total delay whole. Buffers are sized by initProcessing(), and until then the
 * block limit of 0 makes both directions return early.
 */
#include "dsp/HalfBandOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/CpuFeatures.h"
#include "dsp/LanesInline.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define K417_HALFBAND_SSE2 1
#else
#define K417_HALFBAND_SSE2 0
#endif

#if K417_HAS_AVX_DISPATCH
#include <immintrin.h>
#endif

namespace
{
    // out[i] = sum over j of taps[j] * (w[i + j] + w[i + c - j]), summed from
    // 0.0 in ascending j: the even taps of a symmetric half-band filter whose
    // window for output i starts at w[i]. Each output keeps the exact order of
    // a plain loop; the vector forms only compute neighbouring outputs side by
    // side: written once on the compiler's vector types V, two lanes for the
    // SSE2 form, four for the AVX form, four vectors of outputs at a time,
    // then one. Returns how many outputs it wrote (the rest is the caller's).
    template <typename V>
    K417_LANES_INLINE int evenTapSumLanes (const double* w, int c, const double* taps, int m, double* out,
                                           int n) noexcept
    {
        constexpr int lanes = (int) (sizeof (V) / sizeof (double));
        // Unaligned loads and stores of whole vectors.
        typedef double Unaligned __attribute__ ((vector_size (sizeof (V)), aligned (8), may_alias));
        // The window slides by one double at a time, so its address is seldom a multiple of the
        // vector size. The lowered alignment makes such loads legal, and may_alias allows an array
        // of doubles to be read as vectors.
        const auto load = [] (const double* p) K417_LAMBDA_INLINE -> const Unaligned&
        { return *reinterpret_cast<const Unaligned*> (p); };
        const auto store = [] (double* p, const V& v) K417_LAMBDA_INLINE { *reinterpret_cast<Unaligned*> (p) = v; };

        int i = 0;
        // With four lanes and n = 21, this loop writes 16 outputs, the next one 4, and the
        // function returns 20.
        for (; i + 4 * lanes <= n; i += 4 * lanes)
        {
            const double* lo = w + i;
            const double* hi = w + i + c;
            // Four separate sums let additions for different outputs overlap in the processor,
            // while within one output each still waits for the one before.
            V a0 {}, a1 {}, a2 {}, a3 {};

            for (int j = 0; j < m; ++j)
            {
                const V h = taps[j] - V {}; // the tap in every lane (x - 0 is x, so no operation remains)
                // The two pointers walk towards each other over the symmetric window. Lane k
                // belongs to output i + k on both sides, so the right-hand vector needs no
                // reversal.
                const double* l = lo + j;
                const double* r = hi - j;
                a0 = a0 + (load (l) + load (r)) * h;
                a1 = a1 + (load (l + lanes) + load (r + lanes)) * h;
                a2 = a2 + (load (l + 2 * lanes) + load (r + 2 * lanes)) * h;
                a3 = a3 + (load (l + 3 * lanes) + load (r + 3 * lanes)) * h;
            }

            store (out + i, a0);
            store (out + i + lanes, a1);
            store (out + i + 2 * lanes, a2);
            store (out + i + 3 * lanes, a3);
        }

        for (; i + lanes <= n; i += lanes)
        {
            const double* lo = w + i;
            const double* hi = w + i + c;
            V a0 {};

            for (int j = 0; j < m; ++j)
                a0 = a0 + (load (lo + j) + load (hi - j)) * (taps[j] - V {});

            store (out + i, a0);
        }

        return i;
    }

    void evenTapSums (const double* w, int c, const double* taps, int m, double* out, int n) noexcept
    {
        int i = 0;

#if K417_HALFBAND_SSE2
        i = evenTapSumLanes<__m128d> (w, c, taps, m, out, n);
#endif

        for (; i < n; ++i)
        {
            double acc = 0.0;

            // One product serves two mirrored taps. With c = 3 and two stored taps, output i is
            // (w[i] + w[i + 3]) * taps[0] + (w[i + 1] + w[i + 2]) * taps[1].
            for (int j = 0; j < m; ++j)
                acc += (w[i + j] + w[i + c - j]) * taps[j];

            out[i] = acc;
        }
    }

#if K417_HAS_AVX_DISPATCH
    // The same sums four outputs to a register, for processors with AVX (the
    // caller checks). Only additions and multiplications: no fused
    // multiply-add can be formed, so every output is the SSE2 path's to the bit.
    K417_TARGET_AVX void evenTapSumsAvx (const double* w, int c, const double* taps, int m, double* out, int n) noexcept
    {
        const int i = evenTapSumLanes<__m256d> (w, c, taps, m, out, n);

        // At most three outputs remain. The window and the output pointer advance together, so the
        // narrower path sees the same samples for them.
        if (i < n)
            evenTapSums (w + i, c, taps, m, out + i, n - i);
    }
#endif

    void evenTapSums (const double* w, int c, const double* taps, int m, double* out, int n, bool wide) noexcept
    {
#if K417_HAS_AVX_DISPATCH
        if (wide)
        {
            evenTapSumsAvx (w, c, taps, m, out, n);
            return;
        }
#endif
        juce::ignoreUnused (wide);
        evenTapSums (w, c, taps, m, out, n);
    }
}

HalfBandOversampler::HalfBandOversampler (int channels, int numStages)
    : numChannels (std::max (1, channels)), wide (cpuHasAvx())
{
    // The transition widths and attenuations JUCE uses at maximum quality,
    // computed in single precision as it does.
    for (int s = 0; s < numStages; ++s)
    {
        // The first stage has its cut-off at the top of the base-rate band and needs the steeper
        // filter, 0.05 up and 0.06 down. Later stages receive a signal that leaves the upper part
        // of their band nearly empty, so they get twice the width and 10 dB less attenuation per
        // stage.
        const float twUp = 0.10f * (s == 0 ? 0.5f : 1.0f);
        const float twDown = 0.12f * (s == 0 ? 0.5f : 1.0f);

        Stage stage;
        stage.up = design (twUp, -90.0f + 10.0f * (float) s);
        stage.down = design (twDown, -75.0f + 10.0f * (float) s);
        stages.push_back (std::move (stage));
    }

    // As juce::dsp::Oversampling: a delay of 0.618 .. 1.618 samples that makes
    // the latency whole, by a Thiran allpass.
    const double latency = getUncompensatedLatency();
    // A latency of 40.25 needs 0.75 more. One of 40.5 would need 0.5, which is below 0.618, so it
    // becomes 1.5 and the total is 42.
    fractionalDelay = 1.0 - (latency - std::floor (latency));

    // The latency is a sum of whole numbers over powers of two, so this comparison is exact. Zero
    // makes processSamplesDown() skip the allpass.
    if (fractionalDelay == 1.0)
        fractionalDelay = 0.0;
    else if (fractionalDelay < 0.618)
        fractionalDelay += 1.0;

    // The delay line's own split of the delay into whole and fractional parts.
    int whole = (int) std::floor (fractionalDelay);
    double fraction = fractionalDelay - (double) whole;

    // A delay of 1.5 splits into 1 and 0.5 and is folded back to 0 and 1.5, giving alpha = -0.5 /
    // 2.5 = -0.2. After this the allpass carries the whole delay, which the assertion checks.
    if (fraction < 0.618 && whole >= 1)
    {
        fraction++;
        whole--;
    }

    jassert (whole == 0);
    thiranAlpha = (1.0 - fraction) / (1.0 + fraction);

    thiranInput.assign ((size_t) numChannels, 0.0);
    thiranOutput.assign ((size_t) numChannels, 0.0);
}

HalfBandOversampler::~HalfBandOversampler() = default;

HalfBandOversampler::HalfBand HalfBandOversampler::design (float transitionWidth, float stopbandDb)
{
    // The coefficients are copied into a local object because h points into them, and the returned
    // pointer is gone after this statement.
    const auto coefficients = *juce::dsp::FilterDesign<double>::designFIRLowpassHalfBandEquirippleMethod (
        (double) transitionWidth, (double) stopbandDb);
    const double* h = coefficients.getRawCoefficients();

    HalfBand f;
    f.c = (int) coefficients.getFilterOrder() / 2;
    jassert (f.c % 2 == 1);

    // In a half-band filter the odd taps other than the centre are zero, and the even ones mirror
    // around it. For c = 5, h[0], h[2] and h[4] are stored and stand for h[10], h[8] and h[6] as
    // well. This needs c to be odd.
    for (int k = 0; k < f.c; k += 2)
        f.taps.push_back (h[k]);

    f.centre = h[f.c];
    return f;
}

void HalfBandOversampler::initProcessing (int newMaximumBlock)
{
    maximumBlock = std::max (1, newMaximumBlock);

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& st = stages[s];
        // Stage s receives a block already doubled s times: 512 samples become 1024 at the second
        // stage.
        const int in = maximumBlock << s;
        st.upHistory.setSize (numChannels, st.up.c + in);
        st.output.setSize (numChannels, 2 * in);
        st.downEven.setSize (numChannels, st.down.c + in);
        st.downOdd.setSize (numChannels, (st.down.c + 1) / 2 + in);
        // One scratch row is enough, since the channels of a stage are filtered one after another.
        st.sums.assign ((size_t) in, 0.0);
    }

    // Resizing does not promise cleared contents, and the filters read their histories from the
    // first sample on.
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& st : stages)
    {
        st.upHistory.clear();
        st.output.clear();
        st.downEven.clear();
        st.downOdd.clear();
    }

    std::fill (thiranInput.begin(), thiranInput.end(), 0.0);
    std::fill (thiranOutput.begin(), thiranOutput.end(), 0.0);
}

double HalfBandOversampler::getUncompensatedLatency() const noexcept
{
    double latency = 0.0;
    int order = 1;

    for (const auto& st : stages)
    {
        order *= 2;
        // A symmetric FIR delays by half its order, counted at the higher rate of its stage.
        // Orders of 90 and 74 in the first stage give 82 samples there, or 41 at the base rate.
        latency += static_cast<double> (st.up.order() + st.down.order()) * 0.5 / static_cast<double> (order);
    }

    return latency;
}

double HalfBandOversampler::getLatencyInSamples() const noexcept { return getUncompensatedLatency() + fractionalDelay; }

void HalfBandOversampler::upsample (const HalfBand& f, double* history, double* sums, const double* input,
                                    double* output, int n, bool wide) noexcept
{
    const int c = f.c;
    double* incoming = history + c;

    // Inserting a zero after each sample halves the level, and the factor 2 restores it. The
    // doubled samples go behind the c past ones.
    for (int i = 0; i < n; ++i)
        incoming[i] = 2.0 * input[i];

    evenTapSums (history, c, f.taps.data(), (int) f.taps.size(), sums, n, wide);

    // At odd output positions the even taps meet inserted zeros, which leaves the centre tap. It
    // reaches back (c - 1) / 2 inputs: with c = 5 the new block starts at history[5], and the
    // first odd output reads history[3].
    const double* odd = history + (c + 1) / 2;

    for (int i = 0; i < n; ++i)
    {
        output[2 * i] = sums[i];
        output[2 * i + 1] = odd[i] * f.centre;
    }

    // The last c samples become the next block's past. When n is smaller than c the two ranges
    // overlap, hence memmove; part of the older history then survives.
    std::memmove (history, history + n, (size_t) c * sizeof (double));
}

void HalfBandOversampler::downsample (const HalfBand& f, double* even, double* odd, const double* input, double* output,
                                      int n, bool wide) noexcept
{
    const int c = f.c;
    // Output i stands at input sample 2i, and its centre tap reaches c samples back, to an odd
    // one. With c = 5 that is 2i - 5 = 2(i - 3) + 1, so the odd history is d = 3 samples long and
    // odd[i] is the right one.
    const int d = (c + 1) / 2;

    for (int i = 0; i < n; ++i)
    {
        even[c + i] = input[2 * i];
        odd[d + i] = input[2 * i + 1];
    }

    evenTapSums (even, c, f.taps.data(), (int) f.taps.size(), output, n, wide);

    // The centre product is added after the even-tap sum; another order could round differently.
    for (int i = 0; i < n; ++i)
        output[i] += odd[i] * f.centre;

    std::memmove (even, even + n, (size_t) c * sizeof (double));
    std::memmove (odd, odd + n, (size_t) d * sizeof (double));
}

juce::dsp::AudioBlock<double>
HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const double>& input) noexcept
{
    jassert ((int) input.getNumSamples() <= maximumBlock && (int) input.getNumChannels() <= numChannels);

    const int n = std::min ((int) input.getNumSamples(), maximumBlock);
    const int channels = std::min ((int) input.getNumChannels(), numChannels);

    if (n <= 0 || channels <= 0 || stages.empty())
        return {};

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& st = stages[s];
        const int len = n << s;

        for (int ch = 0; ch < channels; ++ch)
        {
            const double* in =
                s == 0 ? input.getChannelPointer ((size_t) ch) : stages[s - 1].output.getReadPointer (ch);
            upsample (st.up, st.upHistory.getWritePointer (ch), st.sums.data(), in, st.output.getWritePointer (ch), len,
                      wide);
        }
    }

    // The returned block refers to the last stage's own buffer without a copy, so the next call
    // overwrites it. With n = 64 and two stages it holds 256 samples per channel.
    return juce::dsp::AudioBlock<double> (stages.back().output)
        .getSubsetChannelBlock (0, (size_t) channels)
        .getSubBlock (0, (size_t) (n << stages.size()));
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<double>& output) noexcept
{
    jassert ((int) output.getNumSamples() <= maximumBlock && (int) output.getNumChannels() <= numChannels);

    const int n = std::min ((int) output.getNumSamples(), maximumBlock);
    const int channels = std::min ((int) output.getNumChannels(), numChannels);

    if (n <= 0 || channels <= 0 || stages.empty())
        return;

    // The test comes before the decrement, so the unsigned index runs down to 0 and stops there.
    for (size_t s = stages.size(); s-- > 0;)
    {
        auto& st = stages[s];
        const int len = n << s;

        for (int ch = 0; ch < channels; ++ch)
        {
            // The result overwrites the lower stage's up-sampled block, which has served its
            // purpose and now becomes the input of the next pass.
            double* out = s == 0 ? output.getChannelPointer ((size_t) ch) : stages[s - 1].output.getWritePointer (ch);
            downsample (st.down, st.downEven.getWritePointer (ch), st.downOdd.getWritePointer (ch),
                        st.output.getReadPointer (ch), out, len, wide);
        }
    }

    if (fractionalDelay > 0.0)
    {
        const double a = thiranAlpha;
        int ch = 0;

#if K417_HALFBAND_SSE2
        // Two channels as the two lanes of one register: the allpass's
        // recurrence of both runs side by side, the same operations per lane.
        for (; ch + 2 <= channels; ch += 2)
        {
            double* l = output.getChannelPointer ((size_t) ch);
            double* r = output.getChannelPointer ((size_t) ch + 1);
            const __m128d alpha = _mm_set1_pd (a);
            __m128d x1 = _mm_loadu_pd (thiranInput.data() + ch), y1 = _mm_loadu_pd (thiranOutput.data() + ch);

            for (int i = 0; i < n; ++i)
            {
                // _mm_set_pd takes the high lane first, so the left channel sits in the low lane,
                // matching the two stores below.
                const __m128d x = _mm_set_pd (r[i], l[i]);
                const __m128d y = _mm_add_pd (x1, _mm_mul_pd (alpha, _mm_sub_pd (x, y1)));
                x1 = x;
                y1 = y;
                _mm_storel_pd (l + i, y);
                _mm_storeh_pd (r + i, y);
            }

            _mm_storeu_pd (thiranInput.data() + ch, x1);
            _mm_storeu_pd (thiranOutput.data() + ch, y1);
        }
#endif

        // This takes the last channel of an odd count, or all channels without SSE2.
        for (; ch < channels; ++ch)
        {
            double* samples = output.getChannelPointer ((size_t) ch);
            double x1 = thiranInput[(size_t) ch], y1 = thiranOutput[(size_t) ch];

            for (int i = 0; i < n; ++i)
            {
                const double x = samples[i];
                // With a = -0.2, an impulse 1, 0, 0 comes out as -0.2, 0.96, 0.192. The input must
                // be read before samples[i] is overwritten, because x1 needs the undelayed value.
                const double y = x1 + a * (x - y1);
                x1 = x;
                y1 = y;
                samples[i] = y;
            }

            // Without this the recurrence would restart from old values at the next block and
            // click.
            thiranInput[(size_t) ch] = x1;
            thiranOutput[(size_t) ch] = y1;
        }
    }
}
