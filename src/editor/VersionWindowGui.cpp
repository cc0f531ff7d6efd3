/*
 * Draws the About panel and derives its layout from the current size, with positions and font
 * height as fractions of width and height. resized() places the link, which paints itself; paint()
 * draws the rest and asks the getters for the text, the font height and the two areas. Those areas
 * depend on the shape of the parent component, so they can change while this window keeps its own
 * proportions.
 */
#include "editor/VersionWindowGui.h"
#include "processor/Identifiers.h"
#include "processor/PlatformOpener.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

void VersionWindowGui::LinkButton::clicked()
{
    // JUCE's own link would hand the address to a shell command line.
    PlatformOpener::open (getURL().toString (true));
}

VersionWindowGui::VersionWindowGui (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      // Given at construction: JUCE 7's URL assignment copies its empty post
      // data with a null memcpy, which the sanitizer build reports.
      link (makerSiteText, juce::URL (makerSiteUrl)), pluginProcessor (p)
{
    // Runs resized() at once, which works because link, as a member, already exists here.
    setSize (designWidth, designHeight);

    link.setTooltip (link.getURL().toString (true));

    logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);

    addAndMakeVisible (link);
}

VersionWindowGui::~VersionWindowGui() = default;

void VersionWindowGui::resized()
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const int linkWidth = (int) (0.9f * w);
    const int linkHeight = (int) (0.06f * h);
    const int centreX = (int) (0.5f * w);
    const int centreY = (int) (0.95f * h);
    link.setBounds (centreX - linkWidth / 2, centreY - linkHeight / 2, linkWidth, linkHeight);
}

juce::String VersionWindowGui::getAboutText() const
{
    return aboutTextFor (versionText, buildDate, pluginProcessor.getWrapperName(), pluginProcessor.getOsName());
}

juce::String VersionWindowGui::aboutTextFor (const juce::String& version, const juce::String& date,
                                             const juce::String& wrapperName, const juce::String& osName)
{
    // Seven characters keep a system's name and drop a version after it: "Windows 10" becomes
    // "Windows".
    return productDisplayName + " v" + version + "\n\nBuild date: " + date + "\n\n" + wrapperName + " plug-in for "
        + osName.substring (0, 7);
}

// 12 pixels at the design height of 250, so a window 500 high gets 24.
float VersionWindowGui::getTextHeight() const { return (float) getHeight() * 12.0f / (float) designHeight; }

// Judges the parent's shape, not this window's own; without a parent the monitor decides, and a
// square counts as portrait.
bool VersionWindowGui::isLandscape() const
{
    const auto area = getParentComponent() != nullptr ? getParentComponent()->getLocalBounds() : getParentMonitorArea();
    return area.getWidth() > area.getHeight();
}

juce::Rectangle<float> VersionWindowGui::getLogoArea() const
{
    // At 480 x 250 in landscape the side is 144 and the centre (120, 125); in portrait the centre
    // moves to (240, 37.5).
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float side = 0.3f * w;
    const auto centre =
        isLandscape() ? juce::Point<float> (0.25f * w, 0.5f * h) : juce::Point<float> (0.5f * w, 0.15f * h);
    return juce::Rectangle<float> (side, side).withCentre (centre);
}

juce::Rectangle<int> VersionWindowGui::getTextArea() const
{
    const int w = getWidth();
    const int h = getHeight();
    // At 480 x 250 this gives the right half, x 240 to 480; portrait gives the lower 200 rows,
    // from y 50.
    if (isLandscape())
    {
        const int f = juce::jmin (w, (int) (0.5f * (float) w));
        return { w - f, 0, f, h };
    }
    const int f = juce::jmin (h, (int) (0.8f * (float) h));
    return { 0, h - f, w, f };
}

void VersionWindowGui::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.setColour (juce::Colour (0xff000000));
    g.setOpacity (0.8f);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, w * 0.02f);
    g.setOpacity (1.0f);

    g.setFont (juce::Font (getTextHeight(), juce::Font::plain));
    g.setColour (juce::Colour (0xffffffff));

    if (logo.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImage (logo, getLogoArea(), juce::RectanglePlacement::stretchToFit);

    g.drawFittedText (getAboutText(), getTextArea(), juce::Justification::centred, 10, 1.0f);
}
