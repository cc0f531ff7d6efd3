#include "processor/ParameterTexts.h"

#include <cmath>

namespace ParameterTexts
{
    float zeroSnap (float v) noexcept
    {
        return (v > -0.00001f && v < 0.000001f) ? 0.0f : v;
    }

    juce::String generalForm (float v) { return juce::String (v); }
    juce::String fixed (float v, int decimals) { return juce::String (v, decimals); }
    juce::String switchText (float v) { return v > 0.5f ? "ON" : "OFF"; }

    ToText blank()
    {
        return [] (float, int) { return juce::String (" "); };
    }

    ToText onOff()
    {
        return [] (float v, int) { return switchText (v); };
    }

    ToText roundedChoice (juce::StringArray texts)
    {
        return [texts] (float v, int)
        {
            const int i = std::isfinite (v) ? juce::jlimit (0, texts.size() - 1, (int) std::lround (v)) : 0;
            return texts[i];
        };
    }

    ToText truncatedChoice (const juce::StringArray& texts)
    {
        return [texts] (float v, int)
        {
            // The range keeps the index within the list; the limit only guards
            // against values a host might pass from outside it.
            const int i = std::isfinite (v) ? juce::jlimit (0, texts.size() - 1, (int) v) : 0;
            return texts[i];
        };
    }

    ToText generalWithSuffix (juce::String suffix)
    {
        return [suffix] (float v, int) { return generalForm (v) + suffix; };
    }

    ToText decimalsWithSuffix (int decimals, juce::String suffix, bool snapZero)
    {
        return [decimals, suffix, snapZero] (float v, int)
        {
            return fixed (snapZero ? zeroSnap (v) : v, decimals) + suffix;
        };
    }

    ToText threshold (float below, juce::String lowText, juce::String highText, bool highWhenAbove)
    {
        return [=] (float v, int)
        {
            const bool high = highWhenAbove ? (v > below) : ! (v < below);
            return high ? highText : lowText;
        };
    }

    float leadingNumber (const juce::String& text)
    {
        const float v = text.getFloatValue();
        return std::isfinite (v) ? v : 0.0f;
    }

    FromText number()
    {
        return [] (const juce::String& text) { return leadingNumber (text); };
    }

    FromText numberOrShownText (std::vector<std::pair<juce::String, float>> shownTexts)
    {
        return [shownTexts] (const juce::String& text)
        {
            const auto t = text.trim();
            for (const auto& s : shownTexts)
                if (t.equalsIgnoreCase (s.first.trim()))
                    return s.second;
            return leadingNumber (text);
        };
    }

    std::function<bool (const juce::String&)> boolParser (juce::String onText, juce::String offText)
    {
        return [onText, offText] (const juce::String& text)
        {
            const auto t = text.trim();
            if (t.equalsIgnoreCase (onText))  return true;
            if (t.equalsIgnoreCase (offText)) return false;

            // AudioParameterBool's default parser.
            static const juce::StringArray onStrings  { "on", "yes", "true" };
            static const juce::StringArray offStrings { "off", "no", "false" };
            const auto lower = t.toLowerCase();
            if (onStrings.contains (lower))  return true;
            if (offStrings.contains (lower)) return false;
            return t.getIntValue() != 0;
        };
    }
}
