#include "presets/PresetNotifier.h"

PresetNotifier::Recorder& PresetNotifier::recorderSlot()
{
    static Recorder slot;
    return slot;
}

void PresetNotifier::setRecorder (Recorder recorder)
{
    recorderSlot() = std::move (recorder);
}

void PresetNotifier::show (const juce::String& title, const juce::String& text)
{
    if (auto& recorder = recorderSlot())
    {
        recorder (title, text);
        return;
    }

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, {}, nullptr, nullptr);
}
