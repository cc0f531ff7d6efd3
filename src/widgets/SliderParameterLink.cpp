/*
 * Moves a second parameter along with a slider drag, driven by three slider callbacks in turn. The
 * drag start records both starting values and opens the host gesture, each value change writes the
 * parameter, and the drag end closes the gesture. The active flag ties them together, so a drag
 * that did not qualify touches nothing.
 */
#include "widgets/SliderParameterLink.h"

void SliderParameterLink::install (SliderParameterLink& record, juce::Slider& slider,
                                   juce::RangedAudioParameter& linkedParameter, float factor)
{
    record.slider = &slider;
    record.parameter = &linkedParameter;
    record.factor = factor;

    auto* self = &record;
    slider.onDragStart = [self] { self->dragStarted(); };
    slider.onValueChange = [self] { self->valueChanged(); };
    slider.onDragEnd = [self] { self->dragEnded(); };
}

void SliderParameterLink::dragStarted()
{
    // Decided once per drag: letting go of Shift mid-drag keeps the link.
    const auto mods = juce::ModifierKeys::currentModifiers;
    active = mods.isShiftDown() && mods.isLeftButtonDown();
    if (! active || slider == nullptr || parameter == nullptr)
    {
        active = false;
        return;
    }

    startSliderValue = slider->getValue();
    const auto& range = parameter->getNormalisableRange();
    // getValue() is normalised, so it is converted to the plain units in which valueChanged adds
    // the slider's movement.
    startParameterValue =
        range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
    parameter->beginChangeGesture();
}

void SliderParameterLink::valueChanged()
{
    if (! active)
        return;

    const auto& range = parameter->getNormalisableRange();
    // Measured from the drag start, so snapping errors do not add up. With factor -1, a slider
    // going from 2 to 5 takes a parameter from -10 to -13 before limiting.
    const float v = (float) (slider->getValue() - startSliderValue) * factor + startParameterValue;
    const float legal = range.snapToLegalValue (juce::jlimit (range.start, range.end, v));
    parameter->setValueNotifyingHost (range.convertTo0to1 (legal));
}

void SliderParameterLink::dragEnded()
{
    if (! active)
        return;

    parameter->endChangeGesture();
    active = false;
}

void deleteSliderParameterLinks (SliderParameterLinkBlock& block)
{
    if (block == nullptr)
        return;

    // The callbacks hold raw pointers into the block, so they must go before it is freed.
    for (auto& record : *block)
    {
        if (record.slider != nullptr)
        {
            record.slider->onDragStart = nullptr;
            record.slider->onValueChange = nullptr;
            record.slider->onDragEnd = nullptr;
        }
    }
    block.reset();
}
