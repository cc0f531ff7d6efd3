#pragma once

#include <JuceHeader.h>
#include <atomic>
#include <memory>

#include "dsp/LatencyDelay.h"
#include "dsp/SubProcessor.h"
#include "processor/Identifiers.h"
#include "processor/HostGainReductionFeed.h"
#include "processor/MeterParameterPublisher.h"
#include "processor/ParameterTexts.h"
#include "processor/PresetStateTarget.h"
#include "processor/PresetStore.h"
#include "processor/ProcessorMeters.h"
#include "processor/ZAVGainReductionExtension.h"

// The processor a host's wrapper creates for every instance of the plug-in.
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer,
                        public juce::VST3ClientExtensions,
                        public PresetStateTarget
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // JUCE 7.0.5's VST3 wrapper finds extensions by casting the processor to
    // juce::VST3ClientExtensions; the processor forwards to its extension member.
    juce::VST3ClientExtensions* getVST3ClientExtensions() { return &gainReductionExtension; }
    int32_t queryIEditController (const Steinberg::TUID iid, void** obj) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback (int timerID) override;

    //==============================================================================
    void setParameterFlag (const juce::String& parameterID, int value) { engine.setParameterFlag (parameterID, value); }
    bool getParameterFlag (const juce::String& parameterID) const { return engine.getParameterFlag (parameterID); }
    void updateInfoStrings();
    void handleLatencyChange();

    // Unsaved-changes detection (timer 0), started and stopped by the preset manager.
    void startChangeDetection();
    void stopChangeDetection();
    bool isChangeDetectionRunning() const noexcept { return changeDetectionRunning.load(); }

    // Parameter changes are not counted for the next milliseconds (those a
    // load or save causes itself); detection runs from then on. The pause is
    // kept here as a time rather than by stopping timer 0 from the editor, so
    // it ends on time even when the editor closes during it.
    void pauseChangeDetection (int milliseconds);
    bool isChangeDetectionPaused() const noexcept;

    // State (bytes and entries).
    void copyStateToMemory (juce::MemoryBlock& destData);
    void setStateChildValue (const juce::var& value, const juce::String& key, const juce::String& childType);
    juce::var getStateChildValue (const juce::String& key, const juce::String& childType);
    bool stateHasExtra();
    juce::var getDefaultPresetValue (const juce::String& key, const juce::String& childType);
    // True when the Default preset now holds the value.
    bool setDefaultPresetValue (const juce::var& value, const juce::String& key, const juce::String& childType,
                                const juce::var& valueForNewEntry);

    // JUCE keeps the value tree state's own lock private, so the processor has
    // its own recursive lock around every copy, replacement and entry edit of
    // the state tree.
    const juce::CriticalSection& getStateLock() const noexcept override { return stateLock; }

    // Where timer 13 takes the engine's host gain-reduction peaks from.
    HostGainReductionFeed& getHostGainReductionFeed() noexcept { return hostGainReductionFeed; }
    // Blocks until the host meter holds the value of the last tick (for tests).
    void waitForHostMeter()
    {
        if (meterPublisher != nullptr)
            meterPublisher->waitUntilSent();
    }

    // Meters.
    void setUpMeters();
    void prepareMeterAverages (const juce::dsp::ProcessSpec& spec);

    // The editor's level providers: the consuming read of a block average and
    // the current peak levels (input or output, channel 0 or 1).
    double takeBlockAverage (bool input, int channel) noexcept { return meters.takeBlockAverage (input, channel); }
    double getPeakLevel (bool input, int channel) const noexcept { return meters.getPeakLevel (input, channel); }
    const ProcessorMeters& getMeters() const noexcept { return meters; }

    SubProcessor& getEngine() noexcept { return engine; }
    // The detector key as the last block assembled it (for tests).
    const juce::AudioBuffer<double>& getKeyBuffer() const noexcept { return keyBuffer; }
    const juce::Array<juce::String>& getParameterIDs() const noexcept { return parameterIDs; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    // A new undo transaction, under the state lock: a host thread's save or
    // restore records into (or clears) the same undo manager inside JUCE's
    // copyState and replaceState, which it calls under that lock. Anything that
    // touches the undo manager outside the value tree state and the
    // processor's own entry operations (a control attachment's gesture start)
    // must go through here.
    void beginUndoTransaction();
    ZAVGainReductionExtension& getGainReductionExtension() noexcept { return gainReductionExtension; }

    //==============================================================================
    // What the editor and the browser use, each safe from the thread named.

    // Message thread.
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }
    PresetStore& getPresetList() noexcept { return *presetList; }
    const juce::String& getWrapperName() const noexcept { return wrapperName; }
    const juce::String& getOsName() const noexcept { return osName; }
    const juce::String& getPreviousVersion() const noexcept { return previousVersion; }
    void setPreviousVersion (const juce::String& version) { previousVersion = version; }
    juce::dsp::ProcessSpec getPreparedSpec() const noexcept { return preparedSpec; }

    // The A/B compare: the two stored blocks and which one is shown (message thread).
    bool getABFlag() const noexcept { return abFlag; }
    void setABFlag (bool shownIsB) noexcept { abFlag = shownIsB; }
    juce::MemoryBlock getABlock() const { return aBlock; }
    void setABlock (const juce::MemoryBlock& block) { aBlock = block; }
    juce::MemoryBlock getBBlock() const { return bBlock; }
    void setBBlock (const juce::MemoryBlock& block) { bBlock = block; }

    // Any thread.
    int getIoMeterMode() const noexcept { return ioMeterMode.load(); }
    void setIoMeterMode (int mode) noexcept { ioMeterMode.store (mode); }
    int getVuSpeed() const noexcept { return vuSpeed.load(); }
    void setVuSpeed (int speed) noexcept { vuSpeed.store (speed); }
    bool getHostNotify() const noexcept { return hostNotify.load(); }
    void setHostNotify (bool notify) noexcept { hostNotify.store (notify); }
    bool getRedDot() const noexcept { return redDot.load(); }
    void setRedDot (bool shown) noexcept { redDot.store (shown); }
    bool isStateModified() const noexcept { return stateModified.load(); }
    int getPreparedChannels() const noexcept { return preparedChannels.load(); }

    // Gain match as the editor sees it: the commit of the Match-off difference
    // into Trim Out (dB), and the published difference and wet level (dB).
    void commitGainMatch (double trimOutDb) noexcept { engine.commitGainMatch (trimOutDb); }
    float getGainMatchDifference() const noexcept { return engine.getGainMatchDifference(); }
    float getGainMatchWetLevel() const noexcept { return engine.getGainMatchWetLevel(); }

    // The editor's gain-reduction peaks (consuming reads, any thread).
    float takeGainReductionLeft() noexcept;
    float takeGainReductionRight() noexcept;

    // Restores state bytes like setStateInformation and says whether they were
    // accepted; refused bytes leave the state as it was.
    bool loadStateBytes (const void* data, int sizeInBytes) override;

    // Timer ids.
    static constexpr int changeDetectionTimer = 0;
    static constexpr int meterTimer = 4;
    static constexpr int latencyTimer = 7;
    static constexpr int hostGainReductionTimer = 13;

