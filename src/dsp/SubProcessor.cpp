#include "dsp/SubProcessor.h"
#include "dsp/BufferHelpers.h"
#include "processor/Identifiers.h"

#include <cmath>

namespace
{
    constexpr double minus6dB = 0.5011872336272722;
    constexpr double plus6dB = 1.9952623149688795;

    // Parameters with a slot, in the order of SubProcessor::Param. Pointers to
    // the identifiers, so the table is built at compile time and needs no lock
    // or allocation on first use.
    using SlotMember = std::atomic<float> SubProcessor::Slots::*;
    struct SlotEntry
    {
        const juce::String* id;
        SlotMember slot;
    };

#define K417_SLOT_ENTRY(shortName, suffix, name, start, end, interval, skew, defaultValue, texts, kind, slot)          \
    K417_IF_##slot ({ &qx_k417_##shortName##suffix, &SubProcessor::Slots::shortName }, )
    const SlotEntry slotTable[] = { K417_PARAMETER_TABLE (K417_SLOT_ENTRY) };
#undef K417_SLOT_ENTRY

    // The twelve parameter flags, in order. Only the first (Mix) changes the
    // audio: clear, it solos the wet signal.
    const juce::String* const flagIds[] = { &qx_k417_mix_s,     &qx_k417_out_s,   &qx_k417_rls_s,     &qx_k417_ratio_s,
                                            &qx_k417_vth_s,     &qx_k417_sc_s,    &qx_k417_vuspeed_s, &qx_k417_link_s,
                                            &qx_k417_stckdrv_s, &qx_k417_inout_s, &qx_k417_trimout_s, &qx_k417_pwin_s };

    // Copies a buffer into one of the engine's work buffers at the engine's
    // channel count: JUCE's oversamplers insist on the channel count they
    // were prepared for, so a block with fewer channels runs with silent
    // extra channels. With equal counts this is a plain copy.
    void copyAtWidth (const juce::AudioBuffer<double>& source, juce::AudioBuffer<double>& destination, int width)
    {
        if (source.getNumChannels() == width)
        {
            copyBufferResizing (source, destination);
            return;
        }

        const int n = source.getNumSamples();
        destination.setSize (width, n, false, false, true);
        if (source.hasBeenCleared())
        {
            destination.clear();
            return;
        }

        const int copied = juce::jmin (width, source.getNumChannels());
        for (int ch = 0; ch < copied; ++ch)
            destination.copyFrom (ch, 0, source, ch, 0, n);
        for (int ch = copied; ch < width; ++ch)
            destination.clear (ch, 0, n);
    }

    // Writes the first channels of a work buffer back into the block.
    void copyBack (const juce::AudioBuffer<double>& source, juce::AudioBuffer<double>& block)
    {
        const int channels = juce::jmin (source.getNumChannels(), block.getNumChannels());
        const int n = juce::jmin (source.getNumSamples(), block.getNumSamples());
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, source, ch, 0, n);
    }

    // Trim gain: 10^(v/20) in single precision, 0 at or below -100 dB.
    double trimGain (float db) noexcept { return (double) juce::Decibels::decibelsToGain (db); }
}

//==============================================================================
SubProcessor::SubProcessor (const juce::String& n) : name (n), compressor (std::make_unique<CompressorEngine>())
{
    static_assert (std::size (flagIds) == (size_t) numFlags, "twelve flags");

    trimIn.jumpTo (1.0);
    trimOut.jumpTo (1.0);
    dryDelay = std::make_unique<LatencyDelay> (48000);

    for (auto& f : flags)
        f.store (1);

    // The engine reports a new oversampling mode on the thread that applied it.
    // The latency is published before the processor hears of the change, so
    // that its report reads the new value.
    compressor->setModeChangedCallback (
        [this] (int mode)
        {
            publishLatency();
            if (modeChanged)
                modeChanged (mode);
        });

    // Every derived setting is due until the first preparation applies them.
    changedMask.store ((1u << numParams) - 1u);

    // The oversamplers exist from construction on, and so does their latency:
    // the processor reports it to the host before the first preparation, so a
    // preparation that keeps it needs no latency change.
    publishLatency();
}

SubProcessor::~SubProcessor() = default;

