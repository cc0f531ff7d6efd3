#include "dsp/SubProcessor.h"
#include "processor/Identifiers.h"

namespace
{
    // The twelve parameter flags, in order.
    const juce::String& flagId (int index)
    {
        static const juce::String* const ids[] = { &qx_k417_mix_s, &qx_k417_out_s, &qx_k417_rls_s, &qx_k417_ratio_s,
                                                   &qx_k417_vth_s, &qx_k417_sc_s, &qx_k417_vuspeed_s, &qx_k417_link_s,
                                                   &qx_k417_stckdrv_s, &qx_k417_inout_s, &qx_k417_trimout_s, &qx_k417_pwin_s };
        return *ids[index];
    }
}

SubProcessor::SubProcessor (const juce::String& n)
    : name (n), compressor (std::make_unique<CompressorEngine>())
{
    for (auto& f : flags)
        f.store (1);
}

SubProcessor::~SubProcessor() = default;

void SubProcessor::prepare (const juce::dsp::ProcessSpec& s)
{
    spec = s;
    compressor->prepare (spec.sampleRate, (int) spec.maximumBlockSize, (int) spec.numChannels);
    if (reconfigure.exchange (false))
        compressor->setOversamplingMode (requestedOversamplingMode.load());
}

void SubProcessor::process (juce::AudioBuffer<double>&, const juce::AudioBuffer<double>*)
{
    if (reconfigure.exchange (false))
        compressor->setOversamplingMode (requestedOversamplingMode.load());
}

std::atomic<float>* SubProcessor::getSlot (const juce::String& id) noexcept
{
    struct Entry { const juce::String* id; std::atomic<float> Slots::* slot; };
    static const Entry table[] = {
        { &qx_k417_bypass_b, &Slots::bypass },   { &qx_k417_pflip_b, &Slots::pflip },     { &qx_k417_os_s, &Slots::os },
        { &qx_k417_mix_s, &Slots::mix },         { &qx_k417_out_s, &Slots::out },         { &qx_k417_pwin_s, &Slots::pwin },
        { &qx_k417_rls_s, &Slots::rls },         { &qx_k417_ratio_s, &Slots::ratio },     { &qx_k417_vth_s, &Slots::vth },
        { &qx_k417_sc_s, &Slots::sc },           { &qx_k417_scmode_s, &Slots::scmode },   { &qx_k417_scext_b, &Slots::scext },
        { &qx_k417_link_s, &Slots::link },       { &qx_k417_stckdrv_s, &Slots::stckdrv }, { &qx_k417_drvamt_s, &Slots::drvamt },
        { &qx_k417_inout_s, &Slots::inout },     { &qx_k417_trimout_s, &Slots::trimout }, { &qx_k417_noise_s, &Slots::noise },
        { &qx_k417_alt_s, &Slots::alt },         { &qx_k417_air_b, &Slots::air },         { &qx_k417_match_b, &Slots::match },
        { &qx_k417_gmmode_b, &Slots::gmmode },
    };

    for (const auto& e : table)
        if (*e.id == id)
            return &(slots.*(e.slot));
    return nullptr;
}

void SubProcessor::setParameter (const juce::String& id, float value)
{
    if (auto* slot = getSlot (id))
    {
        slot->exchange (value);
        if (id == qx_k417_os_s)
        {
            requestedOversamplingMode.store (juce::jlimit (0, 3, (int) std::round (value)));
            reconfigure.store (true);
        }
    }
}

int SubProcessor::getLatencySamples() const noexcept
{
    return compressor->getLatencySamples() + saturator.getLatencySamples();
}

void SubProcessor::setParameterFlag (const juce::String& id, int value)
{
    for (int i = 0; i < numFlags; ++i)
        if (flagId (i) == id)
            flags[i].store (value != 0 ? 1 : 0);
}

bool SubProcessor::getParameterFlag (const juce::String& id) const
{
    for (int i = 0; i < numFlags; ++i)
        if (flagId (i) == id)
            return flags[i].load() != 0;
    return true;
}