private:
    //==============================================================================
    // Fields, in declaration order.
    std::atomic<int> ioMeterMode { 1 };
    std::atomic<int> vuSpeed { 0 };
    SubProcessor engine { engineName };
    juce::Array<juce::String> parameterIDs;
    juce::String wrapperName;
    juce::String osName;
    juce::String previousVersion;
    ZAVGainReductionExtension gainReductionExtension;
    std::unique_ptr<PresetStore> presetList { createPresetStore() };
    std::atomic<bool> stateModified { false };
    juce::MemoryBlock aBlock, bBlock;
    bool abFlag = false;
    juce::AudioBuffer<double> workBuffer;
    juce::AudioBuffer<double> keyBuffer;
    std::unique_ptr<LatencyDelay> bypassDelay;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState valueTreeState;
    std::atomic<bool> hostNotify { false };
    ProcessorMeters meters;
    juce::dsp::ProcessSpec preparedSpec { 44100.0, 512, 2 };
    std::atomic<int> preparedChannels { 2 };
    std::atomic<bool> redDot { false };

private:
    static BusesProperties makeBuses();
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    enum class ParameterKind
    {
        Bool,
        Float,
        Meta,
        Meter
    };
    void addParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, ParameterKind kind,
                       const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                       float defaultValue, ParameterTexts::Texts texts);

    void reportLatencyIfChanged();
    template <typename Sample>
    void assembleKeyFrom (const juce::AudioBuffer<Sample>& hostBuffer, int mainChannels, int numSamples);
    void processMain (juce::AudioBuffer<double>& main, bool withKey);
    void resetMetersForEmptyBlock();

    // Metering around the engine: the passes before it (levels, windows,
    // gain-match input references) and after it (output levels and references).
    void measureInputForMeters (const juce::AudioBuffer<double>& main);
    void measureOutputForMeters (const juce::AudioBuffer<double>& main);

    void updateHostGainReduction();

    juce::CriticalSection stateLock;
    HostGainReductionFeed hostGainReductionFeed {
        [this]
        {
            auto& compressor = engine.getCompressor();
            return HostGainReductionFeed::Peaks { compressor.takeHostGainReductionLeft(),
                                                  compressor.takeHostGainReductionRight() };
        }
    };

    // Sends the host meter's values in a VST3 host; made by the first tick of
    // timer 13, gone before the value tree state and its parameters.
    std::unique_ptr<MeterParameterPublisher> meterPublisher;

    // Mirrors of state that the audio thread must read without a lock.
    std::atomic<bool> changeDetectionRunning { false };
    std::atomic<double> changesIgnoredUntilMs { 0.0 }; // Time::getMillisecondCounterHiRes
    std::atomic<bool> latencyChangePending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
