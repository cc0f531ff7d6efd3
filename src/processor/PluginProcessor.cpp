#include "processor/PluginProcessor.h"
#include "processor/EditorFactory.h"
#include "dsp/BufferHelpers.h"
#include "processor/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/ParameterTexts.h"
#include "processor/PlatformPaths.h"
#include "processor/StateBytes.h"

namespace
{
    using namespace ParameterTexts;

    bool isMonoOrStereo (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    }

    // Parameters whose moves never count as a change of the user's settings.
    bool isStateNeutral (const juce::String& id)
    {
        return id == qx_k417_bypass_b || id == qx_k417_infodump_b || id == qx_k417_gainreduction_val;
    }
}

//==============================================================================
juce::AudioProcessor::BusesProperties PluginProcessor::makeBuses()
{
    return BusesProperties()
        .withInput (inputBusName, juce::AudioChannelSet::stereo(), true)
        .withInput (sidechainBusName, juce::AudioChannelSet::stereo(), true)
        .withOutput (outputBusName, juce::AudioChannelSet::stereo(), true);
}

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (makeBuses()),
      valueTreeState (*this, &undoManager, juce::Identifier (stateTypeName), createParameterLayout())
{
    updateInfoStrings();

    readGlobalSettingsOnce();
    ioMeterMode.store (GlobalSettings::ioMeterMode.load());

    // Runs on the audio thread when a mode change is applied: it only raises a
    // flag. The latency timer reports the new latency and repaints the editor
    // on the message thread (posting a message would allocate and lock here).
    // The engine publishes the new latency before it calls this.
    engine.setModeChangedCallback ([this] (int) { latencyChangePending.store (true); });

    bypassDelay = std::make_unique<LatencyDelay> (48000);

    for (const auto& id : parameterIDs)
        valueTreeState.addParameterListener (id, this);

    if (! WrapperChecks::isAAX (wrapperType))
    {
        presetList->setValueTreeState (&valueTreeState);
        presetList->setUndoManager (&undoManager);
        presetList->scanPresetFiles (*this);
    }

    setUpMeters();

    startTimer (latencyTimer, 30);
    timerCallback (latencyTimer);

    setProcessingPrecision (juce::AudioProcessor::doublePrecision);

    reportLatencyIfChanged();
}

PluginProcessor::~PluginProcessor()
{
    stopTimer (changeDetectionTimer);
    stopTimer (meterTimer);
    stopTimer (latencyTimer);
    stopTimer (hostGainReductionTimer);
    meterPublisher.reset();

    for (const auto& id : parameterIDs)
        valueTreeState.removeParameterListener (id, this);
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    wrapperName = juce::AudioProcessor::getWrapperTypeDescription (wrapperType);

#define K417_ADD_PARAMETER(shortName, suffix, name, start, end, interval, skew, defaultValue, texts, kind, slot)       \
    addParameter (layout, ParameterKind::kind, qx_k417_##shortName##suffix, name,                                      \
                  juce::NormalisableRange<float> (start, end, interval, skew), defaultValue, Rules::texts());
    K417_PARAMETER_TABLE (K417_ADD_PARAMETER)
#undef K417_ADD_PARAMETER

    return layout;
}

