/*
 * Turns the audio on both sides of the engine into smoothed dB levels for the meters and for gain
 * matching. The input pass must come first in each block, because it alone applies the movement
 * queued by the timer, to input and output smoothers alike. Block levels feed the VU smoothers,
 * which drive the needle filters at a fixed sample period to give the references. Both set-up
 * methods must run before measuring: one sets the VU timing, the other the averaging windows and
 * peak decay. Results are published in atomic cells, so readers stay clear of the smoothers.
 */
#include "processor/ProcessorMeters.h"

#include <cmath>

ProcessorMeters::ProcessorMeters()
{
    for (int i = 0; i < 4; ++i)
    {
        blockAverage[i].store (publishedFloor);
        // takeBlockAverage returns this value until a first block has been measured.
        lastRead[i].store (-90.0);
        newValue[i].store (false);
        peak[i].setCurrentAndTargetValue (publishedFloor);
        peakPublished[i].store (publishedFloor);
        referencePublished[i].store (-100.0);
        vuPublished[i].store (meterFloor);
    }
    for (auto& s : sustainedPublished)
        s.store (-100.0);
}

void ProcessorMeters::publishLevels() noexcept
{
    for (int i = 0; i < 4; ++i)
        vuPublished[i].store (vuLevel[i].getCurrentValue(), std::memory_order_relaxed);
    for (int i = 0; i < 2; ++i)
        sustainedPublished[i].store (sustained[i].getCurrentValue(), std::memory_order_relaxed);
}

double ProcessorMeters::toDb (double amplitude) noexcept
{
    // Zero, negative and NaN amplitudes fail the comparison and give -100, so log10 sees only
    // positive input. An amplitude of 0.5 gives about -6.02 dB; 0.000001 would be -120 and is
    // raised to -100.
    return amplitude > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (amplitude)) : -100.0;
}

double ProcessorMeters::rmsDb (const juce::AudioBuffer<double>& buffer, int channel) noexcept
{
    const int n = buffer.getNumSamples();
    // Rejecting n below 1 here also protects the division by n further down.
    if (channel < 0 || channel >= buffer.getNumChannels() || n < 1 || buffer.hasBeenCleared())
        return -100.0;

    const auto* d = buffer.getReadPointer (channel);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += d[i] * d[i];
    return toDb (std::sqrt (sum / n));
}

