/*
 * Runs the window that wraps the main panel: it opens at a size read from the state, follows the
 * display's limits, and draws the help bar and the blurred About backdrop. Much of the work is
 * polled: presses and menu items set flags or switches, and timerCallback applies them on its next
 * tick, about 100 ms apart. Sizes travel the other way: the destructor, a preset change and the
 * menu write the current width and height back, and restoreWindowSize reads them for the next
 * editor. Menu choices arrive asynchronously and end in handleMenuResult.
 */
#include "editor/PluginEditor.h"
#include "processor/EditorFactory.h"
#include "editor/HelpTexts.h"
#include "processor/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/PlatformOpener.h"
#include "processor/PlatformPaths.h"
#include "processor/PluginProcessor.h"
#include "processor/StateBytes.h"
#include "resources/ResourceAliases.h"

namespace
{
    const juce::String qx_k417_glbl_btn { "qx_k417_glbl_btn" };
    // Written into the state by stampVersion. The version label in PluginGUI.cpp spells the same
    // number in its own string, so the two have to change together.
    const juce::String programVersion { "1.0.12" };

    int labelSwitchOf (PluginProcessor& p)
    {
        // "InvalidTree" for a missing preset or entry reads as 0.
        return p.getDefaultPresetValue (qx_k417_glbl_btn, extraTypeName).toString().getIntValue();
    }
}

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p), pluginProcessor (p), mainPanel (p), aboutWindow (p)
{
    // The base class has installed its own constrainer by now. updateSizeLimits compares against
    // this pointer, so the limits are left alone once another constrainer has taken its place.
    ownConstrainer = getConstrainer();

    setName ("Main editor");

    if (WrapperChecks::isAAX (pluginProcessor.wrapperType) && ! pluginProcessor.stateHasExtra())
    {
        // A fresh AAX instance gets the Default preset when its editor first
        // opens; the other wrappers load it in the processor's constructor.
        auto& presets = pluginProcessor.getPresetList();
        // The preset list gets the tree and the undo manager before the scan, which is the step
        // that brings the Default preset in. The panel was built in the initialiser list, before
        // any of this, so its preset name is refreshed afterwards.
        presets.setValueTreeState (&pluginProcessor.getValueTreeState());
        presets.setUndoManager (&pluginProcessor.getUndoManager());
        presets.scanPresetFiles (pluginProcessor);
        mainPanel.getPresetManager().updatePresetNameDisplay();
    }

    // Fonts resolve through the default look-and-feel, so that is where the
    // interface's typeface goes (and on this editor's own look, should it
    // have one of its own).
    if (auto face = juce::Typeface::createSystemTypefaceFor (BinaryData::SFPRODISPLAYREGULAR_ttf,
                                                             (size_t) BinaryData::SFPRODISPLAYREGULAR_ttfSize))
    {
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (face);
        if (&getLookAndFeel() != &juce::LookAndFeel::getDefaultLookAndFeel())
            getLookAndFeel().setDefaultSansSerifTypeface (face);
    }

    guideFiles = EditorMenu::makeGuideFiles (EditorMenu::getUserGuidesFolder());

    restoreWindowSize();
    updateSizeLimits();
    // setBounds does nothing when the bounds are unchanged. One extra pixel each way makes the
    // second restore a real size change, so resized runs again now that the panel is a child and
    // the limits are set.
    setBounds (getX(), getY(), getWidth() + 1, getHeight() + 1);
    restoreWindowSize();

    setUpMenuButton();
    menuButton.setName (tt_menu);
    menuButton.setWantsKeyboardFocus (false);

    addChildComponent (aboutWindow);

    startTimer (mainTimer, mainTimerMs);

    stampVersion();

    addMouseListener (this, true);

    helpBarTypeface = juce::Typeface::createSystemTypefaceFor (BinaryData::OswaldRegular_ttf,
                                                               (size_t) BinaryData::OswaldRegular_ttfSize);

    repaintHelpBar();
}

PluginEditor::~PluginEditor()
{
    // The next editor of this instance, and a project saved after closing,
    // keep the size the window had.
    pluginProcessor.setStateChildValue (getWidth(), qx_k417_wwidth, extraTypeName);
    pluginProcessor.setStateChildValue (getHeight(), qx_k417_wheight, extraTypeName);

    // A menu still open holds on to this editor's menu look-and-feel; it is
    // closed now rather than at its next check for the deleted editor.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    stopTimer (mainTimer);
    removeMouseListener (this);
    menuButton.removeListener (this);
    menuButton.setLookAndFeel (nullptr);
}

