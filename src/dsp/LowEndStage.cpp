#include "dsp/LowEndStage.h"

#include "dsp/TwoLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;
}

LowEndStage::LowEndStage() { states.resize (2); }

void LowEndStage::prepare (double newRate, int newMaximumBlock, int channels)
{
    rate = newRate > 0.0 ? newRate : 44100.0;
    maximumBlock = std::max (1, newMaximumBlock);
    channelCount = std::max (1, channels);
    states.assign ((size_t) channelCount, ChannelState {});

    // After preparation the bell starts at its target, without a ramp.
    const double target = targetBaseGainDb();

    for (auto& s : states)
        s.baseGainDb = target;

    updateCoefficients();
    coefficientsNeedUpdate.store (false);
}

void LowEndStage::setHigh (bool shouldBeHigh) noexcept { high.store (shouldBeHigh); }

double LowEndStage::targetBaseGainDb() const noexcept { return high.load() ? baseGainHighDb : baseGainNormalDb; }

void LowEndStage::designBandPass (double f, double r, double bandQ, BiquadCoefficients& out) noexcept
{
    f = std::fmin (std::fmax (f, 20.0), 0.49 * r);
    const double w0 = twoPi * f / r;
    const double alpha = std::sin (w0) / (2.0 * bandQ);
    const double a0 = 1.0 + alpha;

    out.b0 = alpha / a0;
    out.b1 = 0.0;
    out.b2 = -alpha / a0;
    out.a1 = -2.0 * std::cos (w0) / a0;
    out.a2 = (1.0 - alpha) / a0;
}

void LowEndStage::updateCoefficients() noexcept
{
    designBandPass (frequency, rate, q, band);

    // The bell shares the band-pass's clamped centre.
    const double w0 = twoPi * std::fmin (std::fmax (frequency, 20.0), 0.49 * rate) / rate;
    bellCos = std::cos (w0);
    bellAlpha = std::sin (w0) / (2.0 * q);

    attackCoefficient = std::exp (-1.0 / (std::max (attackTime, 1e-5) * rate));
    releaseCoefficient = std::exp (-1.0 / (std::max (releaseTime, 1e-5) * rate));
    threshold = std::max (1e-6, juce::Decibels::decibelsToGain (thresholdDb));
    baseGainCoefficient = std::exp (-1.0 / (0.015 * rate));
    dcCoefficient = std::exp (-twoPi * 8.0 / rate);
    tanhBias = std::tanh (saturationBias);
}

void LowEndStage::process (juce::AudioBuffer<double>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), (int) states.size());
    const int numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    if (coefficientsNeedUpdate.exchange (false))
        updateCoefficients();

    const double target = targetBaseGainDb();
    int ch = 0;

#if K417_LOWEND_SSE2
    // Two channels at a time, one per vector lane; a channel left over runs
    // alone in lane 0 through the same code, so it sounds the same.
    for (; ch + 2 <= numChannels; ch += 2)
        processLanes<true> (buffer.getWritePointer (ch), buffer.getWritePointer (ch + 1), states[(size_t) ch],
                            states[(size_t) ch + 1], numSamples, target);

    if (ch < numChannels)
    {
        ChannelState unused;
        unused.baseGainDb = target;
        processLanes<false> (buffer.getWritePointer (ch), nullptr, states[(size_t) ch], unused, numSamples, target);
    }
#else
    for (; ch < numChannels; ++ch)
        processChannel (buffer.getWritePointer (ch), states[(size_t) ch], numSamples, target);
#endif
}

