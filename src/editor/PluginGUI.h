/*
 * Declares the control panel as one component whose controls, their drawing objects and their
 * parameter links are plain members, so their declaration order sets how they are built and torn
 * down. User input arrives through the mouse, button and slider callbacks, while the attachments
 * carry values between most controls and the processor's parameters in both directions. Work that
 * is not driven by input arrives through one timer callback, told apart by id. The private placing
 * helpers turn layout rectangles into bounds, and the public getters hand out references to the
 * live members rather than copies.
 */
#pragma once

#include <JuceHeader.h>
#include <array>
#include <memory>

#include "presets/MPresetManager.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "widgets/ButtonLAF.h"
#include "widgets/GRMeter.h"
#include "widgets/IOMeter.h"
#include "widgets/MSlider.h"
#include "widgets/MatchFieldLabel.h"
#include "widgets/MToggleButton.h"
#include "widgets/PanelGeometry.h"
#include "widgets/SliderLAF.h"
#include "widgets/SliderParameterLink.h"

// The main panel: the whole control surface of the editor window. It draws
// the faceplate, owns every knob, switch, hot spot and meter, binds them to
// the processor's parameters and lays them out from the 1530 x 1124
// reference layout scaled to its current size.
//
// Members are declared so that they are destroyed in a safe order: each
// look-and-feel before its control (the control goes first), and the
// attachments last (they go before their controls).
class PluginGUI : public juce::AudioProcessorEditor,
                  public juce::Button::Listener,
                  public juce::Slider::Listener,
                  public juce::MultiTimer
{
public:
    explicit PluginGUI (PluginProcessor&);
    ~PluginGUI() override;

    // A juce::MultiTimer knows its timers only by id and passes that id to timerCallback, so these
    // values must differ from each other but need not be consecutive. Starting an id that is
    // already running restarts that timer with the new interval.
    static constexpr int notifyAndSoloTimer = 0;
    static constexpr int syncTimer = 1;
    static constexpr int readoutTimer = 7;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    // One handler serves all buttons this object is registered with, so the pointer is what tells
    // them apart.
    void buttonClicked (juce::Button*) override;
    // JUCE also calls this for values set from code, unless they are set with
    // dontSendNotification. Moving another slider from here can therefore lead back into this
    // method.
    void sliderValueChanged (juce::Slider*) override;
    // JUCE sends this before the first value change of a drag, so values from before the gesture
    // can still be read here.
    void sliderDragStarted (juce::Slider*) override;
    // JUCE runs timer callbacks on the message thread, so components may be touched without a
    // lock, but slow work here holds up the whole interface.
    void timerCallback (int timerID) override;

    // Every 500 ms, once at construction, and by the editor after a preset
    // load or the label switch.
    void syncFromProcessor();

    // The editor's "Set Default Size": the window size into the state.
    void storeWindowSize();

    // Ctrl+Alt over the knobs passes the wet signal alone; releasing both keys ends it.
    void beginWetSolo (MSlider& k1, MSlider& k2, MSlider& k3);
    void endWetSolo (MSlider& k1, MSlider& k2, MSlider& k3);

    // The area of the IO meter's face that switches between VU and peak face.
    juce::Rectangle<float> getMeterClickArea() const;

    //==============================================================================
    // Access for the editor and the tests.
    int getIoMeterMode() const noexcept { return ioMeterMode; }
    MPresetManager& getPresetManager() noexcept { return presetManager; }
    bool isMono() const noexcept { return mono; }
    // A default-constructed juce::Image is null, so this stays false until monoOverlay has been
    // given a real image.
    bool isMonoOverlayLoaded() const noexcept { return monoOverlay.isValid(); }

    // These getters return the members themselves, so a caller must not keep a reference after the
    // panel is deleted.
    MToggleButton& getDumpInfoButton() noexcept { return dumpInfoButton; }
    MToggleButton& getBypassButton() noexcept { return bypassButton; }
    MToggleButton& getPhaseButton() noexcept { return phaseButton; }
    MToggleButton& getPilotLamp() noexcept { return pilotLamp; }
    MToggleButton& getMatchButton() noexcept { return matchButton; }
    MToggleButton& getGmModeButton() noexcept { return gmModeButton; }
    MToggleButton& getModButton() noexcept { return modButton; }
    MToggleButton& getAbSwitch() noexcept { return abSwitch; }
    MToggleButton& getAbCopyButton() noexcept { return abCopyButton; }
    MToggleButton& getAltDriveSwitch() noexcept { return altDriveSwitch; }
    MToggleButton& getHeftHotSpot() noexcept { return heftHotSpot; }
    MToggleButton& getNormHotSpot() noexcept { return normHotSpot; }
    MToggleButton& getScModeSwitch() noexcept { return scModeSwitch; }
    MToggleButton& getScExtButton() noexcept { return scExtButton; }
    MToggleButton& getStockDriveSwitch() noexcept { return stockDriveSwitch; }
    MToggleButton& getDriveHotSpot() noexcept { return driveHotSpot; }
    MToggleButton& getStockHotSpot() noexcept { return stockHotSpot; }

    MSlider& getOsSelector() noexcept { return osSelector; }
    MSlider& getNoiseSelector() noexcept { return noiseSelector; }
    MSlider& getDriveAmtKnob() noexcept { return driveAmtKnob; }
    MSlider& getMixKnob() noexcept { return mixKnob; }
    MSlider& getOutputKnob() noexcept { return outputKnob; }
    MSlider& getProWinKnob() noexcept { return proWinKnob; }
    MSlider& getReleaseKnob() noexcept { return releaseKnob; }
    MSlider& getRatioKnob() noexcept { return ratioKnob; }
    MSlider& getVthKnob() noexcept { return vthKnob; }
    MSlider& getScKnob() noexcept { return scKnob; }
    MSlider& getVuSpeedKnob() noexcept { return vuSpeedKnob; }
    MSlider& getLinkKnob() noexcept { return linkKnob; }
    MSlider& getTrimInKnob() noexcept { return trimInKnob; }
    MSlider& getTrimOutKnob() noexcept { return trimOutKnob; }

    // The result is a reference, so there is no way to report an unknown slider. Pass only knobs
    // that belong to this panel.
    LAFs::SliderLAF& getSliderLAF (MSlider&);
    LAFs::ButtonLAF& getAbCopyLAF() noexcept { return abCopyLAF; }
    LAFs::ButtonLAF& getMatchLAF() noexcept { return matchLAF; }

    IOMeter& getIoMeter() noexcept { return ioMeter; }
    GRMeter& getGrMeter() noexcept { return grMeter; }
    juce::Label& getGmReadout() noexcept { return gmReadout; }
    juce::Label& getLevelReadout() noexcept { return levelReadout; }
    juce::Label& getVersionLabel() noexcept { return versionLabel; }

    // Hot-spot rows: 0 Release, 1 Output, 2 Pro Win, 3 Ratio, 4 Vth.
    static constexpr int numHotSpotRows = 5;
    int getHotSpotCount (int row) const noexcept;
    // Rows run from 0 to numHotSpotRows - 1, which is 4. Within a row the index runs from 0 to the
    // count minus one: row 3, with six buttons, takes 0 to 5.
    MToggleButton* getHotSpot (int row, int index) noexcept;

private:
    // A short-lived view of one row that owns nothing. The arrays have different lengths and so
    // different types; a pointer with a count lets the same code walk any of them.
    struct HotSpotRow
    {
        MToggleButton* buttons;
        int count;
        // The single count serves this table as well as the buttons, so the table needs at least
        // that many entries.
        const PanelGeometry::HotSpot* table;
        MSlider* knob;
    };
    // This method is not const because it hands out mutable pointers. The const getHotSpotCount
    // cannot call it without a cast, so keep the counts from both in step when an array changes
    // size.
    HotSpotRow hotSpotRow (int row) noexcept;

    // Takes the position and size in reference-layout units. With the panel at 765 x 562, half the
    // reference, a control given as 100, 200, 40, 60 belongs at 50, 100 with a size of 20 x 30.
    void placeComponent (int x, int y, int w, int h, juce::Component&);
    void placeComponent (const PanelGeometry::Rect& r, juce::Component& c) { placeComponent (r.x, r.y, r.w, r.h, c); }
    void placeButton (int x, int y, int w, int h, juce::Button&, LAFs::ButtonLAF&, float imageWidth, float imageHeight,
                      float centreX, float centreY);
    void placeButton (const PanelGeometry::Rect& r, juce::Button& b, LAFs::ButtonLAF& laf)
    {
        // All four image arguments go in as zero, so a button that needs its own image size or
        // centre must use the long form.
        placeButton (r.x, r.y, r.w, r.h, b, laf, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    void placeSlider (int x, int y, int w, int h, MSlider&, LAFs::SliderLAF&, float imageWidth, float referenceHeight,
                      float pivotX, float pivotY);
    void placeSlider (const PanelGeometry::Rect& r, MSlider& s, LAFs::SliderLAF& laf,
                      PanelGeometry::KnobImageGeometry g = { 0.0f, 0.0f, 0.0f, 0.0f })
    {
        // All four values are floats, so a swapped pair would still compile. Keep this order in
        // step with the long form's parameters.
        placeSlider (r.x, r.y, r.w, r.h, s, laf, g.imageWidth, g.referenceHeight, g.pivotX, g.pivotY);
    }
    void setUpButton (MToggleButton&, LAFs::ButtonLAF&, bool clickNow);
    // The parameter a switch is attached to, else null.
    juce::RangedAudioParameter* switchParameter (const juce::Button*) const noexcept;
    void setUpSlider (MSlider&, LAFs::SliderLAF&);
    // Creating a JUCE parameter attachment immediately moves its control to the parameter's
    // current value, and a slider also takes over the parameter's range. Ranges set on an attached
    // slider beforehand are therefore replaced.
    void makeAttachments();
    void setValueLabels (bool on);
    bool isBrowserOpen() const;
    // The cached images match one panel size only, so they need redrawing after each size change
    // and before they are next painted.
    void scaleArtwork();

    // The processor's values this panel reads.
    float parameterValue (const juce::String& id) const;
    int preparedChannels() const;

    //==============================================================================
    MPresetManager presetManager;
    bool mono = false;
    // Declared after presetManager and mono, so it is not yet bound while those two are
    // initialised. Their initialisers must use the constructor's argument instead. The processor
    // has to outlive this panel.
    PluginProcessor& pluginProcessor;
    juce::Image background, monoOverlay, peakFace;
    // The faceplate and the peak face drawn once at the current size, so
    // that the meters' repaints only copy pixels beneath them.
    juce::Image scaledFaceplate, scaledPeakFace;
    int ioMeterMode = 0;
    // A default juce::Time is the 1970 epoch, so before the first click the time since the last
    // one comes out very long.
    juce::Time lastMeterClick;

    // Component::setLookAndFeel takes no ownership, which is why the lifetime of these objects
    // depends on the order of the members. Keep each new pair in the same order.
    LAFs::ButtonLAF dumpInfoLAF { 0, 0, 0 };
    MToggleButton dumpInfoButton;
    LAFs::ButtonLAF bypassLAF { 2, 0, 0 };
    MToggleButton bypassButton { qx_k417_bypass_b };
    LAFs::ButtonLAF phaseLAF { 3, 0, 0 };
    MToggleButton phaseButton { qx_k417_pflip_b };
    LAFs::ButtonLAF pilotLAF { 35, 0, 0 };
    MToggleButton pilotLamp;
    LAFs::ButtonLAF matchLAF { 37, 0, 0 };
    MToggleButton matchButton { qx_k417_match_b };
    LAFs::ButtonLAF gmModeLAF { 39, 0, 0 };
    MToggleButton gmModeButton { qx_k417_gmmode_b };
    bool matchPressed = false;
    MatchFieldLabel gmReadout;
    MatchFieldLabel levelReadout;
    juce::Label versionLabel;
    LAFs::SliderLAF osLAF { 13, true };
    MSlider osSelector { qx_k417_os_s };
    LAFs::ButtonLAF modLAF { 40, 0, 0 };
    // The member says mod but the identifier says air, so search for both names when tracing this
    // switch.
    MToggleButton modButton { qx_k417_air_b };
    LAFs::SliderLAF noiseLAF { 14, true };
    MSlider noiseSelector { qx_k417_noise_s };
    LAFs::ButtonLAF abLAF { 16, 0, 0 };
    // Has an identifier but no attachment member below, and the same goes for abCopyButton. Their
    // clicks need handling in code.
    MToggleButton abSwitch { tt_ab };
    LAFs::ButtonLAF abCopyLAF { 17, 0, 1 };
    MToggleButton abCopyButton { tt_abcopy };
    LAFs::SliderLAF driveAmtLAF { 7, false };
    MSlider driveAmtKnob { qx_k417_drvamt_s };
    LAFs::ButtonLAF altDriveLAF { 42, 0, 0 };
    MToggleButton altDriveSwitch { qx_k417_alt_s };
    LAFs::ButtonLAF heftLAF { 0, 0, 0 };
    // The hot spots are built without an identifier and have no attachment of their own.
    MToggleButton heftHotSpot;
    LAFs::ButtonLAF normLAF { 0, 0, 0 };
    MToggleButton normHotSpot;
    // Uses the same arguments as driveAmtLAF but stays a separate object, because placeSlider is
    // given a look-and-feel together with one knob's own geometry.
    LAFs::SliderLAF mixLAF { 7, false };
    MSlider mixKnob { qx_k417_mix_s };
    LAFs::SliderLAF outputLAF { 2, false };
    MSlider outputKnob { qx_k417_out_s };
    LAFs::SliderLAF proWinLAF { 3, false };
    MSlider proWinKnob { qx_k417_pwin_s };
    LAFs::SliderLAF releaseLAF { 1, false };
    MSlider releaseKnob { qx_k417_rls_s };
    LAFs::ButtonLAF scModeLAF { 43, 0, 0 };
    MToggleButton scModeSwitch { qx_k417_scmode_s };
    LAFs::ButtonLAF scExtLAF { 44, 0, 0 };
    MToggleButton scExtButton { qx_k417_scext_b };
    LAFs::SliderLAF ratioLAF { 4, false };
    MSlider ratioKnob { qx_k417_ratio_s };
    LAFs::SliderLAF vthLAF { 5, false };
    MSlider vthKnob { qx_k417_vth_s };
    LAFs::SliderLAF scLAF { 17, false };
    MSlider scKnob { qx_k417_sc_s };
    LAFs::SliderLAF vuSpeedLAF { 8, false };
    // Has an identifier but no attachment member below, so its value must be passed on by other
    // code.
    MSlider vuSpeedKnob { qx_k417_vuspeed_s };
    LAFs::SliderLAF linkLAF { 9, false };
    MSlider linkKnob { qx_k417_link_s };
    LAFs::ButtonLAF stockDriveLAF { 41, 0, 0 };
    MToggleButton stockDriveSwitch { qx_k417_stckdrv_s };
    LAFs::ButtonLAF driveLAF { 0, 0, 0 };
    MToggleButton driveHotSpot;
    LAFs::ButtonLAF stockLAF { 0, 0, 0 };
    MToggleButton stockHotSpot;
    LAFs::SliderLAF trimInLAF { 11, false };
    MSlider trimInKnob { qx_k417_inout_s };
    LAFs::SliderLAF trimOutLAF { 12, false };
    MSlider trimOutKnob { qx_k417_trimout_s };

    // Stands ahead of all five arrays, 11 + 11 + 6 + 6 + 8 = 42 buttons, and so outlives them.
    LAFs::ButtonLAF hotSpotLAF { 0, 0, 0 };
    std::array<MToggleButton, 11> rlsHotSpotButtons;
    std::array<MToggleButton, 11> outHotSpotButtons;
    std::array<MToggleButton, 6> pwinHotSpotButtons;
    std::array<MToggleButton, 6> ratioHotSpotButtons;
    std::array<MToggleButton, 8> vthHotSpotButtons;

    IOMeter ioMeter;
    GRMeter grMeter;

    // All made without the undo manager (see makeAttachments).
    using ButtonAttachment = juce::ButtonParameterAttachment;
    // Each switch with its parameter, as attached.
    std::vector<std::pair<const juce::Button*, juce::RangedAudioParameter*>> switchParameters;
    using SliderAttachment = juce::SliderParameterAttachment;
    // These pointers are null until the attachments are made. Each attachment refers to its
    // control and parameter without owning either.
    std::unique_ptr<ButtonAttachment> dumpInfoAttachment, bypassAttachment, phaseAttachment;
    std::unique_ptr<SliderAttachment> osAttachment, noiseAttachment;
    std::unique_ptr<ButtonAttachment> modAttachment, matchAttachment, gmModeAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment, outputAttachment, proWinAttachment, releaseAttachment,
        ratioAttachment, vthAttachment, scAttachment, linkAttachment;
    std::unique_ptr<ButtonAttachment> stockDriveAttachment;
    // Members are destroyed in reverse order, so the link blocks below go before these two
    // attachments and before vthAttachment.
    std::unique_ptr<SliderAttachment> trimInAttachment, trimOutAttachment;
    // Vth drags Trim Out along (the second record stays empty); Trim In and
    // Trim Out drag each other the opposite way.
    SliderParameterLinkBlock vthLink, trimLinks;
    std::unique_ptr<SliderAttachment> driveAmtAttachment;
    std::unique_ptr<ButtonAttachment> altDriveAttachment, scModeAttachment, scExtAttachment;

    // A copy would leave attachments tied to the first panel's controls, so copying is ruled out.
    // In debug builds the leak detector also reports panels still alive at shutdown.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginGUI)
};
