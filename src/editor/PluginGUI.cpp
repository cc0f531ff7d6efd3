/*
 * Builds and runs the faceplate panel: it joins the knobs, switches and selectors to the
 * processor's parameters, lays them out from reference coordinates and keeps the meters and
 * readouts current. Changes by the user reach the parameters through attachments, while
 * buttonClicked adds what attachments can't do, such as A/B switching, hot spots and the
 * gain-match commit. VU speed, meter face and label switch have no parameter and are polled from
 * the processor by a timer. Attachments have to be made before the controls are set up, since
 * set-up reads their states, and resized must run before paint has artwork to copy.
 */
#include "editor/PluginGUI.h"

#include "processor/GlobalSettings.h"
#include "resources/ResourceAliases.h"
#include "editor/MeterProviders.h"

namespace PG = PanelGeometry;

namespace
{
    // The value-label switch kept in the Default preset (1 = labels off, 2 = on).
    const juce::String qx_k417_glbl_btn { "qx_k417_glbl_btn" };

    // The reference values in PanelGeometry are in units of half a design pixel, hence the factor
    // 0.5 in the placing methods. The meter areas further down are given in whole design pixels.
    constexpr float designWidth = 765.0f;
    constexpr float designHeight = 562.0f;

    void setCircle (MSlider& s, float cx, float cy, float r, float sx, float sy, float sw, float sh)
    {
        s.hitMode = MSlider::hitCircleOrRectangle;
        s.circleX = cx;
        s.circleY = cy;
        s.circleR = r;
        s.secondX = sx;
        s.secondY = sy;
        s.secondW = sw;
        s.secondH = sh;
    }

    // Mix, Drive Amt, SC, VU speed, Link, Trim In and Trim Out.
    void setSmallKnobHitShape (MSlider& s) { setCircle (s, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 0.5f); }