void SubProcessor::setModeChangedCallback (std::function<void (int)> callback) { modeChanged = std::move (callback); }

//==============================================================================
int SubProcessor::findParam (const juce::String& id) const noexcept
{
    for (int i = 0; i < numParams; ++i)
        if (*slotTable[i].id == id)
            return i;
    return -1;
}

std::atomic<float>& SubProcessor::slotFor (int param) noexcept { return slots.*(slotTable[param].slot); }

std::atomic<float>* SubProcessor::getSlot (const juce::String& id) noexcept
{
    const int param = findParam (id);
    return param >= 0 ? &slotFor (param) : nullptr;
}

void SubProcessor::setParameter (const juce::String& id, float value)
{
    const int param = findParam (id);
    if (param < 0)
        return;

    slotFor (param).exchange (value);

    if (param == (int) Param::os)
    {
        requestedOversamplingMode.store (juce::jlimit (0, 3, (int) std::round (value)));
        reconfigure.store (true);
    }

    // The derived setting follows on the audio thread at the next block.
    changedMask.fetch_or (1u << param);
}

// The stage setting derived from one slot. Runs on the audio thread at the
// start of a block, or in prepare() while no block runs.
void SubProcessor::applySetting (Param param)
{
    const float v = slotFor ((int) param).load();

    switch (param)
    {
        case Param::mix:
            mixStage.setWetMix (v / 100.0f);
            break;
        case Param::out:
            compressor->setOutputLevel (v);
            break;
        case Param::pwin:
            compressor->setProgramWindow (v);
            break;
        case Param::rls:
            compressor->setRelease (v);
            break;
        case Param::ratio:
            compressor->setRatio (v);
            break;
        case Param::vth:
            compressor->setVth (v);
            break;
        case Param::sc:
            compressor->setKeyHighPass (juce::jlimit (0.0f, 200.0f, v));
            break;
        case Param::scmode:
            compressor->setDetectorSource (v);
            break;
        case Param::scext:
            compressor->setExternalKey (v);
            break;
        case Param::link:
            compressor->setLink (v / 100.0f);
            break;
        case Param::stckdrv:
            compressor->setDriveOn (v > 0.5f);
            break;
        case Param::drvamt:
            compressor->setDriveAmount (v);
            break;
        case Param::inout:
            trimIn.setTarget (trimGain (v));
            break;
        case Param::trimout:
            trimOut.setTarget (trimGain (v));
            break;
        case Param::noise:
            compressor->setNoiseMode (v);
            break;
        case Param::alt:
            lowEnd.setHigh (v > 0.5f);
            break;
        case Param::air:
            saturator.setShelfGain (v > 0.5f ? 1.2 : 0.4);
            break;

        // Read where they are used: Bypass and Phase Flip by the block,
        // Match and GM Mode by gain match, OS through the reconfigure flag.
        case Param::bypass:
        case Param::pflip:
        case Param::os:
        case Param::match:
        case Param::gmmode:
        case Param::count:
            break;
    }
}

void SubProcessor::applyChangedSettings()
{
    std::uint32_t mask = changedMask.exchange (0);

    // The drive amount goes before the Stock&Drive switch: a switch that
    // snaps (the first block after preparation) must snap to the amount's
    // values, not to the full-drive values preparation leaves behind.
    // (The parameter table lists the amount first; this keeps the order if
    // the table is ever rearranged.)
    constexpr std::uint32_t amountBit = 1u << (int) Param::drvamt;
    if ((mask & amountBit) != 0)
    {
        applySetting (Param::drvamt);
        mask &= ~amountBit;
    }

    for (int param = 0; mask != 0; ++param, mask >>= 1)
        if ((mask & 1u) != 0)
            applySetting ((Param) param);
}

void SubProcessor::applyPendingModeChange()
{
    if (reconfigure.exchange (false))
    {
        compressor->setOversamplingMode (requestedOversamplingMode.load());
        publishLatency();
    }
}

void SubProcessor::publishLatency() noexcept
{
    latencySamples.store (compressor->getLatencySamples() + saturator.getLatencySamples());
}

