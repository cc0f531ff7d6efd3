#pragma once

#include <JuceHeader.h>

class PluginProcessor;

// The About window: a dark rounded panel with the logo, the product name and
// version, the build date, the plug-in format and system, and a link to the
// maker's site. The editor owns it as a hidden child and shows it over a
// blurred picture of itself; the two flags are the editor's to read and write.
class VersionWindowGui : public juce::AudioProcessorEditor
{
public:
    explicit VersionWindowGui (PluginProcessor& processor);
    ~VersionWindowGui() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The maker's site. The real address is not part of this build; the link
    // opens a placeholder under the reserved example domain.
    static constexpr const char* makerSiteUrl = "https://quorix.example.com";
    static constexpr const char* makerSiteText = "quorix.example.com";

    // The link opens its address through the platform opener (no shell).
    class LinkButton : public juce::HyperlinkButton
    {
    public:
        using juce::HyperlinkButton::HyperlinkButton;

    protected:
        void clicked() override;

    private:
        void clicked (const juce::ModifierKeys&) override { clicked(); }
    };

    LinkButton link;
    const juce::String versionText { "1.0.12" };
    const juce::String buildDate { __DATE__ };

    int aboutShown = 0;        // set by the editor's About item, cleared by a press
    int lastAppliedShown = -1; // what the editor's timer last applied

    const int designWidth = 480;
    const int designHeight = 250;

    // Layout and text, as paint() uses them.
    juce::String getAboutText() const;
    static juce::String aboutTextFor (const juce::String& version, const juce::String& buildDate,
                                      const juce::String& wrapperName, const juce::String& osName);
    float getTextHeight() const;
    bool isLandscape() const;
    juce::Rectangle<float> getLogoArea() const;
    juce::Rectangle<int> getTextArea() const;
    const juce::Image& getLogo() const noexcept { return logo; }

private:
    PluginProcessor& pluginProcessor;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionWindowGui)
};