    // ImageCache hands out shared images, so the artwork need not be decoded again for another
    // editor. The panel only draws from them; its scaled versions are separate images.
    juce::Image imageFromCache (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
}

//==============================================================================
PluginGUI::PluginGUI (PluginProcessor& p)
    : juce::AudioProcessorEditor (p), presetManager (p), pluginProcessor (p),
      ioMeter (MeterProviders::trimIn (p), MeterProviders::vuInput (p), MeterProviders::peakInput (p),
               MeterProviders::vuOutput (p), MeterProviders::peakOutput (p), (float) PG::ioMeter.x,
               (float) PG::ioMeter.y, (float) PG::ioMeter.w, (float) PG::ioMeter.h),
      grMeter (MeterProviders::channelCount (p), MeterProviders::grLeft (p), MeterProviders::grRight (p),
               (float) PG::grMeter.x, (float) PG::grMeter.y, (float) PG::grMeter.w, (float) PG::grMeter.h)
{
    gmReadout.setText ("GM: ---", juce::dontSendNotification);
    levelReadout.setText ("--- dBFS", juce::dontSendNotification);

    // Comes first because the attachments give the controls their ranges and current values, which
    // the set-up below reads, for example from scModeSwitch, matchButton and bypassButton.
    makeAttachments();

    background = imageFromCache (BinaryData::_K417_background_png, BinaryData::_K417_background_pngSize);
    peakFace = imageFromCache (BinaryData::meter_overlay_png, BinaryData::meter_overlay_pngSize);

    setOpaque (true); // the faceplate covers the whole panel
    addMouseListener (this, true);
    startTimer (notifyAndSoloTimer, 100);
    startTimer (syncTimer, 500);
    startTimer (readoutTimer, 30);

    // Not placed by resized, so the user can't press it; the timer clicks it when a host notice is
    // due.
    setUpButton (dumpInfoButton, dumpInfoLAF, false);

    setUpSlider (mixKnob, mixLAF);
    setSmallKnobHitShape (mixKnob);

    setUpSlider (outputKnob, outputLAF);
    setCircle (outputKnob, 1.0f, 0.8f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f);
    setUpSlider (proWinKnob, proWinLAF);
    setCircle (proWinKnob, 1.0f, 0.8f, 0.8f, 0.2f, 0.85f, 0.6f, 0.15f);
    setUpSlider (releaseKnob, releaseLAF);
    setCircle (releaseKnob, 1.0f, 0.8f, 0.8f, 0.32f, 0.7f, 0.36f, 0.15f);
    setUpSlider (ratioKnob, ratioLAF);
    setCircle (ratioKnob, 1.0f, 0.8f, 0.8f, 0.2f, 0.85f, 0.6f, 0.15f);
    setUpSlider (vthKnob, vthLAF);
    setCircle (vthKnob, 1.0f, 0.8f, 0.8f, 0.2f, 0.85f, 0.6f, 0.15f);

    for (int row = 0; row < numHotSpotRows; ++row)
    {
        auto r = hotSpotRow (row);
        for (int i = 0; i < r.count; ++i)
        {
            setUpButton (r.buttons[i], hotSpotLAF, false);
            // A hot spot takes over its knob's name, so the help bar and the host's parameter
            // lookup treat it as the knob.
            r.buttons[i].setName (r.knob->getName());
        }
    }

    setUpButton (scModeSwitch, scModeLAF, false);
    // The SC knob has two image strips, chosen by this switch. The switch already holds its
    // parameter's value here, but its click handler has not run for it, so the strip is chosen by
    // hand.
    scLAF.setAlternateImage (scModeSwitch.getToggleState());
    scKnob.repaint();
    setUpButton (scExtButton, scExtLAF, false);

    setUpSlider (scKnob, scLAF);
    setSmallKnobHitShape (scKnob);

    setUpSlider (vuSpeedKnob, vuSpeedLAF);
    setSmallKnobHitShape (vuSpeedKnob);
    // This knob has no parameter and so no attachment to set its range. Its value lives in the
    // processor; setting it without a notification keeps sliderValueChanged from writing it back,
    // which is why the meter is told separately.
    vuSpeedKnob.setRange (-100.0, 100.0, 1.0);
    vuSpeedKnob.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    vuSpeedKnob.setValue ((double) pluginProcessor.getVuSpeed(), juce::dontSendNotification);
    ioMeter.setVuSpeed ((float) pluginProcessor.getVuSpeed());

    setUpSlider (linkKnob, linkLAF);
    setSmallKnobHitShape (linkKnob);
    linkKnob.setVisible (preparedChannels() > 1);

    setUpButton (stockDriveSwitch, stockDriveLAF, false);
    stockDriveSwitch.rectX = 0.2f;
    stockDriveSwitch.rectY = 0.15f;
    stockDriveSwitch.rectW = 0.6f;
    stockDriveSwitch.rectH = 0.45f;
    setUpButton (stockHotSpot, stockLAF, false);
    setUpButton (driveHotSpot, driveLAF, false);

    setUpSlider (trimInKnob, trimInLAF);
    setSmallKnobHitShape (trimInKnob);
    setUpSlider (trimOutKnob, trimOutLAF);
    setSmallKnobHitShape (trimOutKnob);

    if (auto* trimOut = pluginProcessor.getValueTreeState().getParameter (qx_k417_trimout_s))
    {
        vthLink = makeSliderParameterLinks();
        SliderParameterLink::install ((*vthLink)[0], vthKnob, *trimOut, 1.0f);
    }
    // The trims are linked crosswise with a factor of -1: trimInKnob to the parameter of
    // trimOutKnob, and trimOutKnob to the parameter of trimInKnob. If either parameter is missing,
    // neither link is made, so no half pair can arise.
    auto* trimOutParam = pluginProcessor.getValueTreeState().getParameter (qx_k417_trimout_s);
    auto* trimInParam = pluginProcessor.getValueTreeState().getParameter (qx_k417_inout_s);
    if (trimOutParam != nullptr && trimInParam != nullptr)
    {
        trimLinks = makeSliderParameterLinks();
        SliderParameterLink::install ((*trimLinks)[0], trimInKnob, *trimOutParam, -1.0f);
        SliderParameterLink::install ((*trimLinks)[1], trimOutKnob, *trimInParam, -1.0f);
    }

    setUpSlider (osSelector, osLAF);
    setUpButton (modButton, modLAF, false);
    setUpSlider (noiseSelector, noiseLAF);

    setUpButton (matchButton, matchLAF, false);
    matchButton.refuseRightButton = true;
    matchLAF.startBreathing();

    for (auto* label : { &gmReadout, &levelReadout })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colour (0xffd3d3d3));
        addAndMakeVisible (*label);
    }

    setUpButton (gmModeButton, gmModeLAF, false);
    gmModeButton.setVisible (matchButton.getToggleState());

    setUpSlider (driveAmtKnob, driveAmtLAF);
    setSmallKnobHitShape (driveAmtKnob);
    setUpButton (normHotSpot, normLAF, false);
    setUpButton (heftHotSpot, heftLAF, false);

    setUpButton (pilotLamp, pilotLAF, false);
    pilotLamp.hitMode = MToggleButton::hitCircle;
    pilotLamp.circleX = 1.0f;
    pilotLamp.circleY = 1.0f;
    pilotLamp.circleR = 0.5f;

    // The last argument runs buttonClicked at once, which sets the pilot lamp to the opposite of
    // bypass. The lamp therefore has to be set up first.
    setUpButton (bypassButton, bypassLAF, true);
    setUpButton (phaseButton, phaseLAF, false);
    setUpButton (abSwitch, abLAF, false);
    setUpButton (abCopyButton, abCopyLAF, false);

    // No notification here: one would run the A/B branch of buttonClicked, which stores the live
    // state and restores the other block, just because an editor was opened.
    abSwitch.setToggleState (pluginProcessor.getABFlag(), juce::dontSendNotification);
    abCopyLAF.setAlternateImage (0, pluginProcessor.getABFlag());
    syncFromProcessor();

    addAndMakeVisible (ioMeter);
    ioMeter.setName (tt_meter);
    addAndMakeVisible (grMeter);
    addAndMakeVisible (presetManager);

    versionLabel.setText (juce::String ("v") + "1.0.12" + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "))
                              + __DATE__ + "  " + __TIME__,
                          juce::dontSendNotification);
    versionLabel.setJustificationType (juce::Justification::centredLeft);
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 140));
    versionLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (versionLabel);

    setUpButton (altDriveSwitch, altDriveLAF, false);
    altDriveSwitch.hitMode = MToggleButton::hitCircle;
    altDriveSwitch.circleX = 1.0f;
    altDriveSwitch.circleY = 0.5f;
    altDriveSwitch.circleR = 0.5f;
}

