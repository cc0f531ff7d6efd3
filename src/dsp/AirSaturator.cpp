/*
 * Saturates audio in place at the oversampled rate. processBuffer settles the rate and any pending
 * redesign, cuts the buffer into prepared-size pieces and sends each through up-sampling, process
 * and down-sampling. process takes channels in pairs through the SSE2 or AVX2 lanes, or singly
 * through the portable loop. Follower, envelope and filter memories live in one ChannelState per
 * channel and carry over from block to block, while the coefficients are shared by all channels.
 * The coefficients start at zero or pass-through, so updateCoefficients must have run before
 * process is called directly.
 */
#include "dsp/AirSaturator.h"

#include <algorithm>
#include <cmath>

#include "dsp/CpuFeatures.h"
#include "dsp/FastTanh.h"

#if K417_AIRSATURATOR_SSE2 && K417_HAS_AVX_DISPATCH
#include <immintrin.h>
// Only says that the AVX2 path is compiled in; the member wide decides at run time whether it is
// taken.
#define K417_AIRSATURATOR_AVX2 1
#else
#define K417_AIRSATURATOR_AVX2 0
#endif

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // 1/S - 1 for the shelf slope S = 0.9, as the stage has always rounded it.
    constexpr double shelfSlopeTerm = 0.11111111111111116;

    // Scales the low-passed drive into the envelope that sets the clip drive.
    constexpr double envelopeGain = 3.056;

    // The upper limit is applied last and so wins over the lowest value: 4000 Hz at a rate of 8000
    // becomes 3920, just under Nyquist.
    double clampFrequency (double f, double lowest, double rate) noexcept
    {
        return std::fmin (std::fmax (f, lowest), 0.49 * rate);
    }

    // Relative comparison, so a rounding difference in the last bit of a computed rate does not
    // cause a redesign.
    bool sameRate (double a, double b) noexcept
    {
        return std::abs (a - b) <= std::numeric_limits<double>::epsilon() * std::fmax (std::abs (a), std::abs (b));
    }

#if K417_AIRSATURATOR_SSE2
    // The clip error tanh(b h) / b - h of the driven sample h at the clip
    // drive b, and the blend weight: the smoothstep of the envelope over the
    // threshold, clamped to 0 .. 1 as minpd and maxpd clamp. On any number of
    // lanes, each lane the same operations.
    template <typename V, typename Bits>
    K417_LANES_INLINE void clipErrorAndBlend (const V& h, const V& drive, const V& envelope, double inverseThreshold,
                                              V& error, V& blend) noexcept
    {
        // The drive must not be zero, as it divides here; both callers' values come from a clamp
        // with a floor of 1e-6. For h = 0.5 and drive 4, tanh (2) / 4 is about 0.241 and the error
        // about -0.259.
        V saturated;
        fastTanhLanes<V, Bits> (drive * h, saturated);
        error = saturated / drive - h;

        const V one = V {} + 1.0, zero = V {};
        // An envelope of 0.0015 over a threshold of 0.006 gives 0.25, and the smoothstep below
        // turns that into 0.0625 * 2.5 = 0.15625.
        const V x = envelope * inverseThreshold;
        const Bits over = one < x;
        const V atMostOne = (V) ((over & (Bits) one) | (~over & (Bits) x));
        const Bits under = zero > atMostOne;
        const V k = (V) ((under & (Bits) zero) | (~under & (Bits) atMostOne));
        blend = (k * k) * (3.0 - 2.0 * k);
    }

    // The clip step over a chunk: n stereo samples, the two channels
    // interleaved; in place (the drive becomes the error, the envelope the
    // blend weight).
    void clipChunk (const double* driven, double* drive, double* blend, int n, double inverseThreshold) noexcept
    {
        for (int i = 0; i < 2 * n; i += 2)
        {
            __m128d error, weight;
            clipErrorAndBlend<__m128d, __m128i> (_mm_load_pd (driven + i), _mm_load_pd (drive + i),
                                                 _mm_load_pd (blend + i), inverseThreshold, error, weight);
            _mm_store_pd (drive + i, error);
            _mm_store_pd (blend + i, weight);
        }
    }
