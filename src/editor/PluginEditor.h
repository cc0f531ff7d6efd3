#pragma once

#include <JuceHeader.h>

#include "editor/EditorLayout.h"
#include "editor/EditorMenu.h"
#include "editor/PluginGUI.h"
#include "editor/PopupMenuLookAndFeel.h"
#include "editor/VersionWindowGui.h"
#include "widgets/ButtonLAF.h"

class PluginProcessor;

// The window the host shows for one instance. It holds the main panel, which
// fills it, and adds what lies around and above it: the size rules (fixed
// aspect, limits from the display, a size kept in the state between
// openings), the menu button and its menu, the help bar along the bottom, the
// About window over a blurred picture of the editor, and the typefaces of the
// whole interface.
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Button::Listener,
                     public juce::Slider::Listener,
                     public juce::MultiTimer
{
public:
    explicit PluginEditor (PluginProcessor&);
    ~PluginEditor() override;

    static constexpr int mainTimer = 0;
    static constexpr int mainTimerMs = 100;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    int getControlParameterIndex (juce::Component&) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override {}
    void timerCallback (int timerID) override;

    // Flips the process-wide help-bar switch and writes it to the settings file.
    void toggleTooltips();

    // Opens the About window over a blurred snapshot of the editor.
    void showAboutOverlay();

    // Performs a chosen menu item; 0 (dismissed) and unknown ids do nothing.
    void handleMenuResult (int itemId);

    // Builds the menu as the menu button shows it.
    juce::PopupMenu buildMenu();

    // Opens a guide with the system's viewer, or warns that it is missing.
    void openGuideFile (const juce::File& guide);

    // The "Set Default Size" write into the Default preset.
    void saveDefaultSize (float width, float height);

    //==============================================================================
    // For the tests.
    PluginGUI& getMainPanel() noexcept { return mainPanel; }
    VersionWindowGui& getAboutWindow() noexcept { return aboutWindow; }
    juce::ToggleButton& getMenuButton() noexcept { return menuButton; }
    LAFs::ButtonLAF& getMenuButtonLAF() noexcept { return menuButtonLAF; }
    PopupMenuLookAndFeel& getMenuLookAndFeel() noexcept { return menuLookAndFeel; }
    const juce::String& getHelpKey() const noexcept { return helpKey; }
    const juce::String& getHelpText() const noexcept { return helpText; }
    juce::Rectangle<float> getHelpBarArea() const noexcept { return helpBarArea; }
    const juce::Image& getAboutBackdrop() const noexcept { return aboutBackdrop; }
    const EditorMenu::GuideFiles& getGuideFiles() const noexcept { return guideFiles; }
    juce::Typeface::Ptr getHelpBarTypeface() const noexcept { return helpBarTypeface; }

private:
    void restoreWindowSize();
    void updateSizeLimits();
    void setUpMenuButton();
    void repaintHelpBar();
    void updateHelpText (const juce::String& key);
    void showVersionWindow (bool controlsVisible);
    void stampVersion();
    void followUpPresetChange();

    // The user area of the display the editor is on (or of all displays when
    // none holds it) and that display's whole area; empty without displays.
    juce::Rectangle<int> findUserArea (juce::Rectangle<int>* displayArea) const;

    //==============================================================================
    PluginProcessor& pluginProcessor;
    juce::Rectangle<float> helpBarArea;
    juce::String helpKey;
    int appliedHelpBarSwitch = -1;
    juce::Time lastTogglePress;
    juce::String helpText;
    juce::Typeface::Ptr helpBarTypeface;
    LAFs::ButtonLAF menuButtonLAF { 18, 0, 1 };
    juce::ToggleButton menuButton;

    // The area of the display the limits were taken from. A Display pointer
    // would not do: the display list is rebuilt whenever monitors change.
    juce::Rectangle<int> currentDisplayArea;

    PluginGUI mainPanel;
    juce::Image aboutBackdrop;
    const juce::Colour aboutTint { 0xff232323 };
    VersionWindowGui aboutWindow;
    PopupMenuLookAndFeel menuLookAndFeel;
    EditorMenu::GuideFiles guideFiles;
    juce::Typeface::Ptr interfaceTypeface;

    // The constrainer the base editor installs; the limits are only applied
    // while it is the one in use.
    juce::ComponentBoundsConstrainer* ownConstrainer = nullptr;
    bool menuOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