PluginGUI::~PluginGUI()
{
    // A wet solo must not outlive the panel: with the editor closed nobody
    // could release it, and the output would stay fully wet.
    for (auto* knob : { &mixKnob, &mixKnob, &mixKnob })
        pluginProcessor.setParameterFlag (knob->getName(), 1);

    stopTimer (notifyAndSoloTimer);
    stopTimer (syncTimer);
    stopTimer (readoutTimer);
    removeMouseListener (this);

    // The links were installed on the knobs, so they are released while the knobs still exist.
    deleteSliderParameterLinks (vthLink);
    deleteSliderParameterLinks (trimLinks);

    // Controls drop their look-and-feel before it goes.
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
}

//==============================================================================
void PluginGUI::makeAttachments()
{
    auto& state = pluginProcessor.getValueTreeState();

    // Each control with a parameter is attached without the undo manager, so
    // that the attachment never begins a transaction itself: that would happen
    // outside the state lock while a host thread may be saving or restoring.
    // The panel begins one through the processor instead, at each drag start
    // (sliderDragStarted) and each click of a switch (buttonClicked).
    switchParameters.clear();
    // Besides making the attachment, this records which parameter belongs to which switch, so that
    // switchParameter can find it. An unknown ID yields a null attachment and no record; the
    // control then stays without a parameter.
    auto button = [this, &state] (const juce::String& id, juce::Button& b) -> std::unique_ptr<ButtonAttachment>
    {
        if (auto* param = state.getParameter (id))
        {
            switchParameters.push_back ({ &b, param });
            return std::make_unique<ButtonAttachment> (*param, b, nullptr);
        }
        return nullptr;
    };
    auto slider = [&state] (const juce::String& id, juce::Slider& s) -> std::unique_ptr<SliderAttachment>
    {
        if (auto* param = state.getParameter (id))
            return std::make_unique<SliderAttachment> (*param, s, nullptr);
        return nullptr;
    };

    dumpInfoAttachment = button (qx_k417_infodump_b, dumpInfoButton);
    bypassAttachment = button (qx_k417_bypass_b, bypassButton);
    phaseAttachment = button (qx_k417_pflip_b, phaseButton);
    osAttachment = slider (qx_k417_os_s, osSelector);
    noiseAttachment = slider (qx_k417_noise_s, noiseSelector);
    modAttachment = button (qx_k417_air_b, modButton);
    matchAttachment = button (qx_k417_match_b, matchButton);
    gmModeAttachment = button (qx_k417_gmmode_b, gmModeButton);
    mixAttachment = slider (qx_k417_mix_s, mixKnob);
    outputAttachment = slider (qx_k417_out_s, outputKnob);
    proWinAttachment = slider (qx_k417_pwin_s, proWinKnob);
    releaseAttachment = slider (qx_k417_rls_s, releaseKnob);
    ratioAttachment = slider (qx_k417_ratio_s, ratioKnob);
    vthAttachment = slider (qx_k417_vth_s, vthKnob);
    scAttachment = slider (qx_k417_sc_s, scKnob);
    linkAttachment = slider (qx_k417_link_s, linkKnob);
    stockDriveAttachment = button (qx_k417_stckdrv_s, stockDriveSwitch);
    trimInAttachment = slider (qx_k417_inout_s, trimInKnob);
    trimOutAttachment = slider (qx_k417_trimout_s, trimOutKnob);
    driveAmtAttachment = slider (qx_k417_drvamt_s, driveAmtKnob);
    altDriveAttachment = button (qx_k417_alt_s, altDriveSwitch);
    scModeAttachment = button (qx_k417_scmode_s, scModeSwitch);
    scExtAttachment = button (qx_k417_scext_b, scExtButton);
}

// Gives the button its look and makes the panel its listener. clickNow calls the handler by hand
// without changing the button's state, for a button whose state has to be carried over to another
// control at the start.
void PluginGUI::setUpButton (MToggleButton& b, LAFs::ButtonLAF& laf, bool clickNow)
{
    b.setLookAndFeel (&laf);
    addAndMakeVisible (b);
    b.addListener (this);
    if (clickNow)
        buttonClicked (&b);
}

