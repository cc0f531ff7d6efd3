#pragma once

// Waiting on the message loop for what a step must lead to, never for a fixed
// time: a loaded or slow machine only makes the wait longer. The deadline is
// there so that a fault ends the test instead of hanging it.

#include <JuceHeader.h>
#include <atomic>
#include <memory>

namespace MessageLoopWait
{
    // Long enough for a sanitizer build on a loaded machine; a passing test
    // returns as soon as the condition holds.
    constexpr int defaultTimeoutMs = 10000;

    // Runs the message loop until done() holds or the deadline passes;
    // returns done().
    template <typename Predicate>
    bool until (Predicate&& done, int timeoutMs = defaultTimeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return done();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    // Runs the message loop until every message posted before this call (and
    // the messages those post in turn, up to the given depth) has been handled:
    // posted messages are delivered in order, so a marker posted last arrives
    // after them.
    inline bool flush (int depth = 2, int timeoutMs = defaultTimeoutMs)
    {
        for (int i = 0; i < depth; ++i)
        {
            auto arrived = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([arrived] { arrived->store (true); });
            if (! until ([&] { return arrived->load(); }, timeoutMs))
                return false;
        }
        return true;
    }
}
