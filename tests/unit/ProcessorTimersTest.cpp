// The processor's timers (unsaved-changes marker, host gain reduction) and the
// gain-reduction extension that a VST3 host may ask for.

#include <gtest/gtest.h>

#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "processor/Identifiers.h"
#include "processor/ZAVGainReductionExtension.h"

#include <atomic>

namespace
{
    // Stands in for the engine's published peaks: the audio thread keeps the
    // deepest reduction, each take hands it over and starts afresh.
    struct FakePeaks
    {
        std::atomic<float> left { 0.0f }, right { 0.0f };

        void dip (float leftDb, float rightDb)
        {
            // The smaller value wins, so -10 followed by -4 leaves -10. A positive gain cannot get
            // in this way, because the stored value starts at 0 and jmin keeps that.
            left = juce::jmin (left.load(), leftDb);
            right = juce::jmin (right.load(), rightDb);
        }

        HostGainReductionFeed::PeakSource source()
        {
            // exchange reads and resets in one step, so a second take without a new dip finds 0.
            // The lambda holds a pointer to this object, which must therefore exist for as long as
            // the feed may call it.
            return [this] { return HostGainReductionFeed::Peaks { left.exchange (0.0f), right.exchange (0.0f) }; };
        }
    };

    // What the host is told about the meter parameter.
    struct SentValues : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override
        {
            // JUCE calls listeners on the thread that changes the parameter, so asking for the
            // current thread here shows which route the value took.
            values.push_back (v);
            fromMessageThread.push_back (juce::MessageManager::existsAndIsCurrentThread());
        }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
        std::vector<bool> fromMessageThread;
    };

    class HostGainReductionTimer : public ::testing::TestWithParam<juce::AudioProcessor::WrapperType>
    {
    protected:
        void SetUp() override
        {
            p = makeProcessor (GetParam());
            p->getHostGainReductionFeed().setPeakSource (peaks.source());
            meter = p->getValueTreeState().getParameter (qx_k417_gainreduction_val);
            ASSERT_NE (meter, nullptr);
            meter->addListener (&sent);
        }

        // sent is declared after p and so is destroyed first; the parameter has to let go of it
        // before that.
        void TearDown() override { meter->removeListener (&sent); }

        float tick()
        {
            // A notification still under way has to land before the lists are cleared, or it would
            // be counted with this tick.
            p->waitForHostMeter();
            sent.values.clear();
            sent.fromMessageThread.clear();
            p->timerCallback (PluginProcessor::hostGainReductionTimer);
            // The VST3 value is sent from another thread and must have arrived before the lists
            // are read.
            p->waitForHostMeter();
            // One tick gives exactly one notification, even if the value stays the same, as with
            // two zero ticks in a row. If none came, the result is -1, which lies outside the 0 to
            // 1 range of a parameter.
            EXPECT_EQ (sent.values.size(), 1u);
            return sent.values.empty() ? -1.0f : sent.values.back();
        }

        bool isVST3() const { return GetParam() == juce::AudioProcessor::wrapperType_VST3; }

        std::unique_ptr<PluginProcessor> p;
        FakePeaks peaks;
        SentValues sent;
        juce::RangedAudioParameter* meter = nullptr;
    };
}

TEST_P (HostGainReductionTimer, ReportsTheDeepestReductionOfEachTick)
{
    struct Case
    {
        float left, right, extension, vst3, aax;
    };
    // The extension column is the deeper channel in dB, limited to -35. The vst3 column is 1 -
    // 10^(-dB/20): 6 dB gives 1 - 0.5011872 = 0.4988128, and the -40 row gives 0.9822172, worked
    // out from 35 and not from 40. The aax column follows another curve, which reaches 1 at 35 dB.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { -6.0f, -1.0f, -6.0f, 0.4988128f, 0.4684419f },
        { -2.0f, -10.0f, -10.0f, 0.6837722f, 0.5835133f },
        { -40.0f, -3.0f, -35.0f, 0.9822172f, 1.0f },
        { 3.0f, 1.0f, 0.0f, 0.0f, 0.0f }, // a gain above unity is no reduction
    };

    // The rows do not affect one another, because the tick at the end of each has emptied the
    // peaks.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.left) + " / " + juce::String (c.right));
        peaks.dip (c.left, c.right);
        // dip() would keep 0 for a positive gain, so the left peak is stored directly. The right
        // one stays at 0.
        if (c.left > 0.0f)
            peaks.left = c.left;

        const float v = tick();
        EXPECT_NEAR (v, isVST3() ? c.vst3 : c.aax, 1e-6f);
        EXPECT_DOUBLE_EQ (p->getGainReductionExtension().getGainReductionValueInDb(), (double) c.extension);
    }
}