void PluginGUI::setUpSlider (MSlider& s, LAFs::SliderLAF& laf)
{
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setLookAndFeel (&laf);
    s.addListener (this);
    addAndMakeVisible (s);
    // Hidden once here for good: setValueLabels, which turns the other labels on and off, leaves
    // these four out.
    if (&s == &outputKnob || &s == &proWinKnob || &s == &ratioKnob || &s == &vthKnob)
        laf.setValueLabelVisible (false);
}

//==============================================================================
// Layout. Each reference value is scaled and truncated on its own, so
// neighbouring controls may differ by one pixel at odd sizes.
void PluginGUI::placeComponent (int x, int y, int w, int h, juce::Component& c)
{
    // The axes scale separately. With a panel 1000 pixels wide, a reference x of 301 becomes 301 *
    // 0.5 * 1000 / 765 = 196.7 and is truncated to 196; at the design width it becomes 150.
    const float W = (float) getWidth(), H = (float) getHeight();
    c.setBounds ((int) ((float) x * 0.5f * W / designWidth), (int) ((float) y * 0.5f * H / designHeight),
                 (int) ((float) w * 0.5f * W / designWidth), (int) ((float) h * 0.5f * H / designHeight));
}

void PluginGUI::placeButton (int x, int y, int w, int h, juce::Button& b, LAFs::ButtonLAF& laf, float imageWidth,
                             float imageHeight, float centreX, float centreY)
{
    placeComponent (x, y, w, h, b);
    laf.setImageGeometry ((float) b.getWidth(), (float) b.getHeight(), imageWidth, imageHeight, centreX, centreY);
}

void PluginGUI::placeSlider (int x, int y, int w, int h, MSlider& s, LAFs::SliderLAF& laf, float imageWidth,
                             float referenceHeight, float pivotX, float pivotY)
{
    placeComponent (x, y, w, h, s);
    const float W = (float) getWidth(), H = (float) getHeight();
    laf.setImageGeometry ((float) s.getWidth(), (float) s.getHeight(),
                          imageWidth > 0.0f ? imageWidth * 0.5f * W / designWidth : 0.0f,
                          referenceHeight > 0.0f ? referenceHeight * 0.5f * H / designHeight : 0.0f, pivotX, pivotY);

    // The small knobs turn a little slower for the same drag.
    const int index = laf.getArtworkIndex();
    const bool slow = index == 7 || index == 8 || index == 9 || index == 11 || index == 12;
    // The sensitivity is the drag distance in pixels for the full range. A knob 60 pixels wide
    // needs 120, one of the slow ones 150. A width of 0 is raised to 1, since JUCE expects a
    // positive distance.
    const int sensitivity = (int) ((slow ? 2.5f : 2.0f) * (float) s.getWidth());
    s.setMouseDragSensitivity (juce::jmax (1, sensitivity));
}

void PluginGUI::resized()
{
    // The channel count is settled first: scaleArtwork bakes the mono overlay into the faceplate,
    // and the GR meter sits at another x when mono.
    mono = preparedChannels() == 1;
    if (mono)
        monoOverlay = imageFromCache (BinaryData::_K417_background_mono_overlay_png,
                                      BinaryData::_K417_background_mono_overlay_pngSize);
    else
        monoOverlay = {};
    scaleArtwork();

    placeComponent (PG::presetManager, presetManager);
    placeButton (PG::bypassButton, bypassButton, bypassLAF);
    placeButton (PG::phaseButton, phaseButton, phaseLAF);
    placeButton (PG::pilotLamp, pilotLamp, pilotLAF);
    placeSlider (PG::osSelector, osSelector, osLAF);
    placeSlider (PG::noiseSelector, noiseSelector, noiseLAF);
    placeButton (PG::modButton, modButton, modLAF);
    placeButton (PG::abSwitch, abSwitch, abLAF);
    placeButton (PG::abCopyButton, abCopyButton, abCopyLAF);
    placeSlider (PG::mixKnob, mixKnob, mixLAF, PG::mixImage);
    placeSlider (PG::outputKnob, outputKnob, outputLAF);
    placeSlider (PG::proWinKnob, proWinKnob, proWinLAF);
    placeSlider (PG::releaseKnob, releaseKnob, releaseLAF);

    for (int row = 0; row < numHotSpotRows; ++row)
    {
        auto r = hotSpotRow (row);
        for (int i = 0; i < r.count; ++i)
            placeButton (PG::hotSpotBounds (r.table[i]), r.buttons[i], hotSpotLAF);
    }

    placeButton (PG::scModeSwitch, scModeSwitch, scModeLAF);
    placeButton (PG::scExtButton, scExtButton, scExtLAF);
    placeSlider (PG::ratioKnob, ratioKnob, ratioLAF);
    placeSlider (PG::vthKnob, vthKnob, vthLAF);
    placeSlider (PG::scKnob, scKnob, scLAF);
    placeSlider (PG::vuSpeedKnob, vuSpeedKnob, vuSpeedLAF, PG::vuSpeedImage);
    placeSlider (PG::linkKnob, linkKnob, linkLAF, PG::linkImage);
    placeButton (PG::stockDriveSwitch, stockDriveSwitch, stockDriveLAF);
    placeButton (PG::stockHotSpot, stockHotSpot, stockLAF);
    placeButton (PG::driveHotSpot, driveHotSpot, driveLAF);
    placeButton (PG::normHotSpot, normHotSpot, normLAF);
    placeButton (PG::heftHotSpot, heftHotSpot, heftLAF);
    placeButton (PG::altDriveSwitch, altDriveSwitch, altDriveLAF);
    placeSlider (PG::trimOutKnob, trimOutKnob, trimOutLAF, PG::trimOutImage);
    placeSlider (PG::trimInKnob, trimInKnob, trimInLAF, PG::trimInImage);
    placeButton (PG::gmModeButton, gmModeButton, gmModeLAF);
    placeButton (PG::matchButton, matchButton, matchLAF);
    placeComponent (PG::ioMeter, ioMeter);
    placeComponent (mono ? PG::grMeterMonoX : PG::grMeter.x, PG::grMeter.y, PG::grMeter.w, PG::grMeter.h, grMeter);
    placeSlider (PG::driveAmtKnob, driveAmtKnob, driveAmtLAF, PG::driveAmtImage);
}

