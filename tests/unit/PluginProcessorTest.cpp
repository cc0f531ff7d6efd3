/*
 * Drives the plug-in processor through its public interface and compares its answers with fixed
 * expectations, from bus layouts to undo history and the editor. Each test builds its own
 * processor with makeProcessor, so no test depends on another's edits. Parameter values are read
 * back from the engine's slots or the processor's flags, and timer work is triggered by calling
 * timerCallback by hand.
 */
#include <gtest/gtest.h>

#include "ProcessorFactory.h"
#include "processor/Identifiers.h"

namespace
{
    using Set = juce::AudioChannelSet;

    // The order of the two input calls matters: bus 0 is the main input and bus 1 the sidechain.
    juce::AudioProcessor::BusesLayout layout (Set in, Set sidechain, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.inputBuses.add (sidechain);
        l.outputBuses.add (out);
        return l;
    }
}

TEST (PluginProcessor, IdentityAndProgramAnswers)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getName(), "K417 VRT Tavro");
    EXPECT_TRUE (p->supportsDoublePrecisionProcessing());
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    for (int i : { -1, 0, 1, 7 })
        EXPECT_EQ (p->getProgramName (i), "");
    EXPECT_EQ (p->getBypassParameter(), p->getValueTreeState().getParameter (qx_k417_bypass_b));
    EXPECT_EQ (p->getProcessingPrecision(), juce::AudioProcessor::doublePrecision);
    EXPECT_EQ (p->getWrapperName(), "VST3");
    EXPECT_EQ (p->getOsName(), juce::SystemStats::getOperatingSystemName());
    EXPECT_EQ (p->getIoMeterMode(), 1);
    EXPECT_EQ (p->getVuSpeed(), 0);
    EXPECT_FALSE (p->getABFlag());
    EXPECT_TRUE (p->getABlock().isEmpty());
    EXPECT_EQ (p->getPreparedSpec().sampleRate, 44100.0);
}

TEST (PluginProcessor, BusesAsDeclared)
{
    auto p = makeProcessor();
    // The counts are asserted because getBus answers null for an index out of range, and the lines
    // below dereference it.
    ASSERT_EQ (p->getBusCount (true), 2);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (true, 1)->getName(), "sidechain");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getBus (true, 1)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (p->getBus (true, 1)->isEnabledByDefault());
}