//==============================================================================
juce::Rectangle<int> PluginEditor::findUserArea (juce::Rectangle<int>* displayArea) const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* d = displays.getDisplayForRect (getScreenBounds()))
    {
        if (displayArea != nullptr)
            *displayArea = d->totalArea;
        return d->userArea;
    }

    // No display holds the window: the caller's rectangle is emptied, which moved() takes as
    // unknown and leaves the limits alone. The returned bounds span the user areas of the displays
    // together.
    if (displayArea != nullptr)
        *displayArea = {};
    return displays.getTotalBounds (true);
}

void PluginEditor::restoreWindowSize()
{
    // The entries come from a host project or a preset: read them with the
    // state's own number parser (JUCE's overflows on long exponents); what is
    // no number counts as missing.
    const auto storedSide = [this] (const juce::String& id)
    {
        const auto text = pluginProcessor.getStateChildValue (id, extraTypeName).toString();
        return (float) StateBytes::parseParameterValue (text).value_or (0.0);
    };
    const auto w = storedSide (qx_k417_wwidth), h = storedSide (qx_k417_wheight);

    const auto size = EditorLayout::openingSize (w, h, findUserArea (nullptr));
    setBounds (getX(), getY(), size.x, size.y);

    if (auto* c = getConstrainer())
        c->setFixedAspectRatio (EditorLayout::aspectRatio);

    repaint();
}

void PluginEditor::updateSizeLimits()
{
    setResizable (true, true);

    const auto userArea = findUserArea (&currentDisplayArea);
    const auto limits = EditorLayout::limitsFor (userArea);

    // Without a display there is nothing to take limits from; the window
    // keeps the design size and no limits are set.
    if (limits.valid && getConstrainer() == ownConstrainer)
        setResizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);

    addAndMakeVisible (mainPanel);
}

void PluginEditor::moved()
{
    juce::Rectangle<int> displayArea;
    findUserArea (&displayArea);
    // Limits are taken anew when the window has landed on a display with another area.
    // updateSizeLimits then stores that area, so further moves on the same display stop at this
    // comparison.
    if (! displayArea.isEmpty() && displayArea != currentDisplayArea)
        updateSizeLimits();
}

void PluginEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    mainPanel.setBounds (0, 0, w, h);
    aboutWindow.setBounds (EditorLayout::aboutWindowBounds (w, h));

    const auto menu = EditorLayout::menuButtonBounds (w, h);
    menuButton.setBounds (menu);
    menuButtonLAF.setImageGeometry ((float) menu.getWidth(), (float) menu.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);

    helpBarArea = EditorLayout::helpBarArea (w, h);
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));

    if (aboutWindow.aboutShown != 0)
    {
        if (aboutBackdrop.isValid() && ! g.getClipBounds().isEmpty())
            g.drawImage (aboutBackdrop, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

        // setColour replaces the opacity with the colour's own, so setOpacity has to follow it.
        // The tint covers the blurred picture at 20 percent.
        g.setColour (aboutTint);
        g.setOpacity (0.2f);
        g.fillAll();
    }

    helpBarArea = EditorLayout::helpBarArea (getWidth(), getHeight());
}

void PluginEditor::paintOverChildren (juce::Graphics& g)
{
    // The bar is drawn over the children because the panel fills the whole window and is opaque;
    // painted in paint() it would be hidden behind the panel.
    if (GlobalSettings::helpBarOn.load() == 0)
        return;

    auto font = juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    if (helpBarTypeface != nullptr)
        font = juce::Font (helpBarTypeface);
    font.setHeight (helpBarArea.getHeight() * 0.5f);
    font.setHorizontalScale (1.05f);

    const auto box = EditorLayout::helpBarBox (helpBarArea);
    const float corner = EditorLayout::helpBarCornerSize (getHeight());

    g.setColour (juce::Colour (0xff000000));
    g.fillRoundedRectangle (box, corner);

    g.setColour (juce::Colour (0xff555555));
    g.setOpacity (0.7f);
    g.drawRoundedRectangle (box, corner, 1.0f);

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (font);
    g.drawFittedText (helpText, EditorLayout::helpTextRectangle (helpBarArea), juce::Justification::centred, 2, 0.8f);
}

//==============================================================================
void PluginEditor::updateHelpText (const juce::String& key)
{
    // Looked up again on each tick even for the same key, because several texts depend on
    // parameter values. The comparison below keeps an unchanged text from causing a repaint.
    const auto newText = key.isEmpty() ? juce::String() : helpTextForProcessor (pluginProcessor, key);
    if (newText != helpText)
    {
        helpText = newText;
        repaint (EditorLayout::helpBarRepaintArea (helpBarArea));
    }
}