void PluginProcessor::addParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, ParameterKind kind,
                                    const juce::String& id, const juce::String& name,
                                    juce::NormalisableRange<float> range, float defaultValue,
                                    ParameterTexts::Texts texts)
{
    // The meter exists only where the wrapper reports gain reduction to the host.
    if (kind == ParameterKind::Meter && ! WrapperChecks::reportsHostGainReduction (wrapperType))
        return;

    parameterIDs.add (id);
    const juce::ParameterID parameterID { id, 1 };

    switch (kind)
    {
        case ParameterKind::Bool:
        case ParameterKind::Meta:
        {
            auto toText = std::move (texts.toText);
            auto fromText = std::move (texts.fromText);
            auto attributes =
                juce::AudioParameterBoolAttributes()
                    .withStringFromValueFunction ([toText] (bool v, int maxLen)
                                                  { return toText (v ? 1.0f : 0.0f, maxLen); })
                    .withValueFromStringFunction ([fromText] (const juce::String& t) { return fromText (t) != 0.0f; });
            if (kind == ParameterKind::Meta)
                attributes = attributes.withAutomatable (false).withMeta (true);

            layout.add (
                std::make_unique<juce::AudioParameterBool> (parameterID, name, defaultValue != 0.0f, attributes));
            break;
        }

        case ParameterKind::Float:
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                parameterID, name, range, defaultValue,
                juce::AudioParameterFloatAttributes()
                    .withCategory (juce::AudioProcessorParameter::genericParameter)
                    .withStringFromValueFunction (std::move (texts.toText))
                    .withValueFromStringFunction (std::move (texts.fromText))));
            break;

        // The meter keeps JUCE's own value text (three decimals); typed text is
        // read as every other number is, so that "nan" can't make it non-finite.
        case ParameterKind::Meter:
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                parameterID, name, range, defaultValue,
                juce::AudioParameterFloatAttributes()
                    .withLabel ({})
                    .withCategory (juce::AudioProcessorParameter::compressorLimiterGainReductionMeter)
                    .withAutomatable (false)
                    .withValueFromStringFunction (std::move (texts.fromText))));
            break;
    }
}

//==============================================================================
const juce::String PluginProcessor::getName() const { return productDisplayName; }

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    return valueTreeState.getParameter (qx_k417_bypass_b);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor() { return createEditorFor (*this); }

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (! isMonoOrStereo (out))
        return false;

    if (layouts.inputBuses.size() < 2 || ! isMonoOrStereo (layouts.getChannelSet (true, 1)))
        return false;

    return layouts.getMainInputChannelSet() == out;
}

int32_t PluginProcessor::queryIEditController (const Steinberg::TUID iid, void** obj)
{
    return getVST3ClientExtensions()->queryIEditController (iid, obj);
}

void PluginProcessor::updateInfoStrings()
{
    wrapperName = juce::AudioProcessor::getWrapperTypeDescription (wrapperType);
    osName = juce::SystemStats::getOperatingSystemName();
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& id, float)
{
    // May run on the audio thread: the timer-0 check reads an atomic mirror
    // (MultiTimer::isTimerRunning takes a lock).
    if (changeDetectionRunning.load() && ! isStateNeutral (id) && ! isChangeDetectionPaused())
        stateModified.store (true);

    if (auto* value = valueTreeState.getRawParameterValue (id))
        engine.setParameter (id, value->load());
}

void PluginProcessor::startChangeDetection()
{
    changeDetectionRunning.store (true);
    startTimer (changeDetectionTimer, 1000);
}

void PluginProcessor::stopChangeDetection()
{
    stopTimer (changeDetectionTimer);
    changeDetectionRunning.store (false);
}

void PluginProcessor::pauseChangeDetection (int milliseconds)
{
    changesIgnoredUntilMs.store (juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, milliseconds));
    stateModified.store (false);

    if (! isTimerRunning (changeDetectionTimer))
        startChangeDetection();
    else
        changeDetectionRunning.store (true);
}

bool PluginProcessor::isChangeDetectionPaused() const noexcept
{
    return juce::Time::getMillisecondCounterHiRes() < changesIgnoredUntilMs.load();
}

void PluginProcessor::timerCallback (int timerID)
{
    switch (timerID)
    {
        case changeDetectionTimer:
            // Taken first, so that a change arriving during the write still counts.
            if (isChangeDetectionPaused())
                stateModified.store (false);
            else if (stateModified.exchange (false))
            {
                setStateChildValue (1, qx_k417_reddotstate, extraTypeName);
                redDot.store (true);
            }
            break;

        case hostGainReductionTimer:
            updateHostGainReduction();
            break;

        case meterTimer:
            // The audio thread owns the smoothers; it applies the advance at its next block.
            meters.requestAdvance (meters.advancePerTick());
            break;

        case latencyTimer:
            if (latencyChangePending.exchange (false))
                handleLatencyChange();
            else
                reportLatencyIfChanged();
            // Every state edit goes into the undo manager and nothing undoes it;
            // a new transaction now and then lets JUCE's limits trim the history.
            beginUndoTransaction();
            break;

        default:
            break;
    }
}