#endif

#if K417_AIRSATURATOR_AVX2
    // The same two stereo samples at a time, for processors with AVX2.
    K417_TARGET_AVX2 void clipChunkWide (const double* driven, double* drive, double* blend, int n,
                                         double inverseThreshold) noexcept
    {
        // i counts doubles, not stereo samples. It moves in steps of 4, or 32 bytes, so the
        // aligned loads hold as long as the arrays themselves start on a 32-byte boundary.
        int i = 0;

        for (; i + 4 <= 2 * n; i += 4)
        {
            __m256d error, weight;
            clipErrorAndBlend<__m256d, __m256i> (_mm256_load_pd (driven + i), _mm256_load_pd (drive + i),
                                                 _mm256_load_pd (blend + i), inverseThreshold, error, weight);
            _mm256_store_pd (drive + i, error);
            _mm256_store_pd (blend + i, weight);
        }

        // An odd n leaves one stereo sample. With n = 5 the loop stops at i = 8, and 5 - 8 / 2 = 1
        // sample goes to the two-lane form.
        if (i < 2 * n)
            clipChunk (driven + i, drive + i, blend + i, n - i / 2, inverseThreshold);
    }
#endif
}

// Allowing AVX2 has no effect on a processor without it, so a set flag always means the wide code
// can be executed.
void AirSaturator::setWideInstructionsAllowed (bool allowed) noexcept { wide = allowed && cpuHasAvx2(); }

// Builds an oversampler for the default two channels and 512 samples, so the object is complete
// before prepare. The filters are designed by the first processBuffer, because the update flag
// starts raised.
AirSaturator::AirSaturator() : wide (cpuHasAvx2())
{
    states.resize (2);
    rebuildOversampler();
}

// The base rate, block size and channel count must be set first: rebuildOversampler and setRate
// read them. Zero or negative arguments fall back to 44100 Hz, one sample and one channel.
void AirSaturator::prepare (double rate, int newMaximumBlock, int channels)
{
    baseRate = rate > 0.0 ? rate : 44100.0;
    maximumBlock = std::max (1, newMaximumBlock);
    channelCount = std::max (1, channels);
    states.assign ((size_t) channelCount, ChannelState {});

    rebuildOversampler();
    setRate (oversamplingOn ? baseRate * oversamplingFactor : baseRate);

    for (auto& s : states)
        s = {};

    if (oversampler != nullptr)
        oversampler->reset();
}

// The gain is stored before the flag is raised. In the other order the audio thread could take the
// flag, read the old gain and never redesign for the new one.
void AirSaturator::setShelfGain (double gainDb) noexcept
{
    shelfGainDb.store (gainDb);
    coefficientsNeedUpdate.exchange (true);
}

// An unchanged rate returns without a redesign, which is why a new shelf gain needs its own flag.
// A rate set from outside lasts until the next processBuffer, which sets its own.
void AirSaturator::setRate (double rate) noexcept
{
    if (rate <= 0.0)
        rate = baseRate;

    if (! sameRate (rate, processingRate))
    {
        processingRate = rate;
        updateCoefficients();
    }
}

// Writes plain members that the sample loops read, so it must not run while another thread is
// processing a block.
void AirSaturator::updateCoefficients() noexcept
{
    const double r = processingRate;

    // One-pole coefficients: the nearer to 1, the slower. At 352800 Hz the 20 Hz follower gets
    // about 0.99964, and the attack of 0.2 s covers 63 per cent of a step in 70560 samples. The
    // floor of 1e-5 s keeps the divisor above zero.
    followerCoefficient = std::exp (-twoPi * followerFrequency / r);
    attackCoefficient = std::exp (-1.0 / (std::max (attackTime, 1e-5) * r));
    releaseCoefficient = std::exp (-1.0 / (std::max (releaseTime, 1e-5) * r));

    designHighPass (highPass, clampFrequency (highPassFrequency, 10.0, r), 0.7071067811865476, r);
    designHighShelfWithSlopeTerm (shelf, clampFrequency (shelfFrequency, 10.0, r), shelfSlopeTerm, shelfGainDb.load(),
                                  r);

    // With the offset of -18 dB the gain is 1 and the threshold 0.006. The floor keeps the later
    // division by it finite.
    blendThreshold = std::max (1e-6, 0.006 * juce::Decibels::decibelsToGain (thresholdOffsetDb + 18.0));
}

