#pragma once

#include <JuceHeader.h>
#include <atomic>

// Hands a read-only meter parameter its values from a thread of its own.
//
// JUCE 7.0.5's VST3 wrapper turns a parameter change made on the message
// thread into setParamNormalized and performEdit, without a gesture: an edit,
// which a host may record as automation or count as a change of the project.
// A change made on any other thread goes to the host as an output parameter
// change of the next processed block instead, the way a read-only parameter
// reports a meter; hosts pass those on to the edit controller, from which
// getParamNormalized answers. The audio thread can't make the change itself:
// the parameter's listeners are called under locks.
class MeterParameterPublisher : private juce::Thread
{
public:
    explicit MeterParameterPublisher (juce::AudioProcessorParameter& meter);
    ~MeterParameterPublisher() override;

    // Message thread: the value to send next (normalised). Values published
    // faster than the thread sends them are coalesced to the latest.
    void publish (float normalisedValue);

    // Blocks until every published value has been sent (for tests).
    void waitUntilSent();

private:
    void run() override;

    juce::AudioProcessorParameter& parameter;
    std::atomic<float> pendingValue { 0.0f };
    std::atomic<int> published { 0 }, sent { 0 };
    juce::WaitableEvent sentEvent;
};