void PluginProcessor::beginUndoTransaction()
{
    const juce::ScopedLock lock (stateLock);
    undoManager.beginNewTransaction();
}

void PluginProcessor::updateHostGainReduction()
{
    const float g = hostGainReductionFeed.takeReduction (engine.slots.bypass.load() > 0.5f);
    gainReductionExtension.setHostGainReduction (g);

    auto* meter = valueTreeState.getParameter (qx_k417_gainreduction_val);
    if (meter == nullptr)
        return;

    // In a VST3 host the meter's value must not become an edit: it is sent
    // from the publisher's thread (see MeterParameterPublisher).
    if (wrapperType == juce::AudioProcessor::wrapperType_VST3)
    {
        if (meterPublisher == nullptr)
            meterPublisher = std::make_unique<MeterParameterPublisher> (*meter);
        meterPublisher->publish (HostGainReductionFeed::toVST3Value (g));
        return;
    }

    meter->setValueNotifyingHost (HostGainReductionFeed::toMeterValue (g));
}

//==============================================================================
void PluginProcessor::reportLatencyIfChanged()
{
    const int latency = engine.getLatencySamples();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void PluginProcessor::handleLatencyChange()
{
    reportLatencyIfChanged();

    if (auto* editor = getActiveEditor())
        editor->repaint();
}

//==============================================================================
void PluginProcessor::setUpMeters() { meters.setUp (preparedSpec); }

void PluginProcessor::resetMetersForEmptyBlock() { meters.resetForEmptyBlock(); }

void PluginProcessor::prepareMeterAverages (const juce::dsp::ProcessSpec& spec) { meters.prepareAverages (spec); }

// The input passes also hand the engine its gain-match input references:
// the fast VU references for "Transient", the 3.5 s windows for "Sustained".
void PluginProcessor::measureInputForMeters (const juce::AudioBuffer<double>& main)
{
    const auto in = meters.measureInput (main, main.getNumChannels(), engine.slots.gmmode.load() > 0.5f);
    engine.setInputReferences (in.left, in.right);
}

void PluginProcessor::measureOutputForMeters (const juce::AudioBuffer<double>& main)
{
    const auto out = meters.measureOutput (main, main.getNumChannels());
    engine.setOutputReferences (out.left, out.right);
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int maximumBlock)
{
    const auto* input = getBus (true, 0);
    preparedSpec = { sampleRate, (juce::uint32) juce::jmax (0, maximumBlock),
                     (juce::uint32) (input != nullptr ? input->getNumberOfChannels() : 0) };
    preparedChannels.store ((int) preparedSpec.numChannels);

    setUpMeters();
    startTimer (meterTimer, 50);
    if (WrapperChecks::reportsHostGainReduction (wrapperType))
        startTimer (hostGainReductionTimer, 50);

    engine.prepare (preparedSpec);

    workBuffer.setSize ((int) preparedSpec.numChannels, (int) preparedSpec.maximumBlockSize, false, true);
    keyBuffer.setSize ((int) preparedSpec.numChannels, (int) preparedSpec.maximumBlockSize, false, true);

    bypassDelay = std::make_unique<LatencyDelay> ((int) sampleRate);
    bypassDelay->prepare (preparedSpec);
    bypassDelay->setDelay (0, -1);

    reportLatencyIfChanged();

    prepareMeterAverages (preparedSpec);

    // The freshly prepared engine gets every current value. The values go
    // straight to the engine, not through parameterChanged, so that a host's
    // re-preparation never counts as a change of the user's settings.
    for (const auto& id : parameterIDs)
        if (auto* value = valueTreeState.getRawParameterValue (id))
            engine.setParameter (id, value->load());
}

namespace
{
    // The channels of one bus within a host buffer, as a view. Limited to the
    // channels the buffer really has, so a host (or a test) that passes fewer
    // channels than the layout promises never makes us read past its array.
    template <typename Sample>
    juce::AudioBuffer<Sample> busView (const juce::AudioProcessor& processor, juce::AudioBuffer<Sample>& buffer,
                                       bool isInput, int busIndex)
    {
        const int offset = processor.getChannelIndexInProcessBlockBuffer (isInput, busIndex, 0);
        const int channels = juce::jlimit (0, juce::jmax (0, buffer.getNumChannels() - offset),
                                           processor.getChannelCountOfBus (isInput, busIndex));
        if (channels == 0)
            return juce::AudioBuffer<Sample> (buffer.getArrayOfWritePointers(), 0, buffer.getNumSamples());
        return juce::AudioBuffer<Sample> (buffer.getArrayOfWritePointers() + offset, channels, buffer.getNumSamples());
    }
}

// Key channel i takes sidechain channel min (i, sidechain channels - 1); with
// no sidechain channels the engine keys from its own input (the main channels
// of the host buffer, or their double copy in the work buffer).
template <typename Sample>
void PluginProcessor::assembleKeyFrom (const juce::AudioBuffer<Sample>& hostBuffer, int mainChannels, int numSamples)
{
    auto& host = const_cast<juce::AudioBuffer<Sample>&> (hostBuffer);
    const auto sidechain = busView (*this, host, true, 1);
    keyBuffer.setSize (mainChannels, numSamples, false, false, true);

    const int scChannels = sidechain.getNumChannels();
    for (int ch = 0; ch < mainChannels; ++ch)
    {
        auto* dst = keyBuffer.getWritePointer (ch);
        if (scChannels == 0)
        {
            if constexpr (std::is_same_v<Sample, double>)
                std::copy_n (hostBuffer.getReadPointer (ch), numSamples, dst);
            else
                std::copy_n (workBuffer.getReadPointer (ch), numSamples, dst);
        }
        else
        {
            const auto* src = sidechain.getReadPointer (juce::jmin (ch, scChannels - 1));
            for (int i = 0; i < numSamples; ++i)
                dst[i] = (double) src[i];
        }
    }
}

void PluginProcessor::processMain (juce::AudioBuffer<double>& main, bool withKey)
{
    measureInputForMeters (main);
    engine.process (main, withKey ? &keyBuffer : nullptr);
    measureOutputForMeters (main);
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    if (n < 1)
    {
        resetMetersForEmptyBlock();
        return;
    }

    auto main = busView (*this, buffer, true, 0);
    const bool withKey = engine.slots.scext.load() > 0.5f;
    if (withKey)
        assembleKeyFrom (buffer, main.getNumChannels(), n);

    processMain (main, withKey);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    if (n < 1)
    {
        resetMetersForEmptyBlock();
        return;
    }

    copyToDoubleBuffer (busView (*this, buffer, true, 0), workBuffer);

    const bool withKey = engine.slots.scext.load() > 0.5f;
    if (withKey)
        assembleKeyFrom (buffer, workBuffer.getNumChannels(), n);

    processMain (workBuffer, withKey);

    // Only the main output channels go back; the sidechain channels of the
    // host buffer stay as the host gave them.
    auto mainOut = busView (*this, buffer, false, 0);
    copyFromDoubleBuffer (workBuffer, mainOut, mainOut.getNumChannels(), n);
}

// Bypassed blocks are delayed by the reported latency so that switching
// between processed and bypassed blocks keeps the timing. Only the main bus
// runs through the delay (with a mono main bus, channel 1 of the host buffer
// is the sidechain), and the delay touches no more channels than it was
// prepared for. JUCE 7's VST3 wrapper does not call these while the processor
// has a bypass parameter; other wrappers and hosts may.
void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumSamples() < 1)
        return;

    const int latency = engine.getLatencySamples();
    if (latency < 1 || bypassDelay == nullptr)
        return;

    auto main = busView (*this, buffer, true, 0);
    bypassDelay->setDelay (latency, -1);
    bypassDelay->processBuffer (main);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    const int latency = engine.getLatencySamples();
    if (n < 1 || latency < 1 || bypassDelay == nullptr)
        return;

    auto main = busView (*this, buffer, true, 0);
    copyToDoubleBuffer (main, workBuffer);

    bypassDelay->setDelay (latency, -1);
    bypassDelay->processBuffer (workBuffer);

    copyFromDoubleBuffer (workBuffer, main, main.getNumChannels(), n);
}