TEST_P (HostGainReductionTimer, ADipIsReportedOnce)
{
    // The two dips leave -10 and -2. The deeper one reads about 0.68 for VST3 and 0.58 for AAX,
    // hence the common bound of 0.5.
    peaks.dip (-10.0f, 0.0f);
    peaks.dip (-4.0f, -2.0f);
    EXPECT_GT (tick(), 0.5f);
    EXPECT_DOUBLE_EQ (p->getGainReductionExtension().getGainReductionValueInDb(), -10.0);

    EXPECT_EQ (tick(), 0.0f);
    EXPECT_DOUBLE_EQ (p->getGainReductionExtension().getGainReductionValueInDb(), 0.0);
}

TEST_P (HostGainReductionTimer, BypassReportsNothing)
{
    setPlain (*p, qx_k417_bypass_b, 1.0f);
    // Without the bypass this dip would read 0.9 on the VST3 scale, 1 - 10^(-20/20).
    peaks.dip (-20.0f, -20.0f);
    EXPECT_EQ (tick(), 0.0f);
    EXPECT_DOUBLE_EQ (p->getGainReductionExtension().getGainReductionValueInDb(), 0.0);
    EXPECT_EQ (peaks.left.load(), 0.0f) << "the peaks are taken all the same";

    setPlain (*p, qx_k417_bypass_b, 0.0f);
    EXPECT_EQ (tick(), 0.0f) << "nothing left over from the bypassed time";
}

// JUCE 7.0.5's VST3 wrapper makes a change of the message thread an edit
// (performEdit) and a change of any other thread an output parameter change,
// which is how a read-only meter reports to the host. The AAX meter is
// handed its value on the message thread, as before.
TEST_P (HostGainReductionTimer, TheVST3MeterIsNeverChangedOnTheMessageThread)
{
    // tick() calls the timer callback on the test's own thread. Were that not the message thread,
    // a false flag would say nothing about the VST3 route.
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    // The zero in the middle checks that a return to no reduction takes the same route as a dip.
    for (float dip : { -6.0f, 0.0f, -12.0f })
    {
        peaks.dip (dip, 0.0f);
        tick();
        ASSERT_EQ (sent.fromMessageThread.size(), 1u);
        EXPECT_EQ (sent.fromMessageThread.front(), ! isVST3());
    }
    // The conversions take the reduction as positive dB. After the last dip of -12 the VST3 meter
    // holds about 1 - 0.2512 = 0.7488, with a tolerance wide enough for the rounding to the
    // interval.
    EXPECT_NEAR (meter->getValue(),
                 isVST3() ? HostGainReductionFeed::toVST3Value (12.0f) : HostGainReductionFeed::toMeterValue (12.0f),
                 0.0005f)
        << "the parameter holds the value, snapped to its interval";
}

// A further wrapper type needs its own name in the lambda, since gtest requires unique names, and
// its own expected values, since isVST3() sends whatever is not VST3 to the AAX column.
INSTANTIATE_TEST_SUITE_P (Wrappers, HostGainReductionTimer,
                          ::testing::Values (juce::AudioProcessor::wrapperType_VST3,
                                             juce::AudioProcessor::wrapperType_AAX),
                          [] (const auto& testInfo)
                          { return testInfo.param == juce::AudioProcessor::wrapperType_VST3 ? "VST3" : "AAX"; });

