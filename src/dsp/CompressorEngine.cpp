#include "dsp/CompressorEngine.h"

void CompressorEngine::prepare (double rate, int, int)
{
    baseRate = rate;
}

void CompressorEngine::setOversamplingMode (int mode)
{
    requestedMode = mode;
    const int effective = isModeAvailable (mode) ? mode : 0;
    if (effective == currentMode)
        return;
    currentMode = effective;
    if (modeChanged)
        modeChanged (currentMode);
}

void CompressorEngine::processOversampledBlock (juce::AudioBuffer<double>&, const juce::AudioBuffer<double>*) {}
