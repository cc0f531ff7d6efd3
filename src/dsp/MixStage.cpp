#include "dsp/MixStage.h"
#include "dsp/BufferHelpers.h"

MixStage::MixStage()
{
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    mixer.setWetLatency (0.0);
    mixer.setWetMixProportion (wetProportion);
}

void MixStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    preparedChannels = (int) spec.numChannels;
    preparedBlock = (int) spec.maximumBlockSize;

    wetBuffer.setSize (preparedChannels, preparedBlock);
    wetBuffer.clear();

    // prepare() sizes the mixer's dry buffer, updates its gains and resets
    // its ramps onto the current proportion.
    if (spec.numChannels > 0 && spec.sampleRate > 0.0)
        mixer.prepare (spec);
}

void MixStage::setWetMix (float dryFraction)
{
    const float proportion = juce::jlimit (0.0f, 1.0f, 1.0f - dryFraction);
    wetProportion = (double) proportion;
    mixer.setWetMixProportion (wetProportion);
}

void MixStage::process (juce::AudioBuffer<double>& target)
{
    const int n = target.getNumSamples();
    const int channels = target.getNumChannels();

    // The mixer's dry buffer holds one prepared block of prepared channels;
    // anything else would overrun it. The engine never sends such a block
    // (it works in chunks of the prepared size); should one come anyway, the
    // wet signal goes out unmixed.
    const bool fits = n >= 1 && n <= preparedBlock && channels >= 1 && channels <= preparedChannels
        && wetBuffer.getNumSamples() == n && wetBuffer.getNumChannels() <= preparedChannels;

    if (fits)
    {
        mixer.pushDrySamples (juce::dsp::AudioBlock<const double> (target));
        mixer.mixWetSamples (juce::dsp::AudioBlock<double> (wetBuffer));
    }

    if (&target != &wetBuffer)
        copyBufferResizing (wetBuffer, target);
}