void AirSaturator::processBuffer (juce::AudioBuffer<double>& buffer) noexcept
{
    // Channels beyond the prepared count have no state and are left as they came in.
    const int numChannels = std::min (buffer.getNumChannels(), channelCount);
    const int numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const bool resampled = oversamplingOn && oversampler != nullptr;
    setRate (resampled ? baseRate * oversamplingFactor : baseRate);

    // The flag is cleared before the gain is read, so a gain set during the redesign raises it
    // again and is picked up by the next block.
    if (coefficientsNeedUpdate.exchange (false))
        updateCoefficients();

    juce::dsp::AudioBlock<double> whole (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);

    // The oversampler is sized for the prepared block; never ask it for more.
    for (int start = 0; start < numSamples; start += maximumBlock)
    {
        // 1200 samples prepared for 512 run as pieces of 512, 512 and 176; the channel states
        // carry on across the cuts.
        auto chunk = whole.getSubBlock ((size_t) start, (size_t) std::min (maximumBlock, numSamples - start));
        processChunk (chunk);
    }
}

void AirSaturator::processChunk (juce::dsp::AudioBlock<double>& block) noexcept
{
    if (oversamplingOn && oversampler != nullptr)
    {
        auto up = oversampler->processSamplesUp (block);
        // Must work in place: processSamplesDown is not handed this block, only the destination.
        process (up);
        oversampler->processSamplesDown (block);
    }
    else
    {
        process (block);
    }
}

void AirSaturator::process (juce::dsp::AudioBlock<double>& block) noexcept
{
    const size_t numChannels = std::min (block.getNumChannels(), states.size());
    const int numSamples = (int) block.getNumSamples();
    size_t ch = 0;

#if K417_AIRSATURATOR_SSE2
    // Two channels at a time, one per vector lane; a channel left over runs
    // alone in lane 0 through the same code, so it sounds the same.
    for (; ch + 2 <= numChannels; ch += 2)
        processLanesOnThisProcessor<true> (block.getChannelPointer (ch), block.getChannelPointer (ch + 1), states[ch],
                                           states[ch + 1], numSamples);

    if (ch < numChannels)
    {
        // Takes the values of the empty lane and is thrown away, so no real channel's state is
        // touched.
        ChannelState unused;
        processLanesOnThisProcessor<false> (block.getChannelPointer (ch), nullptr, states[ch], unused, numSamples);
    }
#else
    for (; ch < numChannels; ++ch)
        processChannel (block.getChannelPointer (ch), states[ch], numSamples);
#endif
}

// The portable form, for targets without SSE2.
void AirSaturator::processChannel (double* samples, ChannelState& st, int numSamples) const noexcept
{
    // The floor keeps the division by g below finite.
    const double g = std::max (drive, 1e-6);
    const double v = followerCoefficient;
    const double attack = attackCoefficient, release = releaseCoefficient;
    const double threshold = blendThreshold;
    const BiquadCoefficients hp = highPass, sh = shelf;

    double f = st.follower, e = st.envelope;
    BiquadState hps = st.highPass, shs = st.shelf;

    for (int i = 0; i < numSamples; ++i)
    {
        const double h = g * samples[i];

        f = (1.0 - v) * h + v * f;

        // The follower is rectified and scaled, then smoothed with the attack while it lies above
        // the envelope and with the release otherwise, equality included.
        const double target = std::abs (envelopeGain * f);
        const double c = target > e ? attack : release;
        e = (1.0 - c) * target + c * e;

        // The ceiling of 4 is reached at an envelope of 0.05. Near the floor tanh (b h) / b is
        // almost h, so quiet passages pick up hardly any error.
        const double b = juce::jlimit (1e-6, driveCeiling, envelopeScale * e);
        const double err = std::tanh (b * h) / b - h;

        const double p = processBiquad (hp, hps, err);
        // Where the high-pass removes the whole error, p is 0 and d is h / g, the input itself;
        // low frequencies therefore pass nearly unclipped.
        const double d = (errorWeight * p + h) / g;
        // Runs even when the blend is off or zero, so that the shelf's memory is already in step
        // with the signal when it fades in.
        const double s = processBiquad (sh, shs, d);

        double out = d;

        if (shelfBlendOn)
        {
            const double k = juce::jlimit (0.0, 1.0, e / threshold);
            const double j = k * k * (3.0 - 2.0 * k);
            out = (1.0 - j) * d + j * s;
        }

        samples[i] = out;
    }

    st.follower = f;
    st.envelope = e;
    st.highPass = hps;
    st.shelf = shs;
}

