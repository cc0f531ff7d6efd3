#pragma once

#include <JuceHeader.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "dsp/CompressorEngine.h"
#include "dsp/AirSaturator.h"
#include "dsp/LowEndStage.h"
#include "dsp/GainMatch.h"
#include "dsp/GainRamp.h"
#include "dsp/LatencyDelay.h"
#include "dsp/MixStage.h"
#include "processor/Identifiers.h"

// The double-precision engine that a PluginProcessor owns.
//
// Threading rule (every stage follows it): setParameter() may run on any
// thread. It only stores the raw value into the parameter's atomic slot and
// marks the slot as changed. Every setting derived from a value (smoother
// targets, filter designs, mixer gains, countdowns) is computed on the audio
// thread, at the start of the next block, from the slots. The audio thread
// never takes a lock, allocates or does I/O.
class SubProcessor : public juce::MultiTimer
{
public:
    // One slot per parameter the engine keeps, in the order of the parameter
    // table; the initial values are the parameters' defaults.
#define K417_DECLARE_SLOT(shortName, suffix, name, start, end, interval, skew, defaultValue, texts, kind, slot)        \
    K417_IF_##slot (std::atomic<float> shortName { defaultValue };)
    struct Slots
    {
        K417_PARAMETER_TABLE (K417_DECLARE_SLOT)
    };
#undef K417_DECLARE_SLOT

    explicit SubProcessor (const juce::String& name);
    ~SubProcessor() override;

    // Message thread, while no block runs.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Audio thread: processes the main buffer in place. The key is used only
    // when "SC Ext" is on and it has channels and at least the block's samples.
    void process (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>* key);

    // Any thread.
    void setParameter (const juce::String& parameterID, float value);

    // The slot of a parameter, or null for an identifier without one.
    std::atomic<float>* getSlot (const juce::String& parameterID) noexcept;

    // Latency of the oversamplers in samples. Published by the audio thread
    // after every oversampling change and by prepare(), so any thread may ask.
    int getLatencySamples() const noexcept { return latencySamples.load(); }

    void setParameterFlag (const juce::String& parameterID, int value);
    bool getParameterFlag (const juce::String& parameterID) const;

    // Installed by the processor; called on the thread that applied a new
    // oversampling mode (usually the audio thread), after the new latency has
    // been published. It must only raise a flag.
    void setModeChangedCallback (std::function<void (int)> callback);

    // Gain match: the editor's Match-off commit (Trim Out value in dB), the
    // values it reads back, and the references in dB that the processor
    // writes on the audio thread before (input) and after (output) every block.
    void commitGainMatch (double trimOutDb) noexcept { gainMatch.commit (trimOutDb); }
    float getGainMatchDifference() const noexcept { return gainMatch.getPublishedDifference(); }
    float getGainMatchWetLevel() const noexcept { return gainMatch.getPublishedWetLevel(); }
    void setInputReferences (double left, double right) noexcept { gainMatch.setInputReferences (left, right); }
    void setOutputReferences (double left, double right) noexcept { gainMatch.setOutputReferences (left, right); }

    CompressorEngine& getCompressor() noexcept { return *compressor; }
    const juce::dsp::ProcessSpec& getSpec() const noexcept { return spec; }
    double getTrimInTarget() const noexcept { return trimIn.getTarget(); }
    double getTrimOutTarget() const noexcept { return trimOut.getTarget(); }

    void timerCallback (int) override {}

    Slots slots;

private:
    // Parameters with a slot, in the order of the parameter table; the index
    // is also the parameter's bit in the changed mask.
#define K417_DECLARE_PARAM(shortName, suffix, name, start, end, interval, skew, defaultValue, texts, kind, slot)       \
    K417_IF_##slot (shortName, )
    enum class Param
    {
        K417_PARAMETER_TABLE (K417_DECLARE_PARAM) count
    };
#undef K417_DECLARE_PARAM
    static constexpr int numParams = (int) Param::count;
    static_assert (numParams <= 32, "the changed mask holds one bit per parameter");

    int findParam (const juce::String& parameterID) const noexcept;
    std::atomic<float>& slotFor (int param) noexcept;
    void applySetting (Param param);
    void applyChangedSettings();
    void applyPendingModeChange();
    void publishLatency() noexcept;

    void processChunk (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>* key);
    void processWet (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>* key);
    void applyGainMatchCommit() noexcept;
    void measureWetLevel (const juce::AudioBuffer<double>& wet) noexcept;
    void applyGainMatch (juce::AudioBuffer<double>& wet) noexcept;

    // Members, in the order of the engine's data model.
    juce::String name;
    std::unique_ptr<CompressorEngine> compressor;
    std::atomic<int> requestedOversamplingMode { 0 };
    std::atomic<bool> reconfigure { false };
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    GainRamp trimIn, trimOut;
    AirSaturator saturator;
    LowEndStage lowEnd;
    std::unique_ptr<LatencyDelay> dryDelay, bypassDelay, keyDelay;
    juce::AudioBuffer<double> keyCopy, bypassDry, wetBuffer, dryBuffer;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> bypassRamp;
    MixStage mixStage;

    static constexpr int numFlags = 12;
    std::atomic<int> flags[numFlags];

    std::atomic<int> latencySamples { 0 };

    // Gain-match state (smoothers, held differences, references, commit,
    // published values). Reset in prepare(); the commit is taken at the start
    // of the wet chain.
    GainMatch gainMatch;

    // Frame state (not part of the signal model).
    std::atomic<std::uint32_t> changedMask { 0 };
    std::function<void (int)> modeChanged;
    std::atomic<bool> prepared { false };
    int chunkSize = 512;
    int preparedChannels = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubProcessor)
};