TEST (HostGainReductionFeed, ValuesForTheHost)
{
    EXPECT_FLOAT_EQ (HostGainReductionFeed::toVST3Value (6.0f), 0.4988128f);
    EXPECT_FLOAT_EQ (HostGainReductionFeed::toMeterValue (6.0f), 0.4684419f);
    EXPECT_FLOAT_EQ (HostGainReductionFeed::toMeterValue (35.0f), 1.0f);

    // A NaN from the engine counts as no reduction.
    HostGainReductionFeed feed ([] { return HostGainReductionFeed::Peaks { std::nanf (""), -3.0f }; });
    // The result is a positive amount, so the right peak of -3 gives 3. The NaN on the left must
    // neither spread to the result nor hide the other channel.
    EXPECT_EQ (feed.takeReduction (false), 3.0f);
    // With no source set, a take has to give 0.
    feed.setPeakSource (nullptr);
    EXPECT_EQ (feed.takeReduction (false), 0.0f);
}

TEST (ProcessorTimers, HostGainReductionTimerRunsOnlyForMeteringWrappers)
{
    for (const auto type :
         { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_AAX,
           juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_Standalone })
    {
        auto p = makeProcessor (type);
        const bool metering =
            type == juce::AudioProcessor::wrapperType_VST3 || type == juce::AudioProcessor::wrapperType_AAX;
        EXPECT_EQ (p->getValueTreeState().getParameter (qx_k417_gainreduction_val) != nullptr, metering);

        // Construction alone must not start the timer; prepareToPlay does.
        EXPECT_FALSE (p->isTimerRunning (PluginProcessor::hostGainReductionTimer));
        // A host may prepare again with new settings without releasing first, and the timer must
        // still be running afterwards.
        p->prepareToPlay (48000.0, 256);
        p->prepareToPlay (44100.0, 512);
        EXPECT_EQ (p->isTimerRunning (PluginProcessor::hostGainReductionTimer), metering) << p->getWrapperName();
        // 50 ms makes 20 ticks a second. JUCE reports an interval of 0 for a timer that is not
        // running.
        EXPECT_EQ (p->getTimerInterval (PluginProcessor::hostGainReductionTimer), metering ? 50 : 0);

        // Without the meter parameter a tick still feeds the extension.
        p->getHostGainReductionFeed().setPeakSource ([] { return HostGainReductionFeed::Peaks { -5.0f, 0.0f }; });
        p->timerCallback (PluginProcessor::hostGainReductionTimer);
        EXPECT_DOUBLE_EQ (p->getGainReductionExtension().getGainReductionValueInDb(), -5.0);
        p->releaseResources();
    }
}

//==============================================================================
TEST (ProcessorTimers, ChangeMarkerFollowsUserChangesWhileDetectionRuns)
{
    TestEnvironment::wipeHome();
    auto p = makeProcessor();

    // The callback is called by hand before detection was started, and must leave the marker at
    // -1.
    p->timerCallback (PluginProcessor::changeDetectionTimer);
    EXPECT_EQ (p->getStateChildValue (qx_k417_reddotstate, extraTypeName).toString(), "-1");
    EXPECT_FALSE (p->getRedDot());

    // A change while detection is stopped leaves the marker off, also after a restart.
    setPlain (*p, qx_k417_ratio_s, 2.0f);
    // Starting takes the current settings as the baseline: the ratio of 2 set before does not
    // count, the 3 set afterwards does.
    p->startChangeDetection();
    EXPECT_EQ (p->getTimerInterval (PluginProcessor::changeDetectionTimer), 1000);
    p->timerCallback (PluginProcessor::changeDetectionTimer);
    EXPECT_FALSE (p->getRedDot());

    setPlain (*p, qx_k417_ratio_s, 3.0f);
    p->timerCallback (PluginProcessor::changeDetectionTimer);
    EXPECT_TRUE (p->getRedDot());
    // The dot and isStateModified() are separate: the same ratio change turns on the one and
    // leaves the other false.
    EXPECT_FALSE (p->isStateModified());
    const auto marker = p->getStateChildValue (qx_k417_reddotstate, extraTypeName);
    EXPECT_TRUE (marker.isInt());
    EXPECT_EQ ((int) marker, 1);

    // The marker is part of the saved state.
    juce::MemoryBlock chunk;
    p->getStateInformation (chunk);
    // JUCE puts eight bytes, a magic number and a length, ahead of the XML text and a zero byte
    // after it, hence + 8 and - 9.
    EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 9)
                     .contains ("<EXTRA id=\"qx_k417_reddotstate\" value=\"1\"/>"));
    p->stopChangeDetection();
}