void PluginEditor::repaintHelpBar()
{
    // The switch is shared by the editors of the process, so another window may have flipped it;
    // comparing with the last applied value catches that from the timer.
    const int on = GlobalSettings::helpBarOn.load();
    if (on != appliedHelpBarSwitch)
    {
        appliedHelpBarSwitch = on;
        repaint (EditorLayout::helpBarRepaintArea (helpBarArea));
    }
}

void PluginEditor::toggleTooltips()
{
    GlobalSettings::toggleHelpBar();
    repaintHelpBar();
}

void PluginEditor::followUpPresetChange()
{
    // A loaded preset brings the size entries of the moment it was saved;
    // the current size goes back into the state so the window never changes
    // size because of a preset. This runs in the timer: painting only draws.
    auto& manager = mainPanel.getPresetManager();
    if (manager.presetWasSet != 1)
        return;

    // Lowered before the follow-up, so one load is handled once.
    manager.presetWasSet = 0;
    pluginProcessor.setStateChildValue (getWidth(), qx_k417_wwidth, extraTypeName);
    pluginProcessor.setStateChildValue (getHeight(), qx_k417_wheight, extraTypeName);
    manager.clearRedDot();
    // Brings the meter face, VU speed and labels in line at once instead of at the panel's next
    // 500 ms tick.
    mainPanel.syncFromProcessor();
}

void PluginEditor::timerCallback (int timerID)
{
    if (timerID != mainTimer)
        return;

    // aboutShown is the request and lastAppliedShown what was last put on screen. Opening and
    // closing both go through this comparison, and the two are equal again after one tick.
    if (aboutWindow.aboutShown != aboutWindow.lastAppliedShown)
    {
        showVersionWindow (aboutWindow.aboutShown == 0);
        aboutWindow.lastAppliedShown = aboutWindow.aboutShown;
        repaint();
    }

    followUpPresetChange();

    repaintHelpBar();

    if (GlobalSettings::helpBarOn.load() != 0)
    {
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        // While a mouse button is held the key stays at the pressed control, set in mouseDown, so
        // the text keeps following a drag after the pointer has left the control.
        if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        {
            const auto local = getLocalPoint (nullptr, mouse.getScreenPosition()).toInt();
            if (getLocalBounds().contains (local))
            {
                auto* c = getComponentAt (local);
                helpKey = c != nullptr ? c->getName() : juce::String();
            }
            else
            {
                helpKey = {};
            }
        }

        updateHelpText (helpKey);
    }
}

void PluginEditor::showVersionWindow (bool controlsVisible)
{
    aboutWindow.setVisible (! controlsVisible);
    menuButton.setVisible (controlsVisible);
    mainPanel.setVisible (controlsVisible);
}

void PluginEditor::mouseDown (const juce::MouseEvent& e)
{
    // A press outside the link closes About by clearing the flag; the timer then swaps the
    // components. press.aboutShown further down is read after this, so the closing press itself
    // counts as made with About closed.
    if (aboutWindow.aboutShown != 0 && ! aboutWindow.link.isMouseOver (false))
        aboutWindow.aboutShown = 0;

    EditorLayout::Press press;
    press.position = e.getEventRelativeTo (this).getPosition();
    press.time = e.eventTime;
    press.rightButtonDown = juce::ModifierKeys::currentModifiers.isRightButtonDown();
    press.onEditorOrPanel = e.eventComponent == this || e.eventComponent == &mainPanel;
    press.browserOpen = mainPanel.getPresetManager().isBrowserOpen();
    press.aboutShown = aboutWindow.aboutShown != 0;

    if (EditorLayout::pressTogglesHelpBar (press, lastTogglePress, getWidth(), getHeight()))
    {
        lastTogglePress = e.eventTime;
        toggleTooltips();
        return;
    }

    if (e.eventComponent != nullptr)
        helpKey = e.eventComponent->getName();
}

void PluginEditor::setUpMenuButton()
{
    menuButton.setClickingTogglesState (true);
    menuButton.setLookAndFeel (&menuButtonLAF);
    menuButton.addListener (this);
    addAndMakeVisible (menuButton);
}

void PluginEditor::stampVersion()
{
    // The stored value has to be read before the last line overwrites it with programVersion, or
    // the processor would take the running version for the previous one.
    const auto stored = pluginProcessor.getStateChildValue (qx_k417_version, extraTypeName);
    // A missing entry reads as "-1"; the previous version is then unknown.
    pluginProcessor.setPreviousVersion (stored.toString() == "-1" ? juce::String() : stored.toString());
    pluginProcessor.setStateChildValue (programVersion, qx_k417_version, extraTypeName);
}

