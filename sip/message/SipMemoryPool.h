// The fixed block pool that holds every string of the SIP stack (eight size classes, one 1 MiB region).
//
// Allocation and release are safe from any thread: each size class keeps its free blocks on a
// stack guarded by its own (spin) lock, and each block has an in-use flag, so a second release of the same
// block is refused instead of corrupting the class.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class SipMemoryPool {
public:
    static constexpr int kClassCount = 8;
    static constexpr std::size_t kRegionBytes = 1048576;
    static constexpr int kLargestBlock = 4096;

    struct ClassInfo {
        int blockSize;
        int totalBlocks;
        int freeBlocks;
    };

    SipMemoryPool();
    ~SipMemoryPool();
    SipMemoryPool(const SipMemoryPool&) = delete;
    SipMemoryPool& operator=(const SipMemoryPool&) = delete;

    // The process-wide pool that PooledString uses; created on first use.
    static SipMemoryPool& Instance();

    // A block of the first class whose block size is at least `size`, or nullptr when that class
    // has no free block (larger classes are not tried) or `size` is above 4096.
    char* Allocate(std::size_t size);
    // 0 when `block` was the start of an in-use block of this pool, -1 otherwise.
    int Release(const void* block);

    // Class 0..7 (block sizes 32..4096).
    ClassInfo Info(int sizeClass) const;
    // Index of the class that serves `size`, or -1.
    static int ClassFor(std::size_t size);

private:
    struct SizeClass {
        int blockSize = 0;
        int totalBlocks = 0;
        char* base = nullptr;
        std::unique_ptr<std::uint8_t[]> inUse;
        std::unique_ptr<int[]> freeStack;
        int freeCount = 0;
        // The critical sections are a few instructions long: a spin lock costs less than a mutex.
        mutable std::atomic<bool> busy{false};
    };

    class ClassLock {
    public:
        explicit ClassLock(const SizeClass& sc);
        ~ClassLock();
        ClassLock(const ClassLock&) = delete;
        ClassLock& operator=(const ClassLock&) = delete;

    private:
        const SizeClass& sc_;
    };

    std::unique_ptr<char[]> region_;
    SizeClass classes_[kClassCount];
};