void PluginGUI::scaleArtwork()
{
    const int w = getWidth(), h = getHeight();
    // Cleared first, so at a size of zero no stale artwork remains and paint falls back to black.
    scaledFaceplate = {};
    scaledPeakFace = {};
    if (w <= 0 || h <= 0)
        return;

    if (background.isValid() || monoOverlay.isValid())
    {
        // Faceplate and overlay are stretched once per resize into an image of the panel's size,
        // so repainting merely copies pixels. RGB without alpha is enough, since the panel is
        // opaque.
        scaledFaceplate = juce::Image (juce::Image::RGB, w, h, true);
        juce::Graphics g (scaledFaceplate);
        const auto whole = getLocalBounds().toFloat();
        if (background.isValid())
            g.drawImage (background, whole, juce::RectanglePlacement::stretchToFit);
        if (monoOverlay.isValid())
            g.drawImage (monoOverlay, whole, juce::RectanglePlacement::stretchToFit);
    }

    // The peak face covers the top left 381 x 245 design pixels. With a panel 1000 pixels wide
    // that is 498.04, and the image becomes 499 pixels wide so that the fractional edge is kept.
    const auto faceArea =
        juce::Rectangle<float> (0.0f, 0.0f, 381.0f * (float) w / designWidth, 245.0f * (float) h / designHeight);
    const auto faceSize = faceArea.getSmallestIntegerContainer();
    if (peakFace.isValid() && ! faceSize.isEmpty())
    {
        scaledPeakFace = juce::Image (juce::Image::ARGB, faceSize.getWidth(), faceSize.getHeight(), true);
        juce::Graphics g (scaledPeakFace);
        g.drawImage (peakFace, faceArea, juce::RectanglePlacement::stretchToFit);
    }
}

void PluginGUI::paint (juce::Graphics& g)
{
    // The background, the mono overlay when loaded, and the peak face in mode 2,
    // each stretched over its area (scaled in resized, copied here).
    if (scaledFaceplate.isValid())
        g.drawImageAt (scaledFaceplate, 0, 0);
    else
        g.fillAll (juce::Colours::black);
    if (ioMeterMode == 2 && scaledPeakFace.isValid())
        g.drawImageAt (scaledPeakFace, 0, 0);
}

//==============================================================================
void PluginGUI::timerCallback (int timerID)
{
    if (timerID == notifyAndSoloTimer)
    {
        // The flag is lowered before the click, so a request made in the meantime stays up for the
        // next tick. The click travels through the button's attachment to a parameter, where the
        // host can notice that something changed.
        if (pluginProcessor.getHostNotify())
        {
            pluginProcessor.setHostNotify (false);
            dumpInfoButton.triggerClick();
        }

        // Polled, because the solo depends on modifier keys and the pointer's position, which may
        // change without an event reaching the knob.
        beginWetSolo (mixKnob, mixKnob, mixKnob);
        endWetSolo (mixKnob, mixKnob, mixKnob);

        const bool linkWanted = preparedChannels() > 1;
        if (linkKnob.isVisible() != linkWanted)
            linkKnob.setVisible (linkWanted);

        const bool gmWanted = matchButton.getToggleState();
        if (gmModeButton.isVisible() != gmWanted)
        {
            gmModeButton.setVisible (gmWanted);
            repaint();
        }
    }
    else if (timerID == syncTimer)
    {
        syncFromProcessor();
    }
    else if (timerID == readoutTimer)
    {
        const float difference = pluginProcessor.getGainMatchDifference();
        gmReadout.setText (juce::String::formatted ("GM: %+.1f dB", (double) difference), juce::dontSendNotification);
        gmReadout.setColour (juce::Label::textColourId,
                             juce::Colour (parameterValue (qx_k417_match_b) > 0.5f ? 0xffffffff : 0xff808080));

        const float wet = pluginProcessor.getGainMatchWetLevel();
        levelReadout.setText (juce::String::formatted ("%+.1f dBFS", (double) wet), juce::dontSendNotification);
        // Red above 3, orange above 0 and up to 3, light grey otherwise: 1.2 is orange, exactly
        // 3.0 is still orange, exactly 0 is grey.
        levelReadout.setColour (juce::Label::textColourId,
                                juce::Colour (wet > 3.0f ? 0xffff0000 : (wet > 0.0f ? 0xffffa500 : 0xffd3d3d3)));

        matchButton.repaint();
    }
}