//==============================================================================
void SubProcessor::prepare (const juce::dsp::ProcessSpec& s)
{
    // A host may hand over nonsense; the stages are prepared for at least one
    // channel and one sample at a positive rate.
    spec = { s.sampleRate > 0.0 ? s.sampleRate : 44100.0, juce::jmax ((juce::uint32) 1, s.maximumBlockSize),
             juce::jmax ((juce::uint32) 1, s.numChannels) };

    prepared.store (false);

    const double rate = spec.sampleRate;
    const int block = (int) spec.maximumBlockSize;
    const int channels = (int) spec.numChannels;

    // Derived settings first, so that the preparations below start every
    // smoother and the mixer at its current value instead of ramping to it.
    changedMask.store (0);
    for (int param = 0; param < numParams; ++param)
        applySetting ((Param) param);
    trimIn.jumpTo (trimIn.getTarget());
    trimOut.jumpTo (trimOut.getTarget());

    mixStage.prepare (spec);

    dryDelay = std::make_unique<LatencyDelay> ((int) rate);
    bypassDelay = std::make_unique<LatencyDelay> ((int) rate);
    keyDelay = std::make_unique<LatencyDelay> ((int) rate);
    for (auto* d : { dryDelay.get(), bypassDelay.get(), keyDelay.get() })
    {
        d->prepare (spec);
        d->setDelay (0.0, -1);
    }

    keyCopy.setSize (channels, block);

    bypassRamp.reset ((int) std::floor (0.015 * rate));
    bypassRamp.setCurrentAndTargetValue (slots.bypass.load() > 0.5f ? 1.0 : 0.0);

    compressor->prepare (rate, block, channels);

    saturator.prepare (rate, block, channels);
    saturator.setShelfGain (slots.air.load() > 0.5f ? 1.2 : 0.4);

    lowEnd.prepare (rate, block, channels);

    wetBuffer.setSize (channels, block);
    dryBuffer.setSize (channels, block);
    bypassDry.setSize (channels, block);

    gainMatch.prepare (rate);

    if (reconfigure.exchange (false))
        compressor->setOversamplingMode (requestedOversamplingMode.load());

    publishLatency();

    chunkSize = block;
    preparedChannels = channels;

    // Preparation puts some stage settings back to their defaults (the drive
    // state, for one); the first block derives every setting again, as it
    // would after the processor re-sends all values.
    changedMask.store ((1u << numParams) - 1u);
    prepared.store (true);
}

//==============================================================================
void SubProcessor::process (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>* key)
{
    // Before the first preparation no stage can run; the block passes.
    if (! prepared.load())
        return;

    applyPendingModeChange();
    applyChangedSettings();

    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), preparedChannels);
    if (n < 1 || channels < 1)
        return;

    if (key != nullptr && (key->getNumChannels() < 1 || key->getNumSamples() < n))
        key = nullptr;

    if (n <= chunkSize && channels == buffer.getNumChannels())
    {
        processChunk (buffer, key);
        return;
    }

    // A block larger than prepared runs in chunks of the prepared size, so no
    // stage buffer is overrun; the result equals that of prepared-size blocks.
    // Channels beyond the prepared count are left as they came.
    const int keyChannels = key != nullptr ? juce::jmin (key->getNumChannels(), preparedChannels) : 0;

    for (int start = 0; start < n; start += chunkSize)
    {
        const int length = juce::jmin (chunkSize, n - start);
        juce::AudioBuffer<double> chunk (buffer.getArrayOfWritePointers(), channels, start, length);

        if (key != nullptr)
        {
            // A read-only view: the engine copies the key before touching it.
            juce::AudioBuffer<double> keyChunk (const_cast<double* const*> (key->getArrayOfReadPointers()), keyChannels,
                                                start, length);
            processChunk (chunk, &keyChunk);
        }
        else
        {
            processChunk (chunk, nullptr);
        }
    }
}

