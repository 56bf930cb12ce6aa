// The fixed block pool of the SIP stack.
#include "sip/message/SipMemoryPool.h"

#include <thread>

namespace {
// Each class covers block size times block count bytes. The eight products sum to 1048576: 262144
// for each of the first two classes, 131072 for each of the next two and 65536 for each of the
// last four. That is exactly kRegionBytes, so the constructor uses the whole region with nothing
// left over.
constexpr int kBlockSizes[SipMemoryPool::kClassCount] = {32, 64, 128, 256, 512, 1024, 2048, 4096};
constexpr int kBlockCounts[SipMemoryPool::kClassCount] = {8192, 4096, 1024, 512, 128, 64, 32, 16};
}  // namespace

SipMemoryPool::ClassLock::ClassLock(const SizeClass& sc) : sc_(sc) {
    // Test-and-test-and-set: the exchange claims the flag with acquire order. A thread that lost
    // spins on plain loads, yielding, until the flag drops, and then tries the exchange again.
    while (sc_.busy.exchange(true, std::memory_order_acquire)) {
        while (sc_.busy.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
    }
}

SipMemoryPool::ClassLock::~ClassLock() {
    // Release order makes the free-stack and in-use writes done under the lock visible to the next
    // thread that acquires it.
    sc_.busy.store(false, std::memory_order_release);
}

SipMemoryPool::SipMemoryPool() : region_(new char[kRegionBytes]) {
    char* next = region_.get();
    for (int c = 0; c < kClassCount; ++c) {
        SizeClass& sc = classes_[c];
        sc.blockSize = kBlockSizes[c];
        sc.totalBlocks = kBlockCounts[c];
        sc.base = next;
        // Classes lie end to end in ascending block size, so each address in the region belongs to
        // exactly one class range, which Release searches.
        next += static_cast<std::size_t>(sc.blockSize) * sc.totalBlocks;
        sc.inUse.reset(new std::uint8_t[sc.totalBlocks]);
        sc.freeStack.reset(new int[sc.totalBlocks]);
        // Lowest block on top, so a fresh pool hands out blocks in address order.
        for (int i = 0; i < sc.totalBlocks; ++i) {
            sc.inUse[i] = 0;
            sc.freeStack[i] = sc.totalBlocks - 1 - i;
        }
        sc.freeCount = sc.totalBlocks;
    }
}

SipMemoryPool::~SipMemoryPool() = default;

SipMemoryPool& SipMemoryPool::Instance() {
    // Never destroyed: strings in static objects may release their blocks during exit.
    static SipMemoryPool* pool = new SipMemoryPool();
    return *pool;
}

int SipMemoryPool::ClassFor(std::size_t size) {
    for (int c = 0; c < kClassCount; ++c) {
        if (size <= static_cast<std::size_t>(kBlockSizes[c])) {
            return c;
        }
    }
    return -1;
}

char* SipMemoryPool::Allocate(std::size_t size) {
    const int c = ClassFor(size);
    if (c < 0) {
        return nullptr;
    }
    SizeClass& sc = classes_[c];
    int index;
    {
        ClassLock guard(sc);
        if (sc.freeCount == 0) {
            return nullptr;
        }
        // Pops the top of the stack, which on a fresh pool is block 0, then 1 and so on. The
        // address is computed after the lock is dropped because base and blockSize are only set by
        // the constructor.
        index = sc.freeStack[--sc.freeCount];
        sc.inUse[index] = 1;
    }
    return sc.base + static_cast<std::size_t>(index) * sc.blockSize;
}

int SipMemoryPool::Release(const void* block) {
    const char* p = static_cast<const char*>(block);
    const char* begin = region_.get();
    if (p == nullptr || p < begin || p >= begin + kRegionBytes) {
        return -1;
    }
    for (int c = 0; c < kClassCount; ++c) {
        SizeClass& sc = classes_[c];
        const char* end = sc.base + static_cast<std::size_t>(sc.blockSize) * sc.totalBlocks;
        if (p < sc.base || p >= end) {
            continue;
        }
        const std::size_t offset = static_cast<std::size_t>(p - sc.base);
        // A pointer inside a block but not at its start is refused. In class 0, base + 96 gives
        // index 3, while base + 100 leaves a remainder of 4 and returns -1.
        if (offset % sc.blockSize != 0) {
            return -1;
        }
        const int index = static_cast<int>(offset / sc.blockSize);
        ClassLock guard(sc);
        // Without this flag check, a second release of the same block would push a duplicate index
        // and later hand one block out twice.
        if (sc.inUse[index] == 0) {
            return -1;
        }
        sc.inUse[index] = 0;
        sc.freeStack[sc.freeCount++] = index;
        return 0;
    }
    return -1;
}

SipMemoryPool::ClassInfo SipMemoryPool::Info(int sizeClass) const {
    if (sizeClass < 0 || sizeClass >= kClassCount) {
        return {0, 0, 0};
    }
    const SizeClass& sc = classes_[sizeClass];
    ClassLock guard(sc);
    return {sc.blockSize, sc.totalBlocks, sc.freeCount};
}
