#pragma once

// The embedded resources, and the names the code knows the two typefaces by.
// The product's own typefaces are replaced by freely licensed ones of similar
// metrics (see NOTICE): Inter Display Regular as the interface's sans-serif
// and Roboto Condensed Regular for the help bar.

#include <BinaryData.h>

namespace BinaryData
{
    inline const char* const& SFPRODISPLAYREGULAR_ttf = InterDisplayRegular_otf;
    constexpr int SFPRODISPLAYREGULAR_ttfSize = InterDisplayRegular_otfSize;

    inline const char* const& OswaldRegular_ttf = RobotoCondensedRegular_ttf;
    constexpr int OswaldRegular_ttfSize = RobotoCondensedRegular_ttfSize;
}
