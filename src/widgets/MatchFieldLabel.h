#pragma once

#include <JuceHeader.h>

// A label drawn over the dark read-out field of the panel (the gain-match read-outs).
class MatchFieldLabel : public juce::Label
{
public:
    MatchFieldLabel();
    ~MatchFieldLabel() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::Image& getBackground() const noexcept { return background; }

private:
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatchFieldLabel)
};