#if ! K417_LOWEND_SSE2
// The portable form, for targets without SSE2.
void LowEndStage::processChannel (double* samples, ChannelState& st, int numSamples, double target) const noexcept
{
    const BiquadCoefficients bp = band;
    const double cw = bellCos, alpha = bellAlpha;
    const double attack = attackCoefficient, release = releaseCoefficient;
    const double thr = threshold;
    const double k = baseGainCoefficient, d = dcCoefficient;
    const double drv = saturationDrive, bias = saturationBias, tb = tanhBias;
    const double lift = envelopeLiftDb;

    BiquadState bs = st.band, bell = st.bell;
    double e = st.envelope, gain = st.baseGainDb, sPrev = st.previousError, u = st.dcBlocked;

    // A NaN compares unequal to every gain, so the first sample designs.
    double designedDb = std::numeric_limits<double>::quiet_NaN();
    BiquadCoefficients bc;

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = samples[i];
        const double b = processBiquad (bp, bs, x);
        const double mag = std::abs (b);

        e = mag > e ? attack * e + (1.0 - attack) * mag : release * e + (1.0 - release) * mag;

        const double level = juce::jlimit (0.0, 1.0, e / thr);
        const double y = level * level * (3.0 - 2.0 * level);

        gain = k * gain + (1.0 - k) * target;

        // The bell is redesigned every sample as its gain follows the band.
        // Its design depends on the gain in dB alone, which rests once the
        // base gain has settled and the band is above the threshold or
        // silent: then the last design is reused.
        const double bellDb = gain + lift * y;

        if (bellDb != designedDb)
        {
            designedDb = bellDb;
            const double A = std::pow (10.0, bellDb / 40.0);
            const double n = 1.0 / (1.0 + alpha / A);
            bc.b0 = (1.0 + alpha * A) * n;
            bc.b1 = -2.0 * cw * n;
            bc.a1 = bc.b1;
            bc.b2 = (1.0 - alpha * A) * n;
            bc.a2 = (1.0 - alpha / A) * n;
        }

        const double shaped = processBiquad (bc, bell, x);

        const double s = (std::tanh (drv * b + bias) - tb) / drv - b;
        u = d * u + (s - sPrev);
        sPrev = s;

        samples[i] = shaped + u * (1.0 - 0.5 * y * y * y);
    }

    st.band = bs;
    st.bell = bell;
    st.envelope = e;
    st.baseGainDb = gain;
    st.previousError = sPrev;
    st.dcBlocked = u;
}
#else
// The algorithm of the portable form above on two lanes (lane 0 the first
// channel, lane 1 the second), each lane the same double operations in the
// same order, except that the saturation's tanh is fastTanh2.
template <bool twoChannels>
void LowEndStage::processLanes (double* left, double* right, ChannelState& first, ChannelState& second, int numSamples,
                                double target) const noexcept
{
    const auto broadcast = [] (double v) { return _mm_set1_pd (v); };
    const __m128d one = broadcast (1.0), zero = _mm_setzero_pd(), signMask = broadcast (-0.0);
    const __m128d bb0 = broadcast (band.b0), bb1 = broadcast (band.b1), bb2 = broadcast (band.b2);
    const __m128d ba1 = broadcast (band.a1), ba2 = broadcast (band.a2);
    const double cw = bellCos, alpha = bellAlpha;
    const __m128d attack = broadcast (attackCoefficient), release = broadcast (releaseCoefficient);
    const __m128d oneMinusAttack = broadcast (1.0 - attackCoefficient);
    const __m128d oneMinusRelease = broadcast (1.0 - releaseCoefficient);
    const __m128d thr = broadcast (threshold);
    const __m128d k = broadcast (baseGainCoefficient), pull = broadcast ((1.0 - baseGainCoefficient) * target);
    const __m128d d = broadcast (dcCoefficient);
    const __m128d drv = broadcast (saturationDrive), bias = broadcast (saturationBias), tb = broadcast (tanhBias);
    const __m128d lift = broadcast (envelopeLiftDb);
    const __m128d two = broadcast (2.0), three = broadcast (3.0), half = broadcast (0.5);

    const auto lanes = [] (double lane0, double lane1) { return _mm_set_pd (lane1, lane0); };

    __m128d bs1 = lanes (first.band.s1, second.band.s1), bs2 = lanes (first.band.s2, second.band.s2);
    __m128d ls1 = lanes (first.bell.s1, second.bell.s1), ls2 = lanes (first.bell.s2, second.bell.s2);
    __m128d e = lanes (first.envelope, second.envelope), gain = lanes (first.baseGainDb, second.baseGainDb);
    __m128d sPrev = lanes (first.previousError, second.previousError), u = lanes (first.dcBlocked, second.dcBlocked);

    // A NaN compares unequal to every gain, so the first sample designs.
    __m128d designedDb = broadcast (std::numeric_limits<double>::quiet_NaN());
    __m128d cb0 = one, cb1 = zero, cb2 = zero, ca2 = zero;

    for (int i = 0; i < numSamples; ++i)
    {
        const __m128d x = twoChannels ? lanes (left[i], right[i]) : _mm_set_sd (left[i]);

        const __m128d b = _mm_add_pd (_mm_mul_pd (bb0, x), bs1);
        bs1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (bb1, x), _mm_mul_pd (ba1, b)), bs2);
        bs2 = _mm_sub_pd (_mm_mul_pd (bb2, x), _mm_mul_pd (ba2, b));

        const __m128d mag = _mm_andnot_pd (signMask, b);
        const __m128d rising = _mm_cmpgt_pd (mag, e);
        const __m128d c = _mm_or_pd (_mm_and_pd (rising, attack), _mm_andnot_pd (rising, release));
        const __m128d oneMinusC =
            _mm_or_pd (_mm_and_pd (rising, oneMinusAttack), _mm_andnot_pd (rising, oneMinusRelease));
        e = _mm_add_pd (_mm_mul_pd (c, e), _mm_mul_pd (oneMinusC, mag));

        const __m128d level = _mm_max_pd (zero, _mm_min_pd (one, _mm_div_pd (e, thr)));
        const __m128d y = _mm_mul_pd (_mm_mul_pd (level, level), _mm_sub_pd (three, _mm_mul_pd (two, level)));

        gain = _mm_add_pd (_mm_mul_pd (k, gain), pull);

        // The bell is redesigned every sample as its gain follows the band.
        // Its design depends on the gain in dB alone, which rests once the
        // base gain has settled and the band is above the threshold or
        // silent: then the last design is reused.
        const __m128d bellDb = _mm_add_pd (gain, _mm_mul_pd (lift, y));

        if (_mm_movemask_pd (_mm_cmpneq_pd (bellDb, designedDb)) != 0)
        {
            designedDb = bellDb;
            // 10^(dB / 40) by the two-lane exp: the gain moves every sample
            // while the band decays, and two library pow calls per sample
            // cost more than the rest of the stage.
            const __m128d A = exp (TwoLanes (bellDb) * 0.057564627324851142100).v; // ln(10) / 40
            const __m128d alphaA = _mm_mul_pd (broadcast (alpha), A);
            const __m128d alphaOverA = _mm_div_pd (broadcast (alpha), A);
            const __m128d n = _mm_div_pd (one, _mm_add_pd (one, alphaOverA));
            cb0 = _mm_mul_pd (_mm_add_pd (one, alphaA), n);
            cb1 = _mm_mul_pd (broadcast (-2.0 * cw), n);
            cb2 = _mm_mul_pd (_mm_sub_pd (one, alphaA), n);
            ca2 = _mm_mul_pd (_mm_sub_pd (one, alphaOverA), n);
        }

        // The bell's a1 equals its b1.
        const __m128d shaped = _mm_add_pd (_mm_mul_pd (cb0, x), ls1);
        ls1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (cb1, x), _mm_mul_pd (cb1, shaped)), ls2);
        ls2 = _mm_sub_pd (_mm_mul_pd (cb2, x), _mm_mul_pd (ca2, shaped));

        const __m128d saturated = fastTanh2 (_mm_add_pd (_mm_mul_pd (drv, b), bias));
        const __m128d s = _mm_sub_pd (_mm_div_pd (_mm_sub_pd (saturated, tb), drv), b);
        u = _mm_add_pd (_mm_mul_pd (d, u), _mm_sub_pd (s, sPrev));
        sPrev = s;

        const __m128d fade = _mm_sub_pd (one, _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (half, y), y), y));
        const __m128d out = _mm_add_pd (shaped, _mm_mul_pd (u, fade));

        _mm_storel_pd (left + i, out);

        if constexpr (twoChannels)
            _mm_storeh_pd (right + i, out);
    }

    const auto store = [] (__m128d value, double& lane0, double& lane1)
    {
        alignas (16) double t[2];
        _mm_store_pd (t, value);
        lane0 = t[0];
        lane1 = t[1];
    };

    store (bs1, first.band.s1, second.band.s1);
    store (bs2, first.band.s2, second.band.s2);
    store (ls1, first.bell.s1, second.bell.s1);
    store (ls2, first.bell.s2, second.bell.s2);
    store (e, first.envelope, second.envelope);
    store (gain, first.baseGainDb, second.baseGainDb);
    store (sPrev, first.previousError, second.previousError);
    store (u, first.dcBlocked, second.dcBlocked);
}
#endif