int PluginEditor::getControlParameterIndex (juce::Component& c)
{
    // Controls carry their parameter ID as name, and the panel names its hot spots after their
    // knob, so a host asking about a hot spot is led to the knob's parameter.
    if (auto* param = pluginProcessor.getValueTreeState().getParameter (c.getName()))
        return param->getParameterIndex();
    return -1;
}

//==============================================================================
void PluginEditor::showAboutOverlay()
{
    // The picture has to be taken while the panel is still visible. With aboutShown at 0 the call
    // below passes true and keeps the panel up; setting the flag then lets the next timer tick
    // swap in the About window.
    const auto snapshot = createComponentSnapshot (getLocalBounds(), true, 1.0f);

    showVersionWindow (aboutWindow.aboutShown == 0);
    aboutWindow.aboutShown = 1;

    // createCopy makes separate pixels. A plain Image copy would share them with the snapshot, and
    // the kernel would read pixels it has already blurred.
    aboutBackdrop = snapshot.createCopy();
    juce::ImageConvolutionKernel kernel (7);
    kernel.createGaussianBlur (3.0f);
    kernel.applyToImage (aboutBackdrop, snapshot, getLocalBounds());
}

juce::PopupMenu PluginEditor::buildMenu()
{
    auto menu = EditorMenu::buildMenu (labelSwitchOf (pluginProcessor), GlobalSettings::helpBarOn.load() != 0);
    menu.setLookAndFeel (&menuLookAndFeel);
    return menu;
}

void PluginEditor::buttonClicked (juce::Button* b)
{
    if (b != &menuButton)
        return;

    menuLookAndFeel.setMenuFontHeight ((float) getHeight() * 0.025f);

    juce::Component::SafePointer<PluginEditor> safeThis (this);
    menuOpen = true;
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (*this),
                               [safeThis] (int result)
                               {
                                   // The result comes after buttonClicked has returned, by which
                                   // time the editor may be gone. A dismissed menu reports 0,
                                   // which handleMenuResult ignores.
                                   if (safeThis == nullptr)
                                       return;
                                   safeThis->menuOpen = false;
                                   safeThis->handleMenuResult (result);
                               });
}

void PluginEditor::handleMenuResult (int id)
{
    switch (id)
    {
        case EditorMenu::aboutItem:
            pluginProcessor.updateInfoStrings();
            showAboutOverlay();
            break;

        case EditorMenu::guideEnPrint:
        case EditorMenu::guideDePrint:
        case EditorMenu::guideJaPrint:
        case EditorMenu::guideEnDark:
        case EditorMenu::guideDeDark:
        case EditorMenu::guideJaDark:
            openGuideFile (guideFiles.forItem (id));
            break;

        case EditorMenu::quickGuidesItem:
            if (juce::String (EditorMenu::quickGuideUrl).isNotEmpty())
                PlatformOpener::open (juce::String (EditorMenu::quickGuideUrl));
            break;

        case EditorMenu::openPresetFolderItem:
        {
            const auto folder = EditorMenu::getPresetsFolder();
            if (folder != juce::File() && folder.isDirectory())
                PlatformOpener::open (folder);
            break;
        }

        case EditorMenu::setDefaultSizeItem:
            // Two places are written: the Default preset and, through storeWindowSize, this
            // instance's own state.
            saveDefaultSize ((float) getWidth(), (float) getHeight());
            mainPanel.storeWindowSize();
            pluginProcessor.setHostNotify (true);
            break;

        case EditorMenu::labelSwitchItem:
        {
            // Going by the Default preset, 1 becomes 2 and 2 becomes 1. The value goes there and
            // into the live state. syncFromProcessor reads the Default preset, so it has to come
            // after that write to switch the labels at once.
            const int newValue = EditorMenu::nextLabelSwitchValue (labelSwitchOf (pluginProcessor));
            pluginProcessor.setDefaultPresetValue (newValue, qx_k417_glbl_btn, extraTypeName, newValue);
            pluginProcessor.setStateChildValue (newValue, qx_k417_glbl_btn, extraTypeName);
            pluginProcessor.setHostNotify (true);
            mainPanel.syncFromProcessor();
            break;
        }

        case EditorMenu::tooltipSwitchItem:
            toggleTooltips();
            break;

        default:
            break;
    }
}

void PluginEditor::openGuideFile (const juce::File& guide) { EditorMenu::openGuideFile (guide); }

void PluginEditor::saveDefaultSize (float width, float height)
{
    EditorMenu::saveDefaultSizeInto (pluginProcessor.getPresetList().findDefaultPresetFile(), width, height);
}

//==============================================================================
juce::AudioProcessorEditor* createEditorFor (PluginProcessor& processor) { return new PluginEditor (processor); }
