#pragma once

#include <JuceHeader.h>
#include <atomic>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>

// Answers a VST3 host's query for the PreSonus gain-reduction interface. The
// object lives and dies with its processor; the host's reference count has no
// say over it.
//
// JUCE 7.0.5 has no AudioProcessor::getVST3ClientExtensions(): its wrapper casts
// the processor to juce::VST3ClientExtensions, so the processor derives from it
// and forwards queryIEditController here.
class ZAVGainReductionExtension : public juce::VST3ClientExtensions, public Presonus::IGainReductionInfo
{
public:
    ZAVGainReductionExtension() = default;
    ~ZAVGainReductionExtension() override = default;

    int32_t queryIEditController (const Steinberg::TUID queriedIid, void** obj) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // The reduction as the host sees it: 0 or negative dB.
    double PLUGIN_API getGainReductionValueInDb() override;

    // Written by the processor's host timer: reduction in dB, 0..35.
    void setHostGainReduction (float dB) noexcept { hostGainReduction.store (dB); }
    float getHostGainReduction() const noexcept { return hostGainReduction.load(); }

private:
    std::atomic<float> hostGainReduction { 0.0f };
};
