#pragma once

#include <JuceHeader.h>
#include <atomic>
#include <optional>

// Gain match: compares an input level with the level of the wet signal,
// publishes the difference for the editor's read-outs and, while "Match" is on,
// multiplies the wet signal by it, ramped over 0.5 s.
//
// Everything but the commit and the published values belongs to the audio
// thread. The editor's commit stores the gain and then raises the flag; the
// audio thread takes both at the start of its next block.
class GainMatch
{
public:
    static constexpr float wetLevelRampSeconds = 3.5f;

    GainMatch();

    // Message thread, while not processing.
    void prepare (double sampleRate);

    // References written by the processor around each engine block (audio thread):
    // input before the engine, output (the previous block's) after it.
    void setInputReferences (double left, double right) noexcept
    {
        inputRef[0] = left;
        inputRef[1] = right;
    }
    void setOutputReferences (double left, double right) noexcept
    {
        outputRef[0] = left;
        outputRef[1] = right;
    }

    // The wet level of a block, after Trim Out: each channel's RMS in dB glides there over 3.5 s.
    void measureWetLevel (const juce::AudioBuffer<double>& wet) noexcept;

    // Publishes the difference and applies the match gains ("Transient": compare
    // with the output reference; otherwise with the wet-level glide).
    void apply (juce::AudioBuffer<double>& wet, bool matchOn, bool transient) noexcept;

    // Editor: move the difference into "Trim Out" (its new value in dB).
    void commit (double trimOutDb) noexcept;

    // Audio thread, start of a block: when a commit is pending, the match gains
    // jump to 1 and the committed Trim Out gain is returned.
    std::optional<double> takeCommit() noexcept;

    float getPublishedDifference() const noexcept { return publishedDifference.load (std::memory_order_relaxed); }
    float getPublishedWetLevel() const noexcept { return publishedWetLevel.load (std::memory_order_relaxed); }
    double getMatchGain (int channel) const noexcept { return matchGain[channel > 0 ? 1 : 0].getCurrentValue(); }

private:
    using Smoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;

    Smoother wetLevel[2];
    Smoother matchGain[2];
    double held[2] { 0.0, 0.0 };
    double inputRef[2] { -100.0, -100.0 };
    double outputRef[2] { -100.0, -100.0 };
    std::atomic<bool> commitFlag { false };
    std::atomic<double> commitGain { 1.0 };
    std::atomic<float> publishedDifference { 0.0f };
    std::atomic<float> publishedWetLevel { -100.0f };
};
