/*
 * Passes meter values from the publishing thread to a worker through one value slot and two
 * counters; the worker sleeps while the counters agree.
 */
#include "processor/MeterParameterPublisher.h"

MeterParameterPublisher::MeterParameterPublisher (juce::AudioProcessorParameter& meter)
    : juce::Thread ("K417 meter"), parameter (meter)
{
}

MeterParameterPublisher::~MeterParameterPublisher() { stopThread (2000); }

void MeterParameterPublisher::publish (float normalisedValue)
{
    // Stored before the count, so a worker that sees the new count can't send the older value.
    pendingValue.store (normalisedValue);
    published.fetch_add (1);

    if (! isThreadRunning())
        startThread();
    notify();
}

void MeterParameterPublisher::waitUntilSent()
{
    while (isThreadRunning() && sent.load() != published.load())
        sentEvent.wait (10);
}

void MeterParameterPublisher::run()
{
    while (! threadShouldExit())
    {
        // Read before the value: a publish during the send leaves the counters unequal and forces
        // another pass.
        const int target = published.load();
        if (sent.load() == target)
        {
            wait (-1);
            continue;
        }

        parameter.setValueNotifyingHost (pendingValue.load());
        sent.store (target);
        sentEvent.signal();
    }
}
