/*
 * Builds the editor's popup menu, turns a chosen guide id into a file to open, and writes a window
 * size into a preset file. The menu code only assigns item ids and texts from the state passed in.
 * For a guide, the id goes through GuideFiles::forItem to openGuideFile, which opens the file or
 * shows a warning. Saving the size is separate: it reads the preset into an XML tree, edits that
 * tree and replaces the file's content. The functions keep no state between calls.
 */
#include "editor/EditorMenu.h"
#include "presets/PresetList.h"
#include "processor/Identifiers.h"
#include "processor/PlatformOpener.h"
#include "processor/PlatformPaths.h"
#include "processor/StateBytes.h"

namespace EditorMenu
{
    juce::PopupMenu buildGuideVariantMenu (int darkId, int printId)
    {
        juce::PopupMenu m;
        m.addItem (darkId, "Dark");
        m.addItem (printId, "Print");
        return m;
    }

    // The value 1 means off and every other value counts as on, so an unexpected 0 shows "Labels
    // are ON" and the next switch value is 1. From there the values alternate between 2 and 1.
    juce::String labelItemText (int v) { return v == 1 ? "Labels are OFF" : "Labels are ON"; }
    bool labelItemTicked (int v) { return v != 1; }
    int nextLabelSwitchValue (int v) { return v == 1 ? 2 : 1; }

    juce::PopupMenu buildMenu (int labelSwitchValue, bool helpBarOn)
    {
        juce::PopupMenu manuals;
        manuals.addItem (quickGuidesItem, "Quick Guides");
        manuals.addSubMenu ("EN", buildGuideVariantMenu (guideEnDark, guideEnPrint));
        manuals.addSubMenu ("DE", buildGuideVariantMenu (guideDeDark, guideDePrint));
        manuals.addSubMenu ("JA", buildGuideVariantMenu (guideJaDark, guideJaPrint));

        // A popup menu reports a chosen item by id alone, whatever submenu it sits in, so ids must
        // be unique across the whole tree and not 0, which JUCE returns for a dismissed menu.
        juce::PopupMenu menu;
        menu.addItem (aboutItem, "About");
        menu.addSubMenu ("Manuals", manuals);
        menu.addItem (labelSwitchItem, labelItemText (labelSwitchValue), true, labelItemTicked (labelSwitchValue));
        menu.addItem (tooltipSwitchItem, helpBarOn ? "Tooltip is ON" : "Tooltip is OFF", true, helpBarOn);
        menu.addItem (openPresetFolderItem, "Open Preset Folder");
        menu.addItem (setDefaultSizeItem, "Set Default Size");
        return menu;
    }

    // An id outside the guide range gives an empty File, which openGuideFile answers with the
    // warning.
    juce::File GuideFiles::forItem (int itemId) const
    {
        if (itemId < guideEnPrint || itemId > guideJaDark)
            return {};
        // The index is the id's distance from guideEnPrint, so the ids must be consecutive and in
        // the order makeGuideFiles fills the array.
        return files[(size_t) (itemId - guideEnPrint)];
    }

    GuideFiles makeGuideFiles (const juce::File& userGuidesFolder)
    {
        // Only builds a path; whether the file exists is checked when it is opened.
        const auto guide = [&] (const char* suffix)
        { return userGuidesFolder.getChildFile (productFileName + " User Guide-" + suffix); };

        GuideFiles g;
        g.files = { guide ("EN.pdf"),   guide ("DE.pdf"),   guide ("JA.pdf"),
                    guide ("EN_D.pdf"), guide ("DE_D.pdf"), guide ("JA_D.pdf") };
        return g;
    }

    juce::File getUserGuidesFolder() { return PlatformPaths::getProductDocumentsFolder().getChildFile ("User Guides"); }

    juce::File getPresetsFolder() { return PlatformPaths::getProductDocumentsFolder().getChildFile ("Presets"); }

    // The result tells whether the file was there, not whether a viewer managed to open it.
    bool openGuideFile (const juce::File& guide)
    {
        if (guide != juce::File() && guide.existsAsFile())
        {
            PlatformOpener::open (guide);
            return true;
        }

        showMissingFileWarning();
        return false;
    }

    void showMissingFileWarning()
    {
        auto label = std::make_unique<juce::Label>();
        label->setText ("File does not exist!", juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colour (0xfff5f5f5));
        // The dialog takes its size from its content, so the label needs one before the launch.
        label->setSize (300, 200);

        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "WARNING";
        options.dialogBackgroundColour = juce::Colour (0xff555555);
        // Ownership passes to the dialog, which outlives this function because launchAsync returns
        // at once.
        options.content.setOwned (label.release());
        options.launchAsync();
    }

    bool saveDefaultSizeInto (const juce::File& defaultPreset, float width, float height)
    {
        if (defaultPreset == juce::File())
            return false;

        auto root = StateBytes::readFile (defaultPreset);
        if (root == nullptr)
            return false;

        bool widthFound = false, heightFound = false;
        for (auto* child : root->getChildIterator())
        {
            // The id is read by position, so an entry is recognised only if its id is the first
            // attribute.
            if (child->isTextElement() || ! child->getTagName().equalsIgnoreCase (extraTypeName)
                || child->getNumAttributes() == 0)
                continue;

            const auto id = child->getAttributeValue (0);
            if (id == qx_k417_wwidth)
            {
                // The loop goes on after a match, so duplicate entries all get the new size.
                child->setAttribute (valuePropertyName, (double) width);
                widthFound = true;
            }
            else if (id == qx_k417_wheight)
            {
                child->setAttribute (valuePropertyName, (double) height);
                heightFound = true;
            }
        }

        // A preset without size entries gets the size asked for, not the
        // design size: otherwise the first use of the item would change
        // nothing that new instances see.
        if (! widthFound)
        {
            auto* e = root->createNewChildElement (extraTypeName);
            // The id is set before the value so that it becomes attribute 0, where the loop above
            // looks for it on the next save.
            e->setAttribute (idPropertyName, qx_k417_wwidth);
            e->setAttribute (valuePropertyName, (double) width);
        }
        if (! heightFound)
        {
            auto* e = root->createNewChildElement (extraTypeName);
            e->setAttribute (idPropertyName, qx_k417_wheight);
            e->setAttribute (valuePropertyName, (double) height);
        }

        juce::MemoryBlock out;
        StateBytes::write (*root, out);
        return PresetList::replaceFileContent (defaultPreset, out);
    }
}
