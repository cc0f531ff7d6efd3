#pragma once

#include <JuceHeader.h>
#include <atomic>

#include "dsp/MeterBallisticsFilter.h"

// The levels the processor measures around its engine: block averages for the
// VU face, peak levels for the dBFS face, and the references for gain match.
//
// One owner per value: the audio thread is the only writer of every smoother
// and filter. The 50 ms meter timer does not touch them; it adds the samples
// to advance to an atomic count, which the audio thread takes at the start of
// its next measuring pass. What the editor reads is published in atomic cells
// (relaxed order is enough: a lost or repeated update only shows on a meter).
class ProcessorMeters
{
public:
    static constexpr double meterFloor = -60.0;
    static constexpr double publishedFloor = -63.0;

    ProcessorMeters();

    // Set-up at construction and in every prepareToPlay (message thread, not processing).
    void setUp (const juce::dsp::ProcessSpec& spec);
    void prepareAverages (const juce::dsp::ProcessSpec& spec);

    struct References
    {
        double left, right;
    };

    // The measuring passes before the engine; returns the engine's input
    // references for the given gain-match mode ("Transient" when true).
    References measureInput (const juce::AudioBuffer<double>& buffer, int inputBusChannels, bool transient);
    // The passes after the engine; returns the engine's output references.
    References measureOutput (const juce::AudioBuffer<double>& buffer, int inputBusChannels);

    // A block without samples: the VU levels fall to the meter floor.
    void resetForEmptyBlock() noexcept;

    // Meter timer (message thread): the smoothers advance by this many samples.
    void requestAdvance (int samples) noexcept { pendingAdvance.fetch_add (juce::jmax (0, samples)); }
    int advancePerTick() const noexcept { return advancePublished.load (std::memory_order_relaxed); }

    // The consuming read of the VU level providers (message thread).
    double takeBlockAverage (bool input, int channel) noexcept;

    // Readers for any thread: each reads a published atomic cell, never a
    // smoother or a field that the audio thread or a preparation writes.
    double getPeakLevel (bool input, int channel) const noexcept
    {
        return peakPublished[index (input, channel)].load (std::memory_order_relaxed);
    }
    double getBallisticReference (bool input, int channel) const noexcept
    {
        return referencePublished[index (input, channel)].load (std::memory_order_relaxed);
    }
    double getSustainedLevel (int channel) const noexcept
    {
        return sustainedPublished[juce::jlimit (0, 1, channel)].load (std::memory_order_relaxed);
    }
    double getVuLevel (bool input, int channel) const noexcept
    {
        return vuPublished[index (input, channel)].load (std::memory_order_relaxed);
    }
    int getWindowLength() const noexcept { return windowLengthPublished.load (std::memory_order_relaxed); }
    int getVuPeriod() const noexcept { return vuPeriodPublished.load (std::memory_order_relaxed); }

    // Level of a block channel in dB (floor -100; a missing channel reads as silence).
    static double rmsDb (const juce::AudioBuffer<double>& buffer, int channel) noexcept;
    static double magnitudeDb (const juce::AudioBuffer<double>& buffer, int channel) noexcept;
    static double toDb (double amplitude) noexcept;

private:
    using Smoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;

    static int index (bool input, int channel) noexcept { return (input ? 0 : 2) + (channel > 0 ? 1 : 0); }

    void applyPendingAdvance() noexcept;
    void publishLevels() noexcept;
    static void followLevel (Smoother& s, double v) noexcept;
    static void followPeak (Smoother& s, double v, double floor) noexcept;
    void followVuLevel (Smoother& s, const juce::AudioBuffer<double>& buffer, int channel) noexcept;
    void runVuSteps (int& counter, int numSamples, bool input) noexcept;
    void measureBlockAverage (const juce::AudioBuffer<double>& buffer, int channel, int slot) noexcept;
    void measureChannelLevel (const juce::AudioBuffer<double>& buffer, int channel, int inputBusChannels,
                              int slot) noexcept;

    double sampleRate = 44100.0;
    int preparedChannels = 2;

    // Order of four-value arrays: input left, input right, output left, output right.
    Smoother vuLevel[4];
    Smoother sustained[2];
    MeterBallisticsFilter needle[4];
    int inputStepCounter = 0, outputStepCounter = 0, vuPeriod = 1;
    double reference[4] { -100.0, -100.0, -100.0, -100.0 };

    // Block-average windows (dB values), sized by prepareAverages and only
    // overwritten in place afterwards.
    juce::Array<float> window[4];
    int windowLength = 8;

    Smoother peak[4];

    std::atomic<int> pendingAdvance { 0 };

    // Published for the editor.
    std::atomic<double> blockAverage[4];
    std::atomic<double> lastRead[4];
    std::atomic<bool> newValue[4];
    std::atomic<double> peakPublished[4];
    std::atomic<double> referencePublished[4];
    std::atomic<double> vuPublished[4];
    std::atomic<double> sustainedPublished[2];
    std::atomic<int> windowLengthPublished { 8 }, vuPeriodPublished { 1 }, advancePublished { 4410 };
};
