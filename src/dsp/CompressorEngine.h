#pragma once

#include <JuceHeader.h>
#include <atomic>
#include <functional>

// Compressor core of the engine (placeholder: passes audio through with no
// latency until the real engine lands; the interface is final).
class CompressorEngine
{
public:
    CompressorEngine() = default;

    void prepare (double baseRate, int maximumBlock, int channels);
    void setOversamplingMode (int mode);
    double getProcessingRate() const noexcept { return baseRate; }
    void processOversampledBlock (juce::AudioBuffer<double>& buffer, const juce::AudioBuffer<double>* key);
    void reset() {}
    bool isModeAvailable (int mode) const noexcept { return mode == 0 || mode == 1; }
    int getLatencySamples() const noexcept { return 0; }
    int getCurrentMode() const noexcept { return currentMode; }

    void setModeChangedCallback (std::function<void (int)> cb) { modeChanged = std::move (cb); }

    void setVth (float) {}
    void setOutputLevel (float) {}
    void setRatio (float) {}
    void setProgramWindow (float) {}
    void setRelease (float) {}
    void setLink (float) {}
    void setKeyHighPass (float) {}
    void setDetectorSource (float) {}
    void setExternalKey (float) {}
    void setNoiseMode (float) {}
    void setDriveOn (bool) {}
    void setDriveAmount (float) {}

    float takeGainReductionLeft() noexcept      { return editorPeakLeft.exchange (0.0f); }
    float takeGainReductionRight() noexcept     { return editorPeakRight.exchange (0.0f); }
    float takeHostGainReductionLeft() noexcept  { return hostPeakLeft.exchange (0.0f); }
    float takeHostGainReductionRight() noexcept { return hostPeakRight.exchange (0.0f); }

private:
    std::function<void (int)> modeChanged;
    double baseRate = 44100.0;
    int currentMode = 0, requestedMode = 0;
    std::atomic<float> editorPeakLeft { 0.0f }, editorPeakRight { 0.0f }, hostPeakLeft { 0.0f }, hostPeakRight { 0.0f };
};
