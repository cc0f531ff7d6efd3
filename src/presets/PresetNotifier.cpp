/*
 * Shows warning boxes without waiting and remembers each with its owner, so that an owner's boxes
 * can be closed together; an installed recorder takes the message instead. The list and the
 * recorder are shared by all callers and have no lock, so calls belong on the message thread.
 */
#include "presets/PresetNotifier.h"

#include <algorithm>
#include <vector>

namespace
{
    struct OpenBox
    {
        juce::Component::SafePointer<juce::AlertWindow> box;
        const void* owner;
    };

    std::vector<OpenBox>& openBoxes()
    {
        static std::vector<OpenBox> boxes;
        return boxes;
    }

    void forgetClosedBoxes()
    {
        auto& boxes = openBoxes();
        boxes.erase (std::remove_if (boxes.begin(), boxes.end(), [] (const OpenBox& b) { return b.box == nullptr; }),
                     boxes.end());
    }
}

PresetNotifier::Recorder& PresetNotifier::recorderSlot()
{
    static Recorder slot;
    return slot;
}

void PresetNotifier::setRecorder (Recorder recorder) { recorderSlot() = std::move (recorder); }

void PresetNotifier::show (const juce::String& title, const juce::String& text, const void* owner)
{
    if (auto& recorder = recorderSlot())
    {
        recorder (title, text);
        return;
    }

    // As AlertWindow::showMessageBoxAsync shows it (warning icon, the default
    // button, no callback), but kept track of so that it can be closed.
    auto* box = new juce::AlertWindow (title, text, juce::MessageBoxIconType::WarningIcon);
    box->addButton (juce::translate ("OK"), 0, juce::KeyPress (juce::KeyPress::returnKey),
                    juce::KeyPress (juce::KeyPress::escapeKey));
    // The last argument makes the box delete itself on dismissal; the list only watches it.
    box->enterModalState (true, nullptr, true);

    forgetClosedBoxes();
    openBoxes().push_back ({ box, owner });
}

void PresetNotifier::closeBoxesOf (const void* owner)
{
    // Null marks boxes without an owner, which stay open.
    if (owner == nullptr)
        return;

    // Deleting a box nulls its SafePointer but leaves the entry, so the loop stays valid; erasing
    // waits until afterwards.
    for (auto& b : openBoxes())
        if (b.owner == owner && b.box != nullptr)
            delete b.box.getComponent();

    forgetClosedBoxes();
}

int PresetNotifier::getNumOpenBoxes()
{
    forgetClosedBoxes();
    return (int) openBoxes().size();
}