double ProcessorMeters::magnitudeDb (const juce::AudioBuffer<double>& buffer, int channel) noexcept
{
    if (channel < 0 || channel >= buffer.getNumChannels() || buffer.getNumSamples() < 1)
        return -100.0;
    return toDb (buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
}

void ProcessorMeters::setUp (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedChannels = (int) spec.numChannels;

    for (auto& s : vuLevel)
    {
        s.reset ((int) std::floor (sampleRate * (double) 0.4f));
        s.setCurrentAndTargetValue (meterFloor);
    }
    for (auto& s : sustained)
    {
        s.reset ((int) std::floor (3.5 * sampleRate));
        s.setCurrentAndTargetValue (-100.0);
    }

    // The needles run at a fixed rate and are stepped once per VU period.
    for (auto& f : needle)
    {
        f.prepare ({ 44100.0, 512, 1 });
        f.setAttackTime (0.9);
        f.setReleaseTime (1.1);
    }

    inputStepCounter = outputStepCounter = 0;
    // At 44100 Hz this is 1323 samples. The minimum of 1 matters because runVuSteps subtracts the
    // period in a loop that would not end with 0.
    vuPeriod = juce::jmax (1, (int) std::lround (sampleRate * 0.03));
    for (int i = 0; i < 4; ++i)
    {
        reference[i] = -100.0;
        referencePublished[i].store (-100.0, std::memory_order_relaxed);
    }
    // Advances still queued may have been counted at the previous sample rate, so they are
    // dropped.
    pendingAdvance.store (0);

    vuPeriodPublished.store (vuPeriod, std::memory_order_relaxed);
    advancePublished.store ((int) (sampleRate * (double) 0.1f), std::memory_order_relaxed);
    publishLevels();
}

void ProcessorMeters::prepareAverages (const juce::dsp::ProcessSpec& spec)
{
    // A maximum block of 0 keeps the initial length instead of dividing by it.
    const int block = (int) spec.maximumBlockSize;
    if (block > 0)
    {
        // A block of 64 gives 3 entries and one of 512 gives 2. Blocks well above 32768 truncate
        // to 0 and take 16 instead.
        const int n = (int) (2.0 * std::pow (1024.0 / (double) block, 0.2));
        windowLength = n < 1 ? 16 : n;
    }

    windowLengthPublished.store (windowLength, std::memory_order_relaxed);

    for (auto& w : window)
    {
        w.clearQuick();
        // The window gets its full length here, so the audio thread can shift values in place
        // without allocating.
        w.insertMultiple (0, (float) publishedFloor, windowLength);
    }

    for (int i = 0; i < 4; ++i)
    {
        peak[i].reset ((int) std::floor (spec.sampleRate * 2.0));
        peak[i].setCurrentAndTargetValue (publishedFloor);
        peakPublished[i].store (publishedFloor, std::memory_order_relaxed);
    }
}

void ProcessorMeters::applyPendingAdvance() noexcept
{
    // The exchange takes all queued samples at once, and a request arriving later waits for the
    // next input pass.
    const int n = pendingAdvance.exchange (0);
    if (n <= 0)
        return;
    for (auto& s : vuLevel)
        s.skip (n);
    for (auto& s : peak)
        s.skip (n);
}

// Rises are immediate, while falls ramp over the smoother's length. Only applyPendingAdvance moves
// the ramp, so a level holds until the timer asks for an advance.
void ProcessorMeters::followLevel (Smoother& s, double v) noexcept
{
    if (v < s.getCurrentValue())
        s.setTargetValue (v);
    else
        s.setCurrentAndTargetValue (v);
}

// The target is the fixed floor, so repeated calls do not restart the fall. At 44100 Hz a peak of
// -3 dB falls towards -63 over 88200 samples, so an advance of 4410 lowers it by 3 dB.
void ProcessorMeters::followPeak (Smoother& s, double v, double floor) noexcept
{
    if (v > s.getCurrentValue())
        s.setCurrentAndTargetValue (v);
    else
        s.setTargetValue (floor);
}

void ProcessorMeters::followVuLevel (Smoother& s, const juce::AudioBuffer<double>& buffer, int channel) noexcept
{
    followLevel (s, rmsDb (buffer, channel));
}

void ProcessorMeters::runVuSteps (int& counter, int numSamples, bool input) noexcept
{
    counter += numSamples;
    // The remainder carries over between blocks. With a period of 1323, blocks of 512 count 512,
    // 1024, 1536: one step runs and 213 stay.
    while (counter >= vuPeriod)
    {
        counter -= vuPeriod;
        for (int ch = 0; ch < 2; ++ch)
        {
            const int i = index (input, ch);
            // The 3 dB added here is taken off again after the filter, so the limits correspond to
            // levels of -63 and +9 dB.
            const double u = juce::jlimit (-60.0, 12.0, vuLevel[i].getCurrentValue() + 3.0);
            const double y = needle[i].processSample (std::pow (10.0, u / 20.0));
            reference[i] = toDb (y) - 3.0;
            referencePublished[i].store (reference[i], std::memory_order_relaxed);
        }
    }
}

void ProcessorMeters::measureBlockAverage (const juce::AudioBuffer<double>& buffer, int channel, int slot) noexcept
{
    auto& w = window[slot];
    const double level = rmsDb (buffer, preparedChannels <= 1 ? 0 : channel);

    double m = publishedFloor;
    if (! w.isEmpty())
    {
        const int n = w.size();
        auto* data = w.getRawDataPointer();
        std::move (data + 1, data + n, data);
        data[n - 1] = (float) level;

        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += data[i];
        // This is a mean of dB values, not of power: -10 and -30 give -20.
        m = sum / n;
    }

    // Keep the largest average since the editor's last read.
    auto current = blockAverage[slot].load (std::memory_order_relaxed);
    // A failed exchange reloads current, so the comparison is repeated if the reader has just
    // reset the cell to the floor.
    while (m > current && ! blockAverage[slot].compare_exchange_weak (current, m, std::memory_order_relaxed))
    {
    }
    newValue[slot].store (true, std::memory_order_release);
}

void ProcessorMeters::measureChannelLevel (const juce::AudioBuffer<double>& buffer, int channel, int inputBusChannels,
                                           int slot) noexcept
{
    const bool present = channel == 0 ? inputBusChannels >= 1 : inputBusChannels > 1;
    const double v = present ? magnitudeDb (buffer, channel) : publishedFloor;
    followPeak (peak[slot], v, publishedFloor);
    peakPublished[slot].store (peak[slot].getCurrentValue(), std::memory_order_relaxed);
}

ProcessorMeters::References ProcessorMeters::measureInput (const juce::AudioBuffer<double>& b, int inputBusChannels,
                                                           bool transient)
{
    applyPendingAdvance();
    const int n = b.getNumSamples();

    // Left: VU level, sustained window, then the VU steps of both channels (the
    // right one still holds the previous block's level here).
    followVuLevel (vuLevel[0], b, 0);
    // The target must be set before the skip, so that this block's level counts. A changed target
    // restarts the 3.5 second ramp, so at 44100 Hz a block of 512 covers only about 0.33% of the
    // remaining distance.
    sustained[0].setTargetValue (rmsDb (b, 0));
    sustained[0].skip (n);
    runVuSteps (inputStepCounter, n, true);

    if (inputBusChannels == 2)
    {
        followVuLevel (vuLevel[1], b, 1);
        sustained[1].setTargetValue (rmsDb (b, 1));
        sustained[1].skip (n);
    }

    measureBlockAverage (b, 0, index (true, 0));
    measureBlockAverage (b, 1, index (true, 1));
    measureChannelLevel (b, 0, inputBusChannels, index (true, 0));
    measureChannelLevel (b, 1, inputBusChannels, index (true, 1));

    publishLevels();

    // Transient mode uses the needle references, the other mode the slow sustained levels.
    if (transient)
        return { reference[0], reference[1] };
    return { sustained[0].getCurrentValue(), sustained[1].getCurrentValue() };
}

ProcessorMeters::References ProcessorMeters::measureOutput (const juce::AudioBuffer<double>& b, int inputBusChannels)
{
    const int n = b.getNumSamples();

    followVuLevel (vuLevel[2], b, 0);
    runVuSteps (outputStepCounter, n, false);
    if (inputBusChannels == 2)
        followVuLevel (vuLevel[3], b, 1);

    // The right reference still reflects the previous block's level, because the steps ran before
    // the right channel was followed.
    const References out { reference[2], reference[3] };

    measureBlockAverage (b, 0, index (false, 0));
    measureBlockAverage (b, 1, index (false, 1));
    measureChannelLevel (b, 0, inputBusChannels, index (false, 0));
    measureChannelLevel (b, 1, inputBusChannels, index (false, 1));
    publishLevels();
    return out;
}

// Peaks, sustained levels, references and step counters keep their values.
void ProcessorMeters::resetForEmptyBlock() noexcept
{
    for (auto& s : vuLevel)
        s.setCurrentAndTargetValue (meterFloor);
    publishLevels();
}

double ProcessorMeters::takeBlockAverage (bool input, int channel) noexcept
{
    const int i = index (input, channel);
    // Averages of -20, -12 and -15 since the last read return -12. Further reads repeat -12 until
    // another block is measured.
    if (newValue[i].exchange (false, std::memory_order_acquire))
    {
        const double v = blockAverage[i].exchange (publishedFloor, std::memory_order_relaxed);
        lastRead[i].store (v, std::memory_order_relaxed);
        return v;
    }
    return lastRead[i].load (std::memory_order_relaxed);
}
