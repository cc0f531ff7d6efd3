#pragma once

#include <JuceHeader.h>
#include <vector>

// Value-to-text and text-to-value functions of the host parameters. They keep
// no state, so hosts may call them on any thread.
namespace ParameterTexts
{
    using ToText = std::function<juce::String (float, int)>;
    using FromText = std::function<float (const juce::String&)>;

    // A value strictly between -0.00001 and 0.000001 becomes 0 (never "-0.00").
    float zeroSnap (float v) noexcept;

    juce::String generalForm (float v);         // 37, 12.5, 33.33
    juce::String fixed (float v, int decimals); // 0.50
    juce::String switchText (float v);          // "ON" above 0.5, else "OFF"

    ToText blank(); // " " in both states
    ToText onOff();
    ToText roundedChoice (juce::StringArray texts);          // round, clamp
    ToText truncatedChoice (const juce::StringArray& texts); // truncate towards zero
    ToText generalWithSuffix (juce::String suffix);
    ToText decimalsWithSuffix (int decimals, juce::String suffix, bool snapZero = true);
    ToText threshold (float below, juce::String lowText, juce::String highText, bool highWhenAbove = false);

    // The leading decimal number of the text; a non-finite number reads as 0.
    float leadingNumber (const juce::String& text);

    // Reads a number, but a text that equals (ignoring case) one of the texts
    // the parameter itself shows selects that value.
    FromText numberOrShownText (std::vector<std::pair<juce::String, float>> shownTexts);
    FromText number();

    // AudioParameterBool's own parser ("on", "yes", "true"...), plus the shown texts.
    std::function<bool (const juce::String&)> boolParser (juce::String onText, juce::String offText);

    // The text functions of one parameter, named in the parameter table.
    struct Texts
    {
        ToText toText;
        FromText fromText;
    };

    namespace Rules
    {
        Texts blank();         // " "; a number
        Texts onOff();         // "ON" / "OFF"
        Texts noise();         // "OFF", "HALF", "FULL"
        Texts oversampling();  // "OS :Off" .. "OS :3"
        Texts mix();           // 37 % D
        Texts decibels();      // -3.50 dB
        Texts programWindow(); // "75" .. "6000"
        Texts milliseconds();  // 40.0 ms
        Texts ratio();         // "Limit" .. "Linear"
        Texts twoDecimals();   // 10.00
        Texts general();       // 120
        Texts feedMode();      // "FF" / "FB"
        Texts keySource();     // "INT" / "EXT"
        Texts link();          // 100.0 % (a tiny value keeps its sign)
        Texts percent();       // 12.5 %
        Texts stockDrive();    // "Stock" / "Drive"
        Texts matchSwitch();   // "ON" / "OFF", read like a switch
        Texts matchMode();     // "Transient" / "Sustained", read like a switch
        Texts meter();         // JUCE's own texts; typed text as a finite number
    }
}