void PluginGUI::syncFromProcessor()
{
    // Stored modes other than 2 count as the VU face, 0 here. A click on the meter stores 1 for
    // VU, which comes back as 0, so the two numberings agree.
    const int mode = pluginProcessor.getIoMeterMode() == 2 ? 2 : 0;
    if (mode != ioMeterMode)
    {
        ioMeterMode = mode;
        ioMeter.setMode (mode);
        repaint();
    }

    const int speed = pluginProcessor.getVuSpeed();
    // The two stay equal during a drag, since sliderValueChanged stores the speed at once. A
    // difference means that something else changed it, and it is shown without a notification,
    // which would send the value back to the processor.
    if (speed != (int) vuSpeedKnob.getValue())
    {
        vuSpeedKnob.setValue ((double) speed, juce::dontSendNotification);
        ioMeter.setVuSpeed ((float) speed);
    }

    const auto labelSwitch = pluginProcessor.getDefaultPresetValue (qx_k417_glbl_btn, extraTypeName);
    // Just the value 1 turns the labels off: 2 shows them, and so does a missing entry, whose text
    // converts to 0. Holding Shift shows them while it is down, with a delay of up to about half a
    // second from the timer.
    const bool labelsWanted = (int) labelSwitch != 1 || juce::ModifierKeys::currentModifiers.isShiftDown();

    // One look stands for the eight, since setValueLabels switches them together.
    if (labelsWanted != releaseLAF.isValueLabelOn())
        setValueLabels (labelsWanted);
}

void PluginGUI::setValueLabels (bool on)
{
    // Output, Pro Win, Ratio and Vth never get one.
    for (auto* laf : { &releaseLAF, &vuSpeedLAF, &scLAF, &mixLAF, &linkLAF, &driveAmtLAF, &trimInLAF, &trimOutLAF })
        laf->setValueLabelVisible (on);
}

void PluginGUI::storeWindowSize()
{
    // Inside the editor the parent is the window whose size is to be kept. Without a parent the
    // primary display's user area is taken, and with no display either, 0 x 0 is stored, which the
    // editor reads like a missing size.
    int width = 0, height = 0;
    if (auto* parent = getParentComponent())
    {
        width = parent->getWidth();
        height = parent->getHeight();
    }
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        width = display->userArea.getWidth();
        height = display->userArea.getHeight();
    }

    pluginProcessor.setStateChildValue (width, qx_k417_wwidth, extraTypeName);
    pluginProcessor.setStateChildValue (height, qx_k417_wheight, extraTypeName);
    pluginProcessor.setHostNotify (true);
}

//==============================================================================
void PluginGUI::beginWetSolo (MSlider& k1, MSlider& k2, MSlider& k3)
{
    // Both keys must be down to begin, while endWetSolo asks for both to be up. With just one of
    // them held neither method does anything, and the solo stays as it is.
    const auto mods = juce::ModifierKeys::currentModifiers;
    if (! (mods.isCtrlDown() && mods.isAltDown()))
        return;

    const auto mouse =
        getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()).toInt();
    if (! (k1.getBounds().contains (mouse) || k2.getBounds().contains (mouse) || k3.getBounds().contains (mouse)))
        return;

    auto& p = pluginProcessor;
    // A flag of 1 is the normal state and 0 means soloed. Once the flags are at 0 the solo is
    // already running, and the ticks that follow stop here.
    if (! (p.getParameterFlag (k1.getName()) || p.getParameterFlag (k2.getName()) || p.getParameterFlag (k3.getName())))
        return;

    for (auto* k : { &k1, &k2, &k3 })
        p.setParameterFlag (k->getName(), 0);

    for (auto* k : { &k1, &k2, &k3 })
    {
        k->setAlpha (0.5f);
        k->setEnabled (false);
        k->repaint();
    }
}

void PluginGUI::endWetSolo (MSlider& k1, MSlider& k2, MSlider& k3)
{
    const auto mods = juce::ModifierKeys::currentModifiers;
    if (mods.isCtrlDown() || mods.isAltDown())
        return;

    auto& p = pluginProcessor;
    if (p.getParameterFlag (k1.getName()) && p.getParameterFlag (k2.getName()) && p.getParameterFlag (k3.getName()))
        return;

    for (auto* k : { &k1, &k2, &k3 })
        p.setParameterFlag (k->getName(), 1);

    for (auto* k : { &k1, &k2, &k3 })
    {
        k->setAlpha (1.0f);
        k->setEnabled (true);
        k->repaint();
    }
}