TEST (PluginProcessor, BusLayoutRules)
{
    auto p = makeProcessor();
    const Set mono = Set::mono(), stereo = Set::stereo(), none = Set::disabled(), quad = Set::quadraphonic();
    struct Case
    {
        Set in, sc, out;
        bool ok;
    };
    // Main input and output must be equal and either mono or stereo, while the sidechain may be
    // mono or stereo whatever the main width. So mono / stereo / mono passes, mono / stereo /
    // stereo fails, and a disabled sidechain is refused.
    const Case cases[] = {
        { stereo, stereo, stereo, true }, { mono, mono, mono, true },      { mono, stereo, mono, true },
        { stereo, mono, stereo, true },   { mono, stereo, stereo, false }, { stereo, stereo, mono, false },
        { mono, none, mono, false },      { stereo, none, stereo, false }, { quad, stereo, quad, false },
        { stereo, quad, stereo, false },  { none, stereo, stereo, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p->isBusesLayoutSupported (layout (c.in, c.sc, c.out)), c.ok)
            << c.in.getDescription() << " / " << c.sc.getDescription() << " / " << c.out.getDescription();

    // Here the second input bus is absent from the list, whereas a disabled sidechain still takes
    // a place in it.
    juce::AudioProcessor::BusesLayout noSidechain;
    noSidechain.inputBuses.add (stereo);
    noSidechain.outputBuses.add (stereo);
    EXPECT_FALSE (p->isBusesLayoutSupported (noSidechain));
}

TEST (PluginProcessor, ParameterChangesReachTheEngine)
{
    auto p = makeProcessor();
    auto& slots = p->getEngine().slots;
    setPlain (*p, qx_k417_rls_s, 123.4f);
    EXPECT_NEAR (slots.rls.load(), 123.4f, 1e-3f);
    setPlain (*p, qx_k417_scext_b, 1.0f);
    EXPECT_EQ (slots.scext.load(), 1.0f);
    setPlain (*p, qx_k417_gmmode_b, 0.0f);
    EXPECT_EQ (slots.gmmode.load(), 0.0f);

    // An identifier that names no parameter changes nothing.
    p->parameterChanged ("qx_k417_nothing", 1.0f);
    p->parameterChanged (qx_k417_vuspeed_s, 50.0f);
    EXPECT_NEAR (slots.rls.load(), 123.4f, 1e-3f);
}

TEST (PluginProcessor, StateModifiedOnlyByUserParametersWhileDetectionRuns)
{
    auto p = makeProcessor();

    setPlain (*p, qx_k417_ratio_s, 2.0f);
    EXPECT_FALSE (p->isStateModified()) << "change detection is not running yet";

    p->startChangeDetection();
    EXPECT_TRUE (p->isChangeDetectionRunning());

    // These run before the ratio edit, while the flag is still clear, so a true answer can only
    // come from the parameter just set.
    for (const auto* id : { &qx_k417_bypass_b, &qx_k417_infodump_b, &qx_k417_gainreduction_val })
    {
        setPlain (*p, *id, 1.0f);
        EXPECT_FALSE (p->isStateModified()) << *id;
    }

    setPlain (*p, qx_k417_ratio_s, 3.0f);
    EXPECT_TRUE (p->isStateModified());

    p->timerCallback (PluginProcessor::changeDetectionTimer); // takes the modified flag
    p->stopChangeDetection();
    // The flag was taken before the stop, so a true answer here could only come from this edit.
    // The ratio goes 2, 3, 4 because setting an unchanged value would not count as a change.
    setPlain (*p, qx_k417_ratio_s, 4.0f);
    EXPECT_FALSE (p->isStateModified());
}

TEST (PluginProcessor, ParameterFlagsPassToTheEngine)
{
    auto p = makeProcessor();
    EXPECT_TRUE (p->getParameterFlag (qx_k417_mix_s));
    p->setParameterFlag (qx_k417_mix_s, 0);
    EXPECT_FALSE (p->getParameterFlag (qx_k417_mix_s));
    EXPECT_FALSE (p->getEngine().getParameterFlag (qx_k417_mix_s));
    p->setParameterFlag (qx_k417_mix_s, 1);
    EXPECT_TRUE (p->getParameterFlag (qx_k417_mix_s));

    // Identifiers outside the twelve are ignored and answer true.
    p->setParameterFlag (qx_k417_bypass_b, 0);
    EXPECT_TRUE (p->getParameterFlag (qx_k417_bypass_b));
    // Unlike the bypass, this identifier does carry a flag, so clearing it shows.
    p->setParameterFlag (qx_k417_vuspeed_s, 0);
    EXPECT_FALSE (p->getParameterFlag (qx_k417_vuspeed_s));
}

TEST (PluginProcessor, UndoHistoryStaysBounded)
{
    auto p = makeProcessor();
    const auto run = [&p] (int edits)
    {
        // JUCE merges successive changes of one property within a transaction into a single
        // action. Alternating two names prevents that, so each edit adds to the history.
        for (int i = 0; i < edits; ++i)
        {
            // Every state edit is recorded in the processor's undo manager.
            p->getValueTreeState().state.setProperty (i % 2 == 0 ? "probeA" : "probeB", i, &p->getUndoManager());
            // Fires at 0, 50, 100 and so on, 400 times in a run of 20000, which keeps a
            // transaction to about 50 edits.
            if (i % 50 == 0)
                p->timerCallback (PluginProcessor::latencyTimer);
        }
        return p->getUndoManager().getNumberOfUnitsTakenUpByStoredCommands();
    };

    // JUCE trims whole transactions beyond its limits; the timer's regular new
    // transactions make that possible, so the history stops growing.
    const int afterFirst = run (20000);
    const int afterSecond = run (20000);
    const int afterThird = run (20000);
    // Without trimming, the second and third totals would be about two and three times the first.
    EXPECT_LE (afterSecond, afterFirst);
    EXPECT_LE (afterThird, afterFirst);
}

TEST (PluginProcessor, WrapperTypesAreTold)
{
    auto vst3 = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto aax = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    EXPECT_EQ (vst3->getWrapperName(), "VST3");
    EXPECT_EQ (aax->getWrapperName(), "AAX");

    // A dummy address that is not dereferenced. The first query must replace it, and the refused
    // query must then overwrite the valid pointer with null.
    void* obj = reinterpret_cast<void*> (1);
    EXPECT_EQ (vst3->queryIEditController (Presonus::IGainReductionInfo_iid, &obj), Steinberg::kResultOk);
    // The cast to the interface comes before the comparison because a base class may lie at a
    // different address from the whole object.
    EXPECT_EQ (obj, static_cast<Presonus::IGainReductionInfo*> (&vst3->getGainReductionExtension()));
    EXPECT_EQ (vst3->queryIEditController (Steinberg::FUnknown_iid, &obj), Steinberg::kNoInterface);
    EXPECT_EQ (obj, nullptr);
    EXPECT_NE (dynamic_cast<juce::VST3ClientExtensions*> (static_cast<juce::AudioProcessor*> (vst3.get())), nullptr);
}

TEST (PluginProcessor, CreatesAnEditorOnItsProcessor)
{
    auto p = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (&editor->processor, p.get());
    // The editor holds a reference to its processor, so it has to be destroyed while the processor
    // still exists.
    editor.reset();
}
