// The owner-thread check and the mutex that knows its holder: what each thread is told.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "Common/OwnedMutex.h"
#include "Common/OwnerThread.h"

namespace {

template <typename F>
auto OnOtherThread(F f) {
    return std::async(std::launch::async, f).get();
}

TEST(OwnerThread, OnlyTheBoundThreadIsOwnerAndUnboundMeansAnyThread) {
    COMM::OwnerThread owner;
    EXPECT_TRUE(owner.IsOwner());
    EXPECT_TRUE(OnOtherThread([&] { return owner.IsOwner(); }));

    owner.Bind();
    EXPECT_TRUE(owner.IsOwner());
    EXPECT_FALSE(OnOtherThread([&] { return owner.IsOwner(); }));
    // A second thread that shows itself later does not take over.
    OnOtherThread([&] {
        owner.BindIfUnbound();
        return 0;
    });
    EXPECT_TRUE(owner.IsOwner());

    owner.Release();
    EXPECT_TRUE(OnOtherThread([&] {
        owner.BindIfUnbound();
        return owner.IsOwner();
    }));
    EXPECT_FALSE(owner.IsOwner());
}

#ifndef NDEBUG
TEST(OwnerThreadDeathTest, DebugBuildsStopAForeignCaller) {
    COMM::OwnerThread owner;
    owner.Bind();
    EXPECT_DEATH(OnOtherThread([&] {
                     owner.AssertOwner("Engine::Step");
                     return 0;
                 }),
                 "Engine::Step ran on a thread that does not own it");
}
#endif

TEST(OwnedMutex, TellsOnlyTheHolder) {
    COMM::OwnedMutex m;
    EXPECT_FALSE(m.HeldByThisThread());
    {
        std::unique_lock<COMM::OwnedMutex> hold(m);
        EXPECT_TRUE(m.HeldByThisThread());
        EXPECT_FALSE(OnOtherThread([&] { return m.HeldByThisThread(); }));
        EXPECT_FALSE(OnOtherThread([&] { return m.try_lock(); }));
    }
    EXPECT_FALSE(m.HeldByThisThread());
    ASSERT_TRUE(m.try_lock());
    EXPECT_TRUE(m.HeldByThisThread());
    m.unlock();
    EXPECT_FALSE(m.HeldByThisThread());
}

}  // namespace