//==============================================================================
// The host chunk: the state with this instance's meter mode and VU speed as
// root properties. The two are atomics because a host may save or restore on
// its own thread while the editor reads them.
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (stateLock);
        state = valueTreeState.copyState();
    }

    state.setProperty (qx_k417_iometermode_inst, ioMeterMode.load(), nullptr);
    state.setProperty (qx_k417_vuspeed_inst, vuSpeed.load(), nullptr);
    StateBytes::write (state, destData);
}

// Preset files and A/B blocks: the same bytes without the per-instance properties.
void PluginProcessor::copyStateToMemory (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (stateLock);
        state = valueTreeState.copyState();
    }

    StateBytes::write (state, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes) { loadStateBytes (data, sizeInBytes); }

bool PluginProcessor::loadStateBytes (const void* data, int sizeInBytes)
{
    const auto xml = StateBytes::read (data, sizeInBytes);
    if (xml == nullptr)
        return false;

    auto tree = StateBytes::toStateTree (*xml);
    const auto instance = StateBytes::takeInstanceProperties (tree);
    if (instance.ioMeterMode.has_value())
        ioMeterMode.store (*instance.ioMeterMode);
    if (instance.vuSpeed.has_value())
        vuSpeed.store (*instance.vuSpeed);

    // Unusable and repeated parameter entries go before the migration, so
    // that the one noise entry left is the one it sets.
    StateBytes::dropUnusableParameterEntries (
        tree, [this] (const juce::String& id) { return valueTreeState.getParameter (id) != nullptr; });
    StateBytes::migrateNoiseSwitch (tree);

    // The value tree state clears the undo history itself, under its own lock,
    // which also excludes its timer's flush into the undo manager on the
    // message thread. A clear of ours here would run outside that lock.
    const juce::ScopedLock lock (stateLock);
    valueTreeState.replaceState (tree);
    return true;
}

