// DLLProxy: loading, symbols, failure, borrowing and moving.
#include "Common/DLLProxy.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(DLLProxy, LoadsAndFindsSymbols) {
    COMM::ResourceDLL lib("libm.so.6");
    ASSERT_TRUE(lib.IsLoaded()) << lib.LoadError();
    auto* cosine = reinterpret_cast<double (*)(double)>(lib.GetSymbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib.GetSymbol("no_such_symbol_here"), nullptr);

    COMM::ResourceDLL moved(std::move(lib));
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_TRUE(moved.IsLoaded());
    moved.Free();
    EXPECT_EQ(moved.GetModule(), nullptr);
}

TEST(DLLProxy, AMissingLibraryLeavesTheModuleNull) {
    COMM::DLLProxy lib("Pavisk-does-not-exist.so");
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_FALSE(lib.LoadError().empty());
    EXPECT_EQ(lib.GetSymbol("x"), nullptr);
}

TEST(DLLProxy, ABorrowedModuleIsNotFreed) {
    void* handle = ::dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    {
        COMM::DLLProxy borrowed(handle, true);
        EXPECT_TRUE(borrowed.IsBorrowed());
    }
    // Still ours to use and to close: the proxy did not drop our reference.
    EXPECT_NE(::dlsym(handle, "cos"), nullptr);
    EXPECT_EQ(::dlclose(handle), 0);
}

}  // namespace