// One block of at most the prepared size: the bypass crossfade around the wet chain.
void SubProcessor::processChunk (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>* key)
{
    bypassRamp.setTargetValue (slots.bypass.load() > 0.5f ? 1.0 : 0.0);

    copyBufferResizing (buffer, bypassDry);
    bypassDelay->setDelay (getLatencySamples(), -1);
    bypassDelay->processBuffer (bypassDry);

    // Fully bypassed, the wet chain and all its stages stand still.
    const bool fullyBypassed = bypassRamp.getTargetValue() == 1.0 && bypassRamp.getCurrentValue() == 1.0;
    if (! fullyBypassed)
        processWet (buffer, key);

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    if (! bypassRamp.isSmoothing())
    {
        // Constant 0 leaves the processed signal, constant 1 gives the
        // delayed dry signal: the same as the blend below, without the work.
        // At rest the ramp is at one of its two targets.
        if (bypassRamp.getCurrentValue() == 1.0)
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, bypassDry, ch, 0, n);
        return;
    }

    // Every channel sees the same ramp values: each runs a copy of the ramp
    // from the block's start, and the ramp ends where the copies end.
    const auto rampAtStart = bypassRamp;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto ramp = rampAtStart;
        double* out = buffer.getWritePointer (ch);
        const double* dry = bypassDry.getReadPointer (ch);

        for (int i = 0; i < n; ++i)
        {
            const double c = ramp.getNextValue();
            out[i] = c * dry[i] + (1.0 - c) * out[i];
        }

        bypassRamp = ramp;
    }
}

void SubProcessor::processWet (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>* key)
{
    applyGainMatchCommit();

    copyAtWidth (buffer, dryBuffer, preparedChannels);
    copyAtWidth (buffer, wetBuffer, preparedChannels);

    trimIn.process (wetBuffer);

    saturator.processBuffer (wetBuffer);

    applyGainToAllChannels (wetBuffer, minus6dB);

    // The key is delayed by the saturator's latency, so it lines up with the
    // saturated main signal, and padded like it.
    const juce::AudioBuffer<double>* engineKey = nullptr;
    if (key != nullptr && slots.scext.load() > 0.5f)
    {
        copyAtWidth (*key, keyCopy, preparedChannels);
        keyDelay->setDelay (saturator.getLatencySamples(), -1);
        keyDelay->processBuffer (keyCopy);
        applyGainToAllChannels (keyCopy, minus6dB);
        engineKey = &keyCopy;
    }

    compressor->processOversampledBlock (wetBuffer, engineKey);

    lowEnd.process (wetBuffer);

    applyGainToAllChannels (wetBuffer, plus6dB);

    trimOut.process (wetBuffer);

    measureWetLevel (wetBuffer);
    applyGainMatch (wetBuffer);

    if (slots.pflip.load() != 0.0f)
        applyGainToAllChannels (wetBuffer, -1.0);

    dryDelay->setDelay (getLatencySamples(), -1);
    dryDelay->processBuffer (dryBuffer);

    copyBufferResizing (wetBuffer, mixStage.getWetBuffer());

    // The mix runs in the engine's own buffers (at the engine's channel
    // count) and the block takes its channels from the result: the same as
    // mixing in the block, without resizing a buffer the host owns.
    if (flags[0].load() != 0)
    {
        mixStage.process (dryBuffer);
        copyBack (dryBuffer, buffer);
    }
    else
    {
        // Wet solo: the mixer blends the wet signal with itself.
        mixStage.process (mixStage.getWetBuffer());
        copyBack (mixStage.getWetBuffer(), buffer);
    }
}

//==============================================================================
// Match off: the match gain drops out and Trim Out jumps to the committed
// gain in the same block, so the level does not move.
void SubProcessor::applyGainMatchCommit() noexcept
{
    if (const auto gain = gainMatch.takeCommit())
        trimOut.jumpTo (*gain);
}

// Gain match, wet-level measurement (after Trim Out).
void SubProcessor::measureWetLevel (const juce::AudioBuffer<double>& wet) noexcept { gainMatch.measureWetLevel (wet); }

// Gain match: the difference is published always, the match gain applied
// while "Match" is on.
void SubProcessor::applyGainMatch (juce::AudioBuffer<double>& wet) noexcept
{
    gainMatch.apply (wet, slots.match.load() > 0.5f, slots.gmmode.load() > 0.5f);
}

//==============================================================================
void SubProcessor::setParameterFlag (const juce::String& id, int value)
{
    for (int i = 0; i < numFlags; ++i)
        if (*flagIds[i] == id)
            flags[i].store (value != 0 ? 1 : 0);
}

bool SubProcessor::getParameterFlag (const juce::String& id) const
{
    for (int i = 0; i < numFlags; ++i)
        if (*flagIds[i] == id)
            return flags[i].load() != 0;
    return true;
}