//==============================================================================
juce::Rectangle<float> PluginGUI::getMeterClickArea() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    return { 242.5f * w / designWidth, 145.0f * h / designHeight, 135.0f * w / designWidth, 95.0f * h / designHeight };
}

void PluginGUI::mouseDown (const juce::MouseEvent& e)
{
    const auto local = e.getEventRelativeTo (this).getPosition();

    // The button toggles on release, so at the press it still shows its old state. matchPressed is
    // thus set by a press made with Match on; buttonClicked needs that to tell the user's
    // switching off from automation or a restore.
    if (! e.mods.isRightButtonDown() && matchButton.getBounds().contains (local))
        matchPressed = matchButton.getToggleState();

    if (e.mods.isRightButtonDown())
        return;
    if (e.eventComponent != &ioMeter && e.eventComponent != this)
        return;
    if (isBrowserOpen())
        return;
    // The panel listens to itself too, so its own presses arrive twice.
    if (e.eventTime == lastMeterClick)
        return;
    if (! getMeterClickArea().contains (e.getEventRelativeTo (this).position))
        return;

    lastMeterClick = e.eventTime;
    // There are two numberings: the stored mode alternates between 1 and 2, the panel's own
    // between 0 and 2. Leaving the peak face, 2 becomes 1 in storage and 0 here.
    const int storedMode = ioMeterMode == 2 ? 1 : 2;
    ioMeterMode = ioMeterMode == 2 ? 0 : 2;

    // Stored in the processor as well, or the next syncFromProcessor would bring the old face
    // back.
    pluginProcessor.setIoMeterMode (storedMode);
    // The process-wide value and the settings file, through the one writer both use.
    GlobalSettings::writeIoMeterMode (storedMode);
    ioMeter.setMode (ioMeterMode);
    repaint();
}

// JUCE calls this listener after the button's own release handling, so a click has already been
// dealt with when the mark is cleared. A press released elsewhere leaves no mark behind.
void PluginGUI::mouseUp (const juce::MouseEvent&) { matchPressed = false; }

bool PluginGUI::isBrowserOpen() const { return presetManager.isBrowserOpen(); }

//==============================================================================
juce::RangedAudioParameter* PluginGUI::switchParameter (const juce::Button* button) const noexcept
{
    // Buttons without a parameter, such as the hot spots, the lamp and the A/B pair, yield null,
    // and buttonClicked then begins no transaction for them.
    for (const auto& [b, param] : switchParameters)
        if (b == button)
            return param;
    return nullptr;
}

void PluginGUI::buttonClicked (juce::Button* button)
{
    auto& p = pluginProcessor;

    // Each click of a switch, the user's or the panel's own, is one undoable
    // transaction. The panel hears of a click before the switch's attachment,
    // which then sets the parameter, so the parameter still holds the old
    // state. A switch that follows its parameter (automation, a restore)
    // already shows the parameter's state and begins nothing: that may happen
    // within the value tree state's flush, under its lock, where taking the
    // state lock could deadlock with a host thread that saves.
    if (auto* param = switchParameter (button))
        if (button->getToggleState() != (param->convertFrom0to1 (param->getValue()) >= 0.5f))
            p.beginUndoTransaction();

    if (button == &abSwitch)
    {
        const bool showB = abSwitch.getToggleState();
        abCopyLAF.setAlternateImage (0, showB);
        p.setABFlag (showB);
        juce::MemoryBlock live;
        // The live state is captured before the restore, which would replace it. Switching to B
        // files it as A and then loads the stored B; switching back does the reverse.
        p.copyStateToMemory (live);
        // An empty block restores nothing, so the first switch keeps the settings.
        const auto restore = showB ? p.getBBlock() : p.getABlock();
        if (showB)
            p.setABlock (live);
        else
            p.setBBlock (live);
        p.setStateInformation (restore.getData(), (int) restore.getSize());
        repaint (abCopyButton.getBounds());
        presetManager.syncToStatePreset();
        return;
    }

    if (button == &abCopyButton)
    {
        juce::MemoryBlock live;
        p.copyStateToMemory (live);
        // Copies to the side not in use: with B live, flag true, A is overwritten. The live
        // settings don't change, and switching afterwards finds the same settings on the other
        // side.
        if (p.getABFlag())
            p.setABlock (live);
        else
            p.setBBlock (live);
        return;
    }

    if (button == &stockHotSpot)
    {
        // The hot spot works by setting the switch, which notifies in turn: buttonClicked runs
        // again for the switch and begins the transaction, and the attachment writes the
        // parameter. If the switch is already there, setToggleState does nothing.
        stockDriveSwitch.setToggleState (false, juce::sendNotification);
        return;
    }
    if (button == &driveHotSpot)
    {
        stockDriveSwitch.setToggleState (true, juce::sendNotification);
        return;
    }

    if (button == &scModeSwitch)
    {
        const bool feedback = scModeSwitch.getToggleState();
        if (feedback != scLAF.isAlternateStrip())
        {
            scLAF.setAlternateImage (feedback);
            scKnob.repaint();
        }
        return;
    }

    for (int row = 0; row < numHotSpotRows; ++row)
    {
        auto r = hotSpotRow (row);
        for (int i = 0; i < r.count; ++i)
        {
            if (button == &r.buttons[i])
            {
                // The value goes through the knob, whose attachment passes it to the parameter.
                // Being asynchronous, the notification arrives after this click has been handled.
                r.knob->setValue ((double) r.table[i].value, juce::sendNotificationAsync);
                return;
            }
        }
    }

    if (button == &normHotSpot)
    {
        altDriveSwitch.setToggleState (false, juce::sendNotification);
        return;
    }
    if (button == &heftHotSpot)
    {
        altDriveSwitch.setToggleState (true, juce::sendNotification);
        return;
    }

    // The lamp is lit while the plug-in is not bypassed.
    if (button == &pilotLamp)
    {
        // Lamp and bypass set each other with notifications. This ends after one round, because
        // setToggleState stops when the state is already right: lamp off turns bypass on, bypass
        // asks for the lamp to be off, and it is.
        bypassButton.setToggleState (! pilotLamp.getToggleState(), juce::sendNotification);
        return;
    }
    if (button == &bypassButton)
    {
        pilotLamp.setToggleState (! bypassButton.getToggleState(), juce::sendNotification);
        return;
    }

    // Only a left press that switched Match off commits the shown difference.
    if (button == &matchButton && matchPressed && ! matchButton.getToggleState())
    {
        // Cleared so that a further notification commits nothing. With Trim Out at -2 and a
        // difference of +3.5 the new value is 1.5, held to the knob's range.
        matchPressed = false;
        const double d = juce::jlimit (trimOutKnob.getMinimum(), trimOutKnob.getMaximum(),
                                       trimOutKnob.getValue() + (double) p.getGainMatchDifference());
        p.commitGainMatch (d);
        trimOutKnob.setValue (d, juce::sendNotificationSync);
    }
}

