#include "dsp/PolyphaseIIROversampler.h"

#include <cmath>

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

    delay.prepare ({ 0.0, (juce::uint32) maximumBlock, (juce::uint32) channels });
    delay.setDelay (fractionalDelay);
    reset();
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
    delay.reset();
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

    if (fractionalDelay > 0.0)
    {
        auto subset = output.getSubsetChannelBlock (0, (size_t) used);
        juce::dsp::ProcessContextReplacing<double> context (subset);
        delay.process (context);
    }
}
