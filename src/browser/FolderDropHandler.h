#pragma once

#include <JuceHeader.h>

// What a folder of the tree does with what is dragged onto it. The tree only
// shows folders and keeps itself up to date; the owner of the browser decides
// what a drop means on disk and tells the user when something went wrong. The
// tree view holds one (MTreeView::setDropHandler); without one a folder takes
// no drops.
class FolderDropHandler
{
public:
    struct Outcome
    {
        bool succeeded = false; // done as asked
        bool changed = false;   // something on disk changed
        juce::String title, message;
    };

    virtual ~FolderDropHandler() = default;

    virtual bool isInterestedInDragSource (const juce::var& description, const juce::File& target) = 0;
    virtual bool isInterestedInFileDrag (const juce::StringArray& files, const juce::File& target) = 0;

    // A drag from inside the browser; copy when Shift was held at the drop.
    virtual Outcome drop (const juce::var& description, const juce::File& target, bool copy) = 0;

    // Files dropped from the system: always copied.
    virtual Outcome importFiles (const juce::StringArray& files, const juce::File& target) = 0;

    // Shows an outcome's message to the user.
    virtual void showMessage (const juce::String& title, const juce::String& message) = 0;
};