void PluginProcessor::setStateChildValue (const juce::var& value, const juce::String& key,
                                          const juce::String& childType)
{
    if (childType.isEmpty())
        return;

    const juce::ScopedLock lock (stateLock);
    auto& state = valueTreeState.state;
    const juce::Identifier id (idPropertyName), valueKey (valuePropertyName);

    bool matched = false;
    for (auto child : state)
    {
        if (child.getType().toString().equalsIgnoreCase (childType)
            && child.getProperty (id).toString().equalsIgnoreCase (key))
        {
            child.setProperty (valueKey, value, &undoManager);
            matched = true;
        }
    }

    if (! matched)
    {
        juce::ValueTree entry { juce::Identifier (childType) };
        entry.setProperty (id, key, &undoManager);
        entry.setProperty (valueKey, value, &undoManager);
        state.appendChild (entry, &undoManager);
    }
}

juce::var PluginProcessor::getStateChildValue (const juce::String& key, const juce::String& childType)
{
    const juce::String none ("-1");
    if (childType.isEmpty())
        return none;

    const juce::ScopedLock lock (stateLock);
    const auto& state = valueTreeState.state;
    if (! state.getChildWithName (juce::Identifier (childType)).isValid())
        return none;

    const juce::Identifier id (idPropertyName), valueKey (valuePropertyName);
    for (const auto& child : state)
        if (child.getProperty (id).toString().equalsIgnoreCase (key)
            && child.getType().toString().equalsIgnoreCase (childType))
            return child.getProperty (valueKey);

    return none;
}

bool PluginProcessor::stateHasExtra()
{
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (stateLock);
        state = valueTreeState.copyState();
    }

    return state.getChildWithName (juce::Identifier (extraTypeName)).isValid();
}

juce::var PluginProcessor::getDefaultPresetValue (const juce::String& key, const juce::String& childType)
{
    return presetList->getDefaultPresetValue (key, childType);
}

bool PluginProcessor::setDefaultPresetValue (const juce::var& value, const juce::String& key,
                                             const juce::String& childType, const juce::var& valueForNewEntry)
{
    return presetList->setDefaultPresetValue (value, key, childType, valueForNewEntry);
}

float PluginProcessor::takeGainReductionLeft() noexcept { return engine.getCompressor().takeGainReductionLeft(); }

float PluginProcessor::takeGainReductionRight() noexcept { return engine.getCompressor().takeGainReductionRight(); }

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PluginProcessor(); }
