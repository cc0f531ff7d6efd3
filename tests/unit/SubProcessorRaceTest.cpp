// Races between the threads that touch the engine. Run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

namespace
{
    // Both automation threads walk this table. An id listed here needs a parameter in the
    // processor's value tree too, because the second test uses the result of getParameter without
    // a null check.
    const juce::String* const everyId[] = {
        &qx_k417_bypass_b, &qx_k417_pflip_b,   &qx_k417_os_s,    &qx_k417_mix_s,     &qx_k417_out_s,
        &qx_k417_pwin_s,   &qx_k417_rls_s,     &qx_k417_ratio_s, &qx_k417_vth_s,     &qx_k417_sc_s,
        &qx_k417_scmode_s, &qx_k417_scext_b,   &qx_k417_link_s,  &qx_k417_stckdrv_s, &qx_k417_drvamt_s,
        &qx_k417_inout_s,  &qx_k417_trimout_s, &qx_k417_noise_s, &qx_k417_alt_s,     &qx_k417_air_b,
        &qx_k417_match_b,  &qx_k417_gmmode_b,
    };

    // A value in range for every parameter, varying with the step.
    float valueFor (const juce::String& id, int step)
    {
        // 37 and 101 share no factor, so u visits all 101 hundredths from 0 to 1 before it
        // repeats, in jumps: steps 0, 1, 2, 3 give 0, 0.37, 0.74, 0.10.
        const float u = (float) ((step * 37) % 101) / 100.0f;
        if (id == qx_k417_os_s)
            return (float) (step % 4);
        // Bypass holds its value for seven steps (0 to 6 off, 7 to 13 on) instead of following u.
        if (id == qx_k417_bypass_b)
            return (step / 7) % 2 == 0 ? 0.0f : 1.0f;
        if (id == qx_k417_mix_s || id == qx_k417_link_s || id == qx_k417_drvamt_s)
            return 100.0f * u;
        // With u from 0 to 1 this spans -25 to 10; step 1 gives -25 + 35 * 0.37 = -12.05.
        if (id == qx_k417_vth_s)
            return -25.0f + 35.0f * u;
        if (id == qx_k417_rls_s)
            return 40.0f + 360.0f * u;
        if (id == qx_k417_out_s)
            return -12.0f + 20.0f * u;
        if (id == qx_k417_sc_s)
            return 200.0f * u;
        if (id == qx_k417_inout_s || id == qx_k417_trimout_s)
            return -24.0f + 36.0f * u;
        if (id == qx_k417_ratio_s || id == qx_k417_pwin_s)
            return (float) (step % 6);
        if (id == qx_k417_noise_s)
            return (float) (step % 3);
        // Ids without a branch above are treated as switches: step 1 (0.37) gives 0, step 2 (0.74)
        // gives 1.
        return u > 0.5f ? 1.0f : 0.0f;
    }
}

TEST (SubProcessorRace, ParametersChangeWhileAnotherThreadProcesses)
{
    SubProcessor engine ("main");
    // Preparation is finished before a second thread exists, so it is not part of the race.
    engine.prepare ({ 44100.0, 64, 2 });

    std::atomic<bool> done { false };
    std::thread automation (
        [&]
        {
            for (int step = 0; ! done.load(); ++step)
            {
                for (const auto* id : everyId)
                    engine.setParameter (*id, valueFor (*id, step));
                engine.setParameterFlag (qx_k417_mix_s, step % 3 == 0 ? 0 : 1);
                // step % 7 runs from 0 to 6, so the committed values stay within -3 and 3; step 10
                // commits -3 + 3 = 0.
                if (step % 5 == 0)
                    engine.commitGainMatch (-3.0 + step % 7);
                std::this_thread::yield();
            }
        });

    std::thread reader (
        [&]
        {
            long sum = 0;
            while (! done.load())
            {
                // Adding the results to a sum that is checked at the end keeps the reads from
                // being dropped as unused.
                sum += engine.getLatencySamples() + (engine.getParameterFlag (qx_k417_mix_s) ? 1 : 0);
                sum += (long) engine.getGainMatchDifference();
                std::this_thread::yield();
            }
            EXPECT_GE (sum, 0);
        });

    juce::AudioBuffer<double> buffer (2, 64), key (2, 64);
    // The phase comes from block * 64 + i, so the sines run on across block borders without a
    // jump.
    for (int block = 0; block < 300; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                buffer.setSample (ch, i, 0.5 * std::sin (0.05 * (block * 64 + i) + ch));
                key.setSample (ch, i, 0.5 * std::sin (0.011 * (block * 64 + i)));
            }
        // Even blocks bring a key and odd ones none, while the automation thread switches
        // qx_k417_scext_b at its own pace, so the combinations of the two come up in varying
        // order.
        engine.process (buffer, block % 2 == 0 ? &key : nullptr);
        // Exact output depends on how the threads interleave, so the check asks just for finite
        // samples.
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    }

    // Both loops run until they see this flag, so it has to be set before the joins or they would
    // wait forever.
    done.store (true);
    automation.join();
    reader.join();
}

// Here the audio thread has the fixed amount of work and ends the other two loops through the
// flag, while the test's own thread plays the message thread.
TEST (SubProcessorRace, ProcessorBlocksWhileHostAutomatesAndTheLatencyTimerRuns)
{
    PluginProcessor p;
    p.prepareToPlay (48000.0, 128);

    std::atomic<bool> done { false };
    std::thread automation (
        [&]
        {
            for (int step = 0; ! done.load(); ++step)
            {
                for (const auto* id : everyId)
                {
                    auto* param = p.getValueTreeState().getParameter (*id);
                    // setValueNotifyingHost takes a normalised value, hence the conversion from
                    // the parameter's own range.
                    param->setValueNotifyingHost (param->convertTo0to1 (valueFor (*id, step)));
                }
                std::this_thread::yield();
            }
        });

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<double> d (4, 128);
            juce::AudioBuffer<float> f (4, 128);
            juce::MidiBuffer midi;
            for (int block = 0; block < 200; ++block)
            {
                // Both buffers are refilled for each block because processing overwrites them in
                // place.
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < 128; ++i)
                    {
                        const double v = 0.3 * std::sin (0.02 * (block * 128 + i) + ch);
                        d.setSample (ch, i, v);
                        f.setSample (ch, i, (float) v);
                    }
                // Alternating the two overloads sends double and float blocks through one and the
                // same processor.
                if (block % 2 == 0)
                    p.processBlock (d, midi);
                else
                    p.processBlock (f, midi);
                // Multiples of 17 are even and odd in turn, so the bypassed call follows a double
                // block at 0 and 34 and a float block at 17 and 51.
                if (block % 17 == 0)
                    p.processBlockBypassed (d, midi);
            }
            done.store (true);
        });

    // The message thread: the latency report.
    while (! done.load())
    {
        p.timerCallback (PluginProcessor::latencyTimer);
        std::this_thread::yield();
    }

    audio.join();
    automation.join();
    // The last tick in the loop may have come before the engine's last latency change. This one
    // runs with both threads ended, so the reported latency and the engine's can be compared.
    p.timerCallback (PluginProcessor::latencyTimer);
    EXPECT_EQ (p.getLatencySamples(), p.getEngine().getLatencySamples());
}
