#pragma once

#include <JuceHeader.h>

// Look of the text editors in the browser's name panels: a translucent black
// background; outline and caret as the V4 look draws them.
class TreeEditorLAF : public juce::LookAndFeel_V4
{
public:
    TreeEditorLAF() = default;
    ~TreeEditorLAF() override = default;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TreeEditorLAF)
};
