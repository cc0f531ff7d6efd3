#pragma once

#include <JuceHeader.h>
#include <atomic>
#include <memory>

#include "dsp/CompressorEngine.h"
#include "dsp/AirSaturator.h"
#include "dsp/LowEndStage.h"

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
    // One slot per parameter, in the order of the parameter table. The initial
    // values are the parameters' defaults; the layout reads them from here.
    struct Slots
    {
        std::atomic<float> bypass { 0.0f };
        std::atomic<float> pflip { 0.0f };
        std::atomic<float> os { 0.0f };
        std::atomic<float> mix { 0.0f };
        std::atomic<float> out { 0.0f };
        std::atomic<float> pwin { 0.0f };
        std::atomic<float> rls { 40.0f };
        std::atomic<float> ratio { 5.0f };
        std::atomic<float> vth { 10.0f };
        std::atomic<float> sc { 0.0f };
        std::atomic<float> scmode { 1.0f };
        std::atomic<float> scext { 0.0f };
        std::atomic<float> link { 100.0f };
        std::atomic<float> stckdrv { 0.0f };
        std::atomic<float> drvamt { 0.0f };
        std::atomic<float> inout { 0.0f };
        std::atomic<float> trimout { 0.0f };
        std::atomic<float> noise { 0.0f };
        std::atomic<float> alt { 0.0f };
        std::atomic<float> air { 0.0f };
        std::atomic<float> match { 0.0f };
        std::atomic<float> gmmode { 1.0f };
    };

    explicit SubProcessor (const juce::String& name);
    ~SubProcessor() override;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>* key);

    void setParameter (const juce::String& parameterID, float value);

    // The slot of a parameter, or null for an identifier without one.
    std::atomic<float>* getSlot (const juce::String& parameterID) noexcept;

    int getLatencySamples() const noexcept;

    void setParameterFlag (const juce::String& parameterID, int value);
    bool getParameterFlag (const juce::String& parameterID) const;

    CompressorEngine& getCompressor() noexcept { return *compressor; }

    void timerCallback (int) override {}

    Slots slots;

private:
    juce::String name;
    std::unique_ptr<CompressorEngine> compressor;
    std::atomic<int> requestedOversamplingMode { 0 };
    std::atomic<bool> reconfigure { false };
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    AirSaturator saturator;
    LowEndStage lowEnd;

    static constexpr int numFlags = 12;
    std::atomic<int> flags[numFlags];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubProcessor)
};
