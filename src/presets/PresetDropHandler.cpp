/*
 * Serves the browser's drag and drop calls by building a short-lived PresetDragAndDrop on the
 * stored root for each one, so nothing is remembered between a question and the drop that follows
 * it. Results are translated into the interface's Outcome, and messages are not shown by a drop
 * itself: showMessage is a separate call that hands the owner on to the notifier.
 */
#include "presets/PresetDropHandler.h"
#include "presets/PresetDragAndDrop.h"
#include "presets/PresetNotifier.h"

namespace
{
    // Result::file is not carried over; the paths of moved items travel through onMoved instead.
    FolderDropHandler::Outcome outcomeOf (const PresetDragAndDrop::Result& result)
    {
        FolderDropHandler::Outcome outcome;
        outcome.succeeded = result.succeeded;
        outcome.changed = result.changed;
        outcome.title = result.title;
        outcome.message = result.message;
        return outcome;
    }
}

PresetDropHandler::PresetDropHandler (juce::File presetsRoot, const void* boxOwner)
    : root (std::move (presetsRoot)), owner (boxOwner)
{
}

bool PresetDropHandler::isInterestedInDragSource (const juce::var& description, const juce::File& target)
{
    return PresetDragAndDrop (root).isInterestedInDragSource (description, target);
}

bool PresetDropHandler::isInterestedInFileDrag (const juce::StringArray& files, const juce::File& target)
{
    return PresetDragAndDrop (root).isInterestedInFileDrag (files, target);
}

FolderDropHandler::Outcome PresetDropHandler::drop (const juce::var& description, const juce::File& target, bool copy)
{
    PresetDragAndDrop dragAndDrop (root);
    // Has to be set before drop runs, because moves are reported while that call is still working.
    dragAndDrop.onMoved = onMoved;
    return outcomeOf (dragAndDrop.drop (description, target, copy));
}

FolderDropHandler::Outcome PresetDropHandler::importFiles (const juce::StringArray& files, const juce::File& target)
{
    return outcomeOf (PresetDragAndDrop (root).importFiles (files, target));
}

void PresetDropHandler::showMessage (const juce::String& title, const juce::String& message)
{
    PresetNotifier::show (title, message, owner);
}
