#pragma once

#include <JuceHeader.h>
#include <functional>

// The preset list of the browser. Every key goes to onKey and is then taken
// as used, so the list's own navigation never runs and no key reaches the
// components behind it.
class MListBox : public juce::ListBox
{
public:
    MListBox();
    ~MListBox() override;

    std::function<bool (const juce::KeyPress&)> onKey;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MListBox)
};