void PluginGUI::sliderDragStarted (juce::Slider*)
{
    // Each drag of a knob or selector is one undoable transaction.
    pluginProcessor.beginUndoTransaction();
}

// Handles just the VU speed, the one knob without an attachment; the others reach their parameters
// without this method. The processor takes a whole number, and the knob's range steps by 1, so the
// cast loses nothing.
void PluginGUI::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &vuSpeedKnob)
    {
        ioMeter.setVuSpeed ((float) vuSpeedKnob.getValue());
        pluginProcessor.setVuSpeed ((int) vuSpeedKnob.getValue());
    }
}

//==============================================================================
PluginGUI::HotSpotRow PluginGUI::hotSpotRow (int row) noexcept
{
    // The one place that ties a row number to its buttons, table and knob. The count comes from
    // the button array and also indexes the table, so the table must be at least as long. A new
    // row needs a case here and a higher numHotSpotRows.
    switch (row)
    {
        case 0:
            return { rlsHotSpotButtons.data(), (int) rlsHotSpotButtons.size(), PG::rlsHotspots.data(), &releaseKnob };
        case 1:
            return { outHotSpotButtons.data(), (int) outHotSpotButtons.size(), PG::outHotspots.data(), &outputKnob };
        case 2:
            return { pwinHotSpotButtons.data(), (int) pwinHotSpotButtons.size(), PG::pwinHotspots.data(), &proWinKnob };
        case 3:
            return { ratioHotSpotButtons.data(), (int) ratioHotSpotButtons.size(), PG::ratioHotspots.data(),
                     &ratioKnob };
        case 4:
            return { vthHotSpotButtons.data(), (int) vthHotSpotButtons.size(), PG::vthHotspots.data(), &vthKnob };
        default:
            return { nullptr, 0, nullptr, nullptr };
    }
}

int PluginGUI::getHotSpotCount (int row) const noexcept
{
    return const_cast<PluginGUI*> (this)->hotSpotRow (row).count;
}

MToggleButton* PluginGUI::getHotSpot (int row, int index) noexcept
{
    auto r = hotSpotRow (row);
    return index >= 0 && index < r.count ? &r.buttons[index] : nullptr;
}

// The slider must have been given its look by setUpSlider; the cast relies on the look-and-feel
// being a SliderLAF.
LAFs::SliderLAF& PluginGUI::getSliderLAF (MSlider& s) { return *dynamic_cast<LAFs::SliderLAF*> (&s.getLookAndFeel()); }

float PluginGUI::parameterValue (const juce::String& id) const
{
    if (auto* value = pluginProcessor.getValueTreeState().getRawParameterValue (id))
        return value->load();
    return 0.0f;
}

int PluginGUI::preparedChannels() const { return pluginProcessor.getPreparedChannels(); }
