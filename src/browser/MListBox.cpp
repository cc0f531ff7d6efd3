#include "browser/MListBox.h"

MListBox::MListBox() : juce::ListBox ({}, nullptr) { setMouseClickGrabsKeyboardFocus (true); }

MListBox::~MListBox() = default;

void MListBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    g.fillAll (juce::Colour (0xff555555).withAlpha ((juce::uint8) 0x4c));
}

void MListBox::paintOverChildren (juce::Graphics& g)
{
    // Wider than the list on purpose: the right edge falls outside and only
    // the top, left and bottom edges show, joining the tree beside it.
    g.setColour (juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 0x80));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth() * 1.1f, (float) getHeight()), 1.0f);
}

bool MListBox::keyPressed (const juce::KeyPress& key)
{
    if (onKey != nullptr)
        onKey (key);

    return true;
}
