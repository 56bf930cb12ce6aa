// RegValue: its preconditions with their lines, writing through the store, and Delete never throwing.
#include "Common/RegValue.h"

#include <gtest/gtest.h>

#include <functional>

#include "Common/Contract.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/PeerProcess.h"

namespace {

class RegValueTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    platform::RegistryStore store{dir.File("quillo"), dir.File("autostart")};

    RegValue<std::wstring> Make(const std::wstring& key, const std::wstring& name) {
        return RegValue<std::wstring>(key, name, KEY_WOW64_32KEY, store);
    }
};

// The line the precondition message names, or 0 when the constructor did not throw it.
int PreconditionLine(const std::function<void()>& build) {
    try {
        build();
    } catch (const COMM::contract_precondition& e) {
        const std::string what = e.what();
        const auto open = what.find(" (");
        return std::stoi(what.substr(open + 2));
    }
    return 0;
}

TEST_F(RegValueTest, PreconditionsInTheirOrderWithTheirLines) {
    const std::wstring max(1023, L'k');
    const std::wstring over(1024, L'k');
    EXPECT_EQ(PreconditionLine([&] { Make(max, L"v"); }), 0);
    EXPECT_EQ(PreconditionLine([&] { Make(over, L"v"); }), 304);
    EXPECT_EQ(PreconditionLine([&] { Make(L"Software\\Quillo", over); }), 306);
    EXPECT_EQ(PreconditionLine([&] { Make(L"", L"v"); }), 307);
    EXPECT_EQ(PreconditionLine([&] { Make(over, over); }), 304);
    EXPECT_EQ(PreconditionLine([&] { Make(L"", over); }), 306);
    try {
        Make(L"", L"v");
    } catch (const COMM::contract_precondition& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "Precondition exception: e:\\project\\vs\\IM\\Common\\RegValue.h (307), "
                      "RegValue<class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class "
                      "std::allocator<wchar_t> > >::RegValue, addr = 0x"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(RegValueTest, AssignmentCreatesTheKeyAndDeleteNeverThrows) {
    auto value = Make(L"Software\\Quillo\\New", L"Colour");
    EXPECT_EQ(value.ExtraFlags(), 0u);  // no 32-bit view on this system
    EXPECT_FALSE(Is64BitOperatingSystem());
    value = L"蓝色";
    EXPECT_EQ(store.GetValue("Software\\Quillo\\New", "Colour"), "蓝色");
    value.Delete();
    EXPECT_FALSE(store.GetValue("Software\\Quillo\\New", "Colour"));
    EXPECT_NO_THROW(value.Delete());
    EXPECT_NO_THROW(Make(L"Software\\Never\\Made", L"x").Delete());
}

TEST_F(RegValueTest, AStoreThatCannotBeWrittenRaisesTheCheckAtLine508) {
    testsupport::WriteTextFile(dir.File("file"), "not a folder");
    platform::RegistryStore broken(dir.File("file/quillo"), dir.File("file/autostart"));
    RegValue<std::wstring> value(L"Software\\Quillo", L"x", 0, broken);
    try {
        value = L"1";
        ADD_FAILURE() << "no exception";
    } catch (const COMM::contract_check& e) {
        EXPECT_NE(std::string(e.what()).find("RegValue.h (508), "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("::operator =, addr = 0x"), std::string::npos) << e.what();
    }
}

TEST_F(RegValueTest, RunAtLogonGoesToTheUsersAutostartFolder) {
    testsupport::TempDir config;
    ScopedEnv env("XDG_CONFIG_HOME", config.path());
    RegValue<std::wstring> run(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Quillo",
                               KEY_WOW64_32KEY);
    run = L"\"/opt/quillo/quillo\"";
    const std::string entry = testsupport::ReadTextFile(config.File("autostart/quillo.desktop"));
    EXPECT_NE(entry.find("\nExec=\"/opt/quillo/quillo\"\n"), std::string::npos) << entry;
    run.Delete();
    EXPECT_EQ(testsupport::ReadTextFile(config.File("autostart/quillo.desktop")), "");
}

}  // namespace
