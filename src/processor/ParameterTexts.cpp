/*
 * Builds the pairs of functions that turn a parameter's value into display text and typed text
 * back into a value. Small builders return lambdas that carry their own copies of the texts and
 * settings they need, and the Rules functions at the end combine them into a Texts. A choice
 * parameter hands the same list to both directions, so a text it shows can be typed back to select
 * the value it stands for.
 */
#include "processor/ParameterTexts.h"
#include "processor/Identifiers.h"

#include <cmath>

namespace ParameterTexts
{
    // Negative zero lies inside the bounds too and comes back as plain 0, so its sign isn't
    // printed.
    float zeroSnap (float v) noexcept { return (v > -0.00001f && v < 0.000001f) ? 0.0f : v; }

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
            // The finite test comes first because NaN or infinity has no integer to round to; both
            // show the first text. 1.5 rounds to 2, the third text. The list must not be empty, or
            // the upper limit would be -1.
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
            // 1.9 is cut to 1, so the Pro Win list shows "150" where rounding would show "350".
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
        { return fixed (snapZero ? zeroSnap (v) : v, decimals) + suffix; };
    }

    ToText threshold (float below, juce::String lowText, juce::String highText, bool highWhenAbove)
    {
        return [=] (float v, int)
        {
            // The two forms differ at the limit itself and for NaN. With 0.5 as the limit, a value
            // of 0.5 gives the high text by default ("FB") but the low one when highWhenAbove is
            // set ("Stock").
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
            // Shown texts must be tried before the number: the ratio "5:1" selects value 2 here,
            // while its leading number would give 5. Text that matches none, such as "3", is read
            // as the plain value and isn't limited to the list.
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
            if (t.equalsIgnoreCase (onText))
                return true;
            if (t.equalsIgnoreCase (offText))
                return false;

            // AudioParameterBool's default parser.
            static const juce::StringArray onStrings { "on", "yes", "true" };
            static const juce::StringArray offStrings { "off", "no", "false" };
            const auto lower = t.toLowerCase();
            if (onStrings.contains (lower))
                return true;
            if (offStrings.contains (lower))
                return false;
            // Only the whole part counts: "2" is true, "0.7" is false, and so is a word that
            // matched nothing above.
            return t.getIntValue() != 0;
        };
    }

    namespace
    {
        FromText choiceParser (const juce::StringArray& texts)
        {
            std::vector<std::pair<juce::String, float>> shown;
            for (int i = 0; i < texts.size(); ++i)
                shown.push_back ({ texts[i], (float) i });
            // Each text is paired with its position, the same index the display side uses: "HALF"
            // reads as 1.
            return numberOrShownText (shown);
        }

        // Unlike boolParser, this knows no words but its own two: "yes" has no leading number and
        // reads as 0, and "0.7" stays 0.7.
        FromText switchParser() { return numberOrShownText ({ { "ON", 1.0f }, { "OFF", 0.0f } }); }

        // A switch of the editor: its own two texts, read as AudioParameterBool reads them.
        Texts editorSwitch (juce::String onText, juce::String offText)
        {
            auto parse = boolParser (onText, offText);
            return { [onText, offText] (float v, int) { return v > 0.5f ? onText : offText; },
                     [parse] (const juce::String& t) { return parse (t) ? 1.0f : 0.0f; } };
        }

        const juce::StringArray noiseTexts { "OFF", "HALF", "FULL" };
        const juce::StringArray osTexts { "OS :Off", "OS :1", "OS :2", "OS :3" };
    }

    namespace Rules
    {
        // The qualifier is needed, since plain blank would find this function instead of the
        // builder outside Rules.
        Texts blank() { return { ParameterTexts::blank(), number() }; }
        Texts onOff() { return { ParameterTexts::onOff(), switchParser() }; }
        Texts noise() { return { roundedChoice (noiseTexts), choiceParser (noiseTexts) }; }
        Texts oversampling() { return { roundedChoice (osTexts), choiceParser (osTexts) }; }
        Texts mix() { return { generalWithSuffix (" % D"), number() }; }
        Texts decibels() { return { decimalsWithSuffix (2, " dB"), number() }; }
        // The list is a static object of another file, so this must not be called from a static
        // initialiser, which might find it still unbuilt.
        Texts programWindow() { return { truncatedChoice (proWinChoiceTexts), choiceParser (proWinChoiceTexts) }; }
        Texts milliseconds() { return { decimalsWithSuffix (1, " ms"), number() }; }
        Texts ratio() { return { truncatedChoice (ratioChoiceTexts), choiceParser (ratioChoiceTexts) }; }
        Texts twoDecimals() { return { decimalsWithSuffix (2, {}), number() }; }
        Texts general() { return { generalWithSuffix ({}), number() }; }
        Texts feedMode()
        {
            return { threshold (0.5f, "FF", "FB"), numberOrShownText ({ { "FF", 0.0f }, { "FB", 1.0f } }) };
        }
        Texts keySource()
        {
            return { threshold (0.5f, "INT", "EXT"), numberOrShownText ({ { "INT", 0.0f }, { "EXT", 1.0f } }) };
        }
        Texts link() { return { decimalsWithSuffix (1, " %", false), number() }; }
        Texts percent() { return { generalWithSuffix (" %"), number() }; }
        Texts stockDrive()
        {
            return { threshold (0.5f, "Stock", "Drive", true),
                     numberOrShownText ({ { "Stock", 0.0f }, { "Drive", 1.0f } }) };
        }
        Texts matchSwitch() { return editorSwitch ("ON", "OFF"); }
        Texts matchMode() { return editorSwitch ("Transient", "Sustained"); }
        // JUCE's own value text (three decimals); typed text read as a finite number.
        Texts meter() { return { {}, number() }; }
    }
}