//==============================================================================
namespace
{
    // Differs from the interface ids in the table below. It is a named array because Case holds
    // its ids by reference.
    Steinberg::TUID otherIID = INLINE_UID (0x12345678, 0x9abcdef0, 0x12345678, 0x9abcdef0);
}

TEST (ZAVGainReductionExtension, AnswersTheHostsQueries)
{
    ZAVGainReductionExtension ext;
    auto* asInterface = static_cast<Presonus::IGainReductionInfo*> (&ext);

    struct Case
    {
        const char* what;
        const Steinberg::TUID& iid;
        bool viaController, ok;
    };
    // FUnknown is the query whose answer depends on the route. The interface must own up to its
    // base, while the controller query refuses it, so that this object is not handed out as the
    // controller's own base.
    const Case cases[] = {
        { "controller: gain reduction", Presonus::IGainReductionInfo_iid, true, true },
        { "controller: FUnknown", Steinberg::FUnknown_iid, true, false },
        { "controller: other", otherIID, true, false },
        { "interface: gain reduction", Presonus::IGainReductionInfo_iid, false, true },
        { "interface: FUnknown", Steinberg::FUnknown_iid, false, true },
        { "interface: other", otherIID, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // obj starts out non-null, so a refused query passes only if it clears the pointer.
        void* obj = &ext;
        const auto result =
            c.viaController ? ext.queryIEditController (c.iid, &obj) : asInterface->queryInterface (c.iid, &obj);
        EXPECT_EQ (result, c.ok ? Steinberg::kResultOk : Steinberg::kNoInterface);
        // A granted query must return the address of the interface part, which can differ from
        // &ext when a class has several bases.
        EXPECT_EQ (obj, c.ok ? static_cast<void*> (asInterface) : nullptr);
    }

    // The count stays at 1 even with more releases than addRefs: the host's calls do not control
    // the lifetime, and release() must not delete an object that lives on the stack here.
    EXPECT_EQ (asInterface->addRef(), 1u);
    EXPECT_EQ (asInterface->release(), 1u);
    EXPECT_EQ (asInterface->release(), 1u);

    EXPECT_EQ (ext.getGainReductionValueInDb(), 0.0);
    // The setter takes a positive amount and the host reads it back negated.
    ext.setHostGainReduction (6.0f);
    EXPECT_EQ (asInterface->getGainReductionValueInDb(), -6.0);
}

TEST (ZAVGainReductionExtension, ReachedThroughTheProcessorAsTheVST3WrapperDoes)
{
    auto p = makeProcessor();
    p->getGainReductionExtension().setHostGainReduction (12.5f);

    // JUCE 7's wrapper casts the processor to the client extensions.
    auto* extensions = dynamic_cast<juce::VST3ClientExtensions*> (static_cast<juce::AudioProcessor*> (p.get()));
    // The cast goes across from one base class to another, so it is null unless the processor
    // class itself derives publicly from VST3ClientExtensions. Holding the extension as a member
    // would not be enough.
    ASSERT_NE (extensions, nullptr);

    void* obj = nullptr;
    ASSERT_EQ (extensions->queryIEditController (Presonus::IGainReductionInfo_iid, &obj), Steinberg::kResultOk);
    ASSERT_NE (obj, nullptr);
    // Reading back the 12.5 set through the processor shows that the host reaches the same
    // extension object.
    EXPECT_EQ (static_cast<Presonus::IGainReductionInfo*> (obj)->getGainReductionValueInDb(), -12.5);

    obj = p.get();
    EXPECT_EQ (extensions->queryIEditController (Steinberg::Vst::IEditController_iid, &obj), Steinberg::kNoInterface);
    EXPECT_EQ (obj, nullptr);
}
