#pragma once

#include <JuceHeader.h>

// Moves files and folders into the user's trash, so that a desktop can show and
// restore them: the FreeDesktop home trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash), with the item in files/ and an info/NAME.trashinfo
// that records its original path and the deletion date.
//
// A move that can't be made (no trash, an item on another file system) fails
// and leaves the item where it was; nothing is ever deleted permanently in its
// place. Tests substitute the trash folder, or derive and override
// moveToTrash to force a failure.
class PlatformTrash
{
public:
    // The user's home trash.
    PlatformTrash();

    // A trash rooted at the given folder (holding files/ and info/).
    explicit PlatformTrash (juce::File trashFolder);

    virtual ~PlatformTrash();

    struct Outcome
    {
        bool moved = false;
        juce::File trashedItem; // where the item now lies inside files/
        juce::File infoFile;    // its .trashinfo
    };

    // Moves the file or folder (a symbolic link is moved as the link itself)
    // into the trash, creating files/ and info/ when missing. The name in the
    // trash is the item's own, or NAME.2.EXT, NAME.3.EXT and so on when taken.
    virtual Outcome moveToTrash (const juce::File& item);

    const juce::File& getTrashFolder() const noexcept { return trashFolder; }

    // $XDG_DATA_HOME/Trash when that variable holds an absolute path, else
    // ~/.local/share/Trash.
    static juce::File getHomeTrashFolder();

    // Renames from to to without ever replacing something that exists at to:
    // false when to exists (unless it is from itself, as in a rename that
    // changes only the letter case on a case-insensitive file system) or the
    // rename fails, for example across file systems. Nothing is copied.
    static bool renameWithoutReplacing (const juce::File& from, const juce::File& to);

    // The text of a .trashinfo for the item deleted at the given local time.
    static juce::String makeTrashInfo (const juce::File& originalItem, juce::Time deletionTime);

    // The original path a .trashinfo records, or juce::File() when it has none.
    static juce::File readOriginalPath (const juce::File& infoFile);

private:
    juce::File trashFolder;

    JUCE_DECLARE_NON_COPYABLE (PlatformTrash)
};