#if K417_AIRSATURATOR_SSE2
// The one place where the instruction set is chosen, once per call and not per sample.
template <bool twoChannels>
void AirSaturator::processLanesOnThisProcessor (double* left, double* right, ChannelState& a, ChannelState& b,
                                                int numSamples) const noexcept
{
#if K417_AIRSATURATOR_AVX2
    if (wide)
    {
        processLanesAvx2<twoChannels> (left, right, a, b, numSamples);
        return;
    }
#endif
    processLanesBaseline<twoChannels> (left, right, a, b, numSamples);
}

template <bool twoChannels>
void AirSaturator::processLanesBaseline (double* left, double* right, ChannelState& a, ChannelState& b,
                                         int numSamples) const noexcept
{
    processLanes<twoChannels, false> (left, right, a, b, numSamples);
}

#if K417_AIRSATURATOR_AVX2
// May be called only when wide is set; the instructions do not exist on a processor without AVX2.
template <bool twoChannels>
K417_TARGET_AVX2 void AirSaturator::processLanesAvx2 (double* left, double* right, ChannelState& a, ChannelState& b,
                                                      int numSamples) const noexcept
{
    processLanes<twoChannels, true> (left, right, a, b, numSamples);
}
#endif

// Does in two lanes what processChannel does for one channel. right may be null when twoChannels
// is false, as each use of it is guarded by that constant.
template <bool twoChannels, bool avx2>
K417_LANES_INLINE void AirSaturator::processLanes (double* left, double* right, ChannelState& a, ChannelState& b,
                                                   int numSamples) const noexcept
{
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d signMask = _mm_set1_pd (-0.0);
    const double gain = std::max (drive, 1e-6);
    const __m128d g = _mm_set1_pd (gain);
    // Multiplications by reciprocals: exact for the drive of 4, within an
    // ulp for the blend threshold.
    const __m128d inverseG = _mm_set1_pd (1.0 / gain);
    const double inverseThreshold = 1.0 / blendThreshold;
    const __m128d v = _mm_set1_pd (followerCoefficient);
    const __m128d attack = _mm_set1_pd (attackCoefficient), release = _mm_set1_pd (releaseCoefficient);
    const __m128d gainOfEnvelope = _mm_set1_pd (envelopeGain), scale = _mm_set1_pd (envelopeScale);
    const __m128d lowestDrive = _mm_set1_pd (1e-6), ceiling = _mm_set1_pd (driveCeiling);
    const __m128d weight = _mm_set1_pd (errorWeight);

    const __m128d hb0 = _mm_set1_pd (highPass.b0), hb1 = _mm_set1_pd (highPass.b1), hb2 = _mm_set1_pd (highPass.b2);
    const __m128d ha1 = _mm_set1_pd (highPass.a1), ha2 = _mm_set1_pd (highPass.a2);
    const __m128d sb0 = _mm_set1_pd (shelf.b0), sb1 = _mm_set1_pd (shelf.b1), sb2 = _mm_set1_pd (shelf.b2);
    const __m128d sa1 = _mm_set1_pd (shelf.a1), sa2 = _mm_set1_pd (shelf.a2);

    // Lane 0 is the left channel, lane 1 the right (unused for one channel).
    __m128d f = _mm_set_pd (b.follower, a.follower);
    // _mm_set_pd takes the high lane first, hence b before a.
    __m128d e = _mm_set_pd (b.envelope, a.envelope);
    __m128d hs1 = _mm_set_pd (b.highPass.s1, a.highPass.s1), hs2 = _mm_set_pd (b.highPass.s2, a.highPass.s2);
    __m128d ss1 = _mm_set_pd (b.shelf.s1, a.shelf.s1), ss2 = _mm_set_pd (b.shelf.s2, a.shelf.s2);

    const __m128d oneMinusV = _mm_sub_pd (one, v);
    const __m128d oneMinusAttack = _mm_sub_pd (one, attack), oneMinusRelease = _mm_sub_pd (one, release);

    // Three passes over short chunks: the envelope recurrence, then the clip
    // error and blend weight (no recurrence, so the long tanh computations of
    // neighbouring samples overlap, and with AVX2 two stereo samples share a
    // register), then the two filters and the blend. The arithmetic per
    // sample is unchanged.
    static constexpr int chunk = 64;
    // Two sets of buffers alternate between neighbouring chunks: one is filled by the envelope
    // pass while the other is read by the filter pass. The 32-byte alignment is required by the
    // AVX2 loads and stores.
    alignas (32) double driven[2][2 * chunk], clipDrive[2][2 * chunk], blend[2][2 * chunk];

    // Rounded up: 150 samples make 3 chunks of 64, 64 and 22. lengthOf gives 0 outside them, which
    // switches off the pass that has no chunk.
    const int chunks = (numSamples + chunk - 1) / chunk;
    const auto lengthOf = [chunks, numSamples] (int k) K417_LAMBDA_INLINE
    { return k >= 0 && k < chunks ? std::min (chunk, numSamples - k * chunk) : 0; };

    // One step more than there are chunks, as the filters lag by one. With 3 chunks, step 0 only
    // computes envelopes and step 3 only filters chunk 2. The filter pass writes only samples
    // whose envelope pass is finished, so working in place is sound.
    for (int step = 0; step <= chunks; ++step)
    {
        // The envelope pass of chunk `step` runs in one loop with the filter
        // pass of the chunk before it, so that their two recurrences overlap.
        const int n1 = lengthOf (step), n3 = lengthOf (step - 1);
        double* const d1 = driven[step & 1];
        double* const c1 = clipDrive[step & 1];
        double* const b1 = blend[step & 1];
        double* const d3 = driven[(step + 1) & 1];
        double* const c3 = clipDrive[(step + 1) & 1];
        double* const b3 = blend[(step + 1) & 1];
        const double* const l1 = n1 > 0 ? left + step * chunk : nullptr;
        const double* const r1 = twoChannels && n1 > 0 ? right + step * chunk : nullptr;
        double* const l3 = n3 > 0 ? left + (step - 1) * chunk : nullptr;
        double* const r3 = twoChannels && n3 > 0 ? right + (step - 1) * chunk : nullptr;

        // Has to stand between the two passes: the previous step filled these buffers, and the
        // loop below expects the error in c3 and the blend weight in b3.
        if (n3 > 0)
        {
#if K417_AIRSATURATOR_AVX2
            if constexpr (avx2)
                clipChunkWide (d3, c3, b3, n3, inverseThreshold);
            else
#endif
                clipChunk (d3, c3, b3, n3, inverseThreshold);
        }

        // Runs the full 64 with a test for each pass, because the last chunk may be shorter than
        // the one before it.
        for (int i = 0; i < chunk; ++i)
        {
            if (i < n1)
            {
                // For a single channel lane 1 is zero. Its drive then rests on the floor, so the
                // division in the clip step stays defined there too.
                const __m128d x = twoChannels ? _mm_set_pd (r1[i], l1[i]) : _mm_set_sd (l1[i]);
                const __m128d h = _mm_mul_pd (g, x);

                f = _mm_add_pd (_mm_mul_pd (oneMinusV, h), _mm_mul_pd (v, f));

                // Clearing the sign bit gives the absolute value.
                const __m128d target = _mm_andnot_pd (signMask, _mm_mul_pd (gainOfEnvelope, f));

                // Both candidates, then the one the comparison picks: the
                // envelope's recurrence waits for one multiply and one add.
                const __m128d rising = _mm_cmpgt_pd (target, e);
                const __m128d attacked = _mm_add_pd (_mm_mul_pd (oneMinusAttack, target), _mm_mul_pd (attack, e));
                const __m128d released = _mm_add_pd (_mm_mul_pd (oneMinusRelease, target), _mm_mul_pd (release, e));
                e = _mm_or_pd (_mm_and_pd (rising, attacked), _mm_andnot_pd (rising, released));

                _mm_store_pd (d1 + 2 * i, h);
                _mm_store_pd (c1 + 2 * i, _mm_max_pd (lowestDrive, _mm_min_pd (ceiling, _mm_mul_pd (scale, e))));
                _mm_store_pd (b1 + 2 * i, e);
            }

            if (i < n3)
            {
                const __m128d h = _mm_load_pd (d3 + 2 * i), err = _mm_load_pd (c3 + 2 * i);

                // The same recurrence as processBiquad. hs1 has to be updated before hs2, since it
                // needs the previous sample's hs2.
                const __m128d p = _mm_add_pd (_mm_mul_pd (hb0, err), hs1);
                hs1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (hb1, err), _mm_mul_pd (ha1, p)), hs2);
                hs2 = _mm_sub_pd (_mm_mul_pd (hb2, err), _mm_mul_pd (ha2, p));

                const __m128d d = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (weight, p), h), inverseG);

                const __m128d s = _mm_add_pd (_mm_mul_pd (sb0, d), ss1);
                ss1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (sb1, d), _mm_mul_pd (sa1, s)), ss2);
                ss2 = _mm_sub_pd (_mm_mul_pd (sb2, d), _mm_mul_pd (sa2, s));

                __m128d out = d;

                if (shelfBlendOn)
                {
                    const __m128d j = _mm_load_pd (b3 + 2 * i);
                    out = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (one, j), d), _mm_mul_pd (j, s));
                }

                _mm_storel_pd (l3 + i, out);

                if constexpr (twoChannels)
                    _mm_storeh_pd (r3 + i, out);
            }
        }
    }

    // Written back only after the last step, when the envelope and the filters, one chunk apart
    // inside the loop, have reached the same sample.
    auto store = [] (__m128d value, double& lane0, double& lane1) K417_LAMBDA_INLINE
    {
        alignas (16) double t[2];
        _mm_store_pd (t, value);
        lane0 = t[0];
        lane1 = t[1];
    };

    store (f, a.follower, b.follower);
    store (e, a.envelope, b.envelope);
    store (hs1, a.highPass.s1, b.highPass.s1);
    store (hs2, a.highPass.s2, b.highPass.s2);
    store (ss1, a.shelf.s1, b.shelf.s1);
    store (ss2, a.shelf.s2, b.shelf.s2);
}
#endif

int AirSaturator::getLatencySamples() const noexcept
{
    if (oversamplingOn && oversampler != nullptr)
        return juce::roundToInt (oversampler->getLatencyInSamples());

    return 0;
}

// Clears the signal memory but keeps the coefficients and a pending redesign. The envelope
// restarts from zero, so the shelf has to fade in again.
void AirSaturator::reset() noexcept
{
    for (auto& s : states)
        s = {};

    if (oversampler != nullptr)
        oversampler->reset();
}

void AirSaturator::rebuildOversampler()
{
    // Each stage doubles the rate, so a factor of 8 needs three. Factors other than 2 and 4 also
    // get three.
    const int stages = oversamplingFactor == 2 ? 1 : oversamplingFactor == 4 ? 2 : 3;

    oversampler = std::make_unique<HalfBandOversampler> (channelCount, stages);
    oversampler->initProcessing (std::max (1, maximumBlock));
    oversampler->reset();
}
