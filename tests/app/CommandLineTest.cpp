// Command-line look-ups: switches in any case, values as given.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// Five arguments in argc/argv form. "/P" at index 1 is found by "/p" and "/d" at index 3 by "/D".
// The value is the following argument with its case unchanged.
TEST(CommandLine, SwitchesMatchInAnyCaseAndValuesKeepTheirCase) {
    const char* argv[] = {"/opt/quillo/quillo", "/P", "mendFast.ex.bak", "/d", "http://Example.COM/Rel/"};
    SetProcessCommandLine(5, argv);
    EXPECT_EQ(FindCommandLineSwitch(L"/p"), 1);
    EXPECT_EQ(FindCommandLineSwitch(L"/D"), 3);
    EXPECT_EQ(FindCommandLineSwitch(L"/x"), -1);
    EXPECT_EQ(GetCommandLineSwitchValue(L"/p"), L"mendFast.ex.bak");
    EXPECT_EQ(GetCommandLineSwitchValue(L"/d"), L"http://Example.COM/Rel/");
    EXPECT_EQ(GetCommandLineArg(0), L"/opt/quillo/quillo");
    // Index 5 is one past the last argument. Past the end or negative gives an empty string.
    EXPECT_EQ(GetCommandLineArg(5), L"");
    EXPECT_EQ(GetCommandLineArg(-1), L"");
}

TEST(CommandLine, ASwitchWithoutValueOrAbsentGivesNothing) {
    SetProcessCommandLine({L"quillo", L"/p"});
    EXPECT_EQ(GetCommandLineSwitchValue(L"/p"), L"");
    EXPECT_EQ(GetCommandLineSwitchValue(L"/d"), L"");
    // The quotes stay part of the argument, so "\"/p\"" is no match for /p.
    SetProcessCommandLine({L"quillo", L"\"/p\"", L"x"});
    EXPECT_EQ(FindCommandLineSwitch(L"/p"), -1);
    SetProcessCommandLine({L"quillo", L"/p", L"文件 名"});
    EXPECT_EQ(GetCommandLineSwitchValue(L"/P"), L"文件 名");
    // An empty command line finds no switch.
    SetProcessCommandLine({});
    EXPECT_EQ(FindCommandLineSwitch(L"/p"), -1);
}

}  // namespace
