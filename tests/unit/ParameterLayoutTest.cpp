#include <gtest/gtest.h>

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

TEST (ParameterLayout, SmokeCreatesProcessor)
{
    PluginProcessor p;
    EXPECT_EQ (p.getName(), "K417 VRT Tavro");
}
