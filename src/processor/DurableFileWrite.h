#pragma once

#include <JuceHeader.h>

// Whole-file writes that survive a crash or a power loss at any moment: the
// reader finds either the old content or the new one, never an empty or a
// partly written file.
//
// The bytes go into a hidden temporary file beside the target (its name
// shortened where needed, so that it fits wherever the target's name fits),
// which is flushed to the disk, then renamed over the target; the folder is flushed
// before and after the rename, so that the rename itself is on the disk when
// the call returns. False when anything failed: before the rename the target
// is then as it was; a failed flush after it is reported all the same,
// although the new content is in place. No temporary file is left behind. An empty block is refused (JUCE's
// own replace would delete the file), and so is a folder as the target.
bool replaceFileContentDurably (const juce::File& file, const juce::MemoryBlock& bytes);
