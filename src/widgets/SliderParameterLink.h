#pragma once

#include <JuceHeader.h>
#include <array>
#include <memory>

// Lets a knob drag a second parameter along: while the knob is dragged with
// Shift and the left button held, the linked parameter moves by the knob's
// change times a factor, as one host gesture. Without Shift the knob behaves
// normally. The knob's own parameter attachment is left alone: it works
// through the slider's listener interface, the link through its callbacks.
struct SliderParameterLink
{
    juce::Slider* slider = nullptr; // null in an empty record
    juce::RangedAudioParameter* parameter = nullptr;
    bool active = false; // decided once, at drag start
    double startSliderValue = 0.0;
    float startParameterValue = 0.0f; // plain value
    float factor = -1.0f;

    // Stores the three values in the record and replaces the slider's
    // onDragStart, onValueChange and onDragEnd by the link's handlers, bound
    // to the record (which therefore must not move while installed).
    static void install (SliderParameterLink& record, juce::Slider& slider, juce::RangedAudioParameter& linkedParameter,
                         float factor);

    void dragStarted();
    void valueChanged();
    void dragEnded();
};

// Links come in blocks of two records, allocated and freed together.
using SliderParameterLinkBlock = std::unique_ptr<std::array<SliderParameterLink, 2>>;

inline SliderParameterLinkBlock makeSliderParameterLinks()
{
    return std::make_unique<std::array<SliderParameterLink, 2>>();
}

// Clears the three callbacks of every slider a record of the block is
// installed on, then frees the block. Nothing when the block is null. Call it
// before the sliders are destroyed.
void deleteSliderParameterLinks (SliderParameterLinkBlock& block);
