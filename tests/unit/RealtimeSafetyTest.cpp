/*
 * Checks that audio processing neither allocates nor frees memory once the processor is prepared,
 * and that the counter behind this check works. The first test prepares a processor for each bus
 * layout, changes parameters from a second thread, refills its buffers and only then opens a
 * counting scope around the process calls. Work that may allocate has to stay ahead of that scope.
 * The second test makes known allocations and compares the counts, so that a zero in the first one
 * means something.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

namespace
{
    juce::AudioChannelSet channelSet (int channels)
    {
        return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }

    // Parameter moves as a host's automation thread would make them.
    void setFromAnotherThread (PluginProcessor& p, std::initializer_list<std::pair<const juce::String*, float>> values)
    {
        // The thread is joined before the function returns, so the new values are in place for the
        // next block and the references captured by the lambda stay valid.
        std::thread automation (
            [&]
            {
                for (const auto& [id, value] : values)
                {
                    auto* param = p.getValueTreeState().getParameter (*id);
                    // The callers pass plain values, while setValueNotifyingHost expects the 0 to
                    // 1 range.
                    param->setValueNotifyingHost (param->convertTo0to1 (value));
                }
            });
        automation.join();
    }

    template <typename Sample>
    void fill (juce::AudioBuffer<Sample>& b, int offset)
    {
        // Adding ch shifts the phase by one radian per channel, so the channels differ. The offset
        // lets the next fill carry on the sine where the last full block ended.
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, (Sample) (0.4 * std::sin (0.03 * (offset + i) + ch)));
    }
}

TEST (RealtimeSafety, ProcessingAllocatesNothingOncePrepared)
{
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    struct Layout
    {
        int main;
        int sidechain;
    };
    for (const auto layout : { Layout { 2, 2 }, Layout { 2, 1 }, Layout { 1, 1 }, Layout { 1, 2 } })
    {
        SCOPED_TRACE (juce::String ("main ") + juce::String (layout.main) + ", sidechain "
                      + juce::String (layout.sidechain));

        // Each layout gets a new processor, and its buses are set before prepareToPlay so that
        // memory is reserved for the right channel counts.
        PluginProcessor p;
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (channelSet (layout.main));
        buses.inputBuses.add (channelSet (layout.sidechain));
        buses.outputBuses.add (channelSet (layout.main));
        ASSERT_TRUE (p.setBusesLayout (buses));
        p.prepareToPlay (48000.0, 256);

        // Host buffers: all bus channels, and the main channels alone (a host
        // that sends no sidechain); a block shorter than the maximum too.
        const int all = layout.main + layout.sidechain;
        // With main 2 and sidechain 1, d has three channels and dMain two. The buffers are made
        // here because creating them allocates.
        juce::AudioBuffer<double> d (all, 256), dMain (layout.main, 256), dShort (all, 100);
        juce::AudioBuffer<float> f (all, 256), fMain (layout.main, 256), fShort (all, 100);
        juce::MidiBuffer midi;

        int offset = 0;
        // These are 4 x 2 x 2 = 16 settings per layout with no prepareToPlay in between, so
        // switching between them must also manage with the memory already reserved.
        for (const int os : { 0, 1, 2, 3 })
            for (const float scExt : { 0.0f, 1.0f })
                for (const float bypass : { 0.0f, 1.0f })
                {
                    SCOPED_TRACE (juce::String ("OS ") + juce::String (os) + " SC Ext " + juce::String (scExt)
                                  + " Bypass " + juce::String (bypass));
                    // The loop values are reused to move more parameters: os = 2 gives a mix of
                    // 32, an inout of -6 and a ratio of 2.
                    setFromAnotherThread (p,
                                          { { &qx_k417_os_s, (float) os },
                                            { &qx_k417_scext_b, scExt },
                                            { &qx_k417_bypass_b, bypass },
                                            { &qx_k417_mix_s, 30.0f + (float) os },
                                            { &qx_k417_inout_s, -3.0f * (float) os },
                                            { &qx_k417_vth_s, -10.0f },
                                            { &qx_k417_ratio_s, (float) os },
                                            { &qx_k417_air_b, scExt },
                                            { &qx_k417_stckdrv_s, bypass },
                                            { &qx_k417_drvamt_s, 40.0f },
                                            { &qx_k417_noise_s, scExt * 2.0f },
                                            { &qx_k417_sc_s, 80.0f },
                                            { &qx_k417_alt_s, 1.0f - scExt },
                                            { &qx_k417_pflip_b, bypass } });

                    // Processing works in place, so the buffers need a new signal for each
                    // setting.
                    for (auto* b : { &d, &dMain, &dShort })
                        fill (*b, offset);
                    for (auto* b : { &f, &fMain, &fShort })
                        fill (*b, offset);
                    offset += 256;

                    // Opened only now, because the trace strings and the automation thread above
                    // allocate on this thread.
                    AllocationCounter::Scope scope;
                    // The first round directly follows the parameter change; the other two go on
                    // with unchanged settings.
                    for (int repeat = 0; repeat < 3; ++repeat)
                    {
                        p.processBlock (d, midi);
                        p.processBlock (f, midi);
                        p.processBlock (dMain, midi);
                        p.processBlock (fMain, midi);
                        p.processBlock (dShort, midi);
                        p.processBlock (fShort, midi);
                        p.processBlockBypassed (d, midi);
                        p.processBlockBypassed (f, midi);
                    }
                    ASSERT_EQ (scope.allocations(), 0);
                    // Checked separately, since freeing memory reserved earlier would not show up
                    // in allocations().
                    ASSERT_EQ (scope.releases(), 0);
                }
    }
}

TEST (RealtimeSafety, TheCounterSeesAllocations)
{
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    // Through a volatile sink, so the compiler cannot drop the pairs.
    static void* volatile sink = nullptr;

    AllocationCounter::Scope scope;
    sink = ::operator new (24);
    ::operator delete (sink);
    // The aligned array forms are operators of their own, so the counter has to catch them
    // separately.
    sink = ::operator new[](24, std::align_val_t { 64 });
    ::operator delete[](sink, std::align_val_t { 64 });
    EXPECT_EQ (scope.allocations(), 2);
    EXPECT_EQ (scope.releases(), 2);

    if (AllocationCounter::countsMalloc())
    {
        sink = std::malloc (32);
        sink = std::realloc (sink, 64);
        std::free (sink);
        // realloc counts as an allocation but not as a release: 2 + 1 + 1 = 4 allocations, and 2 +
        // 1 = 3 releases with the free.
        EXPECT_EQ (scope.allocations(), 4);
        EXPECT_EQ (scope.releases(), 3);
    }

    // Another thread's allocations do not count here. Starting a thread costs
    // this thread an allocation or two of its own: measure that first.
    std::thread ([] {}).join();
    // The thread started just above is not measured, which keeps one-time costs of a first start
    // out of the figure.
    const long beforeEmpty = scope.allocations();
    std::thread ([] {}).join();
    const long startUp = scope.allocations() - beforeEmpty;

    const long before = scope.allocations();
    long elsewhere = 0;
    std::thread other (
        [&]
        {
            // This scope belongs to the other thread and sees the vector's allocation. The result
            // is read only after the join.
            AllocationCounter::Scope inner;
            std::vector<int> v (100);
            elsewhere = inner.allocations();
        });
    other.join();
    EXPECT_GE (elsewhere, 1);
    // If the vector were counted here too, the difference would exceed the cost of starting a
    // thread.
    EXPECT_EQ (scope.allocations() - before, startUp);
}
