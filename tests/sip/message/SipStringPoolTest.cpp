// The SIP string pool and pooled strings: capacities, refusals, exhaustion and use from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sip/message/PooledString.h"
#include "sip/message/SipMemoryPool.h"

// A fresh pool starts with every block of every class free, and block size times block count
// summed over all classes must equal kRegionBytes; class 0 gives 32-byte blocks times 8192 (262144
// bytes) and class 7 gives 4096-byte blocks times 16 (65536 bytes).
TEST(SipMemoryPool, ClassesCoverOneMebibyte) {
    SipMemoryPool pool;
    std::size_t total = 0;
    for (int c = 0; c < SipMemoryPool::kClassCount; ++c) {
        const auto info = pool.Info(c);
        EXPECT_EQ(info.freeBlocks, info.totalBlocks);
        // Widened to size_t before multiplying, so the product is formed and summed in size_t.
        total += static_cast<std::size_t>(info.blockSize) * info.totalBlocks;
    }
    EXPECT_EQ(total, SipMemoryPool::kRegionBytes);
    EXPECT_EQ(pool.Info(0).blockSize, 32);
    EXPECT_EQ(pool.Info(0).totalBlocks, 8192);
    EXPECT_EQ(pool.Info(7).blockSize, 4096);
    EXPECT_EQ(pool.Info(7).totalBlocks, 16);
}

TEST(SipMemoryPool, RefusesOversizeForeignAndRepeatedReleases) {
    SipMemoryPool pool;
    // 4097 is one byte past the largest block size, so no class serves it; 4096 fits class 7
    // exactly.
    EXPECT_EQ(pool.Allocate(4097), nullptr);
    EXPECT_NE(pool.Allocate(4096), nullptr);

    char* block = pool.Allocate(100);
    ASSERT_NE(block, nullptr);
    // Release returns -1 without freeing for a pointer inside a block, one outside the region,
    // null, and a block already released; only the exact start of a taken block returns 0.
    EXPECT_EQ(pool.Release(block + 1), -1);  // not the start of a block
    int local = 0;
    EXPECT_EQ(pool.Release(&local), -1);  // not the pool's
    EXPECT_EQ(pool.Release(nullptr), -1);
    EXPECT_EQ(pool.Release(block), 0);
    EXPECT_EQ(pool.Release(block), -1);  // already free
}

// Only the class that fits a request is used: 32 requests of 2048 bytes leave class 6 with no free
// block, and a 1500-byte request then gets nullptr although class 7 still has all 16 blocks free.
TEST(SipMemoryPool, FullClassGivesNoneEvenWhenLargerClassesHaveRoom) {
    SipMemoryPool pool;
    std::vector<char*> blocks;
    for (int i = 0; i < 32; ++i) {
        blocks.push_back(pool.Allocate(2048));
        ASSERT_NE(blocks.back(), nullptr);
    }
    EXPECT_EQ(pool.Info(6).freeBlocks, 0);
    EXPECT_EQ(pool.Allocate(1500), nullptr);
    EXPECT_EQ(pool.Info(7).freeBlocks, 16);
    // Giving back one 2048-byte block makes the 1500-byte request succeed again, so that request
    // is served from class 6.
    EXPECT_EQ(pool.Release(blocks[5]), 0);
    EXPECT_NE(pool.Allocate(1500), nullptr);
}

// Each thread holds at most 21 blocks, releasing its oldest first, and releases the rest at the
// end; a lost block shows as a class not fully free, a block handed out twice as a failed release
// or a TSan report.
TEST(SipMemoryPool, ManyThreadsAllocateAndReleaseWithoutLosingBlocks) {
    SipMemoryPool pool;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&pool, &failures, t] {
            std::vector<char*> mine;
            for (int round = 0; round < 2000; ++round) {
                // Sizes run from 16 to 215 bytes and differ per thread, e.g. t=3, round=198 asks
                // for 16 + 201 % 200 = 17 bytes.
                char* b = pool.Allocate(static_cast<std::size_t>(16 + (round + t) % 200));
                if (b == nullptr) {
                    ++failures;
                    continue;
                }
                b[0] = static_cast<char>(t);  // a block handed to two threads would be caught by TSan
                mine.push_back(b);
                if (mine.size() > 20) {
                    if (pool.Release(mine.front()) != 0) {
                        ++failures;
                    }
                    mine.erase(mine.begin());
                }
            }
            for (char* b : mine) {
                if (pool.Release(b) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // After every thread has joined and released all it took, every class must be back to all
    // blocks free.
    for (int c = 0; c < SipMemoryPool::kClassCount; ++c) {
        EXPECT_EQ(pool.Info(c).freeBlocks, pool.Info(c).totalBlocks) << "class " << c;
    }
}

// Each pair is a text length and the capacity CapacityFor must give for it; both 0 and 3 give 32.
TEST(PooledString, CapacityFollowsTheRoundingRule) {
    struct Case {
        int length;
        int capacity;
    };
    for (const Case& c : {Case{3, 32}, Case{25, 40}, Case{31, 48}, Case{0, 32}, Case{100, 112}}) {
        EXPECT_EQ(PooledString::CapacityFor(c.length), c.capacity) << c.length;
    }
    PooledString s(std::string(25, 'x'));
    EXPECT_EQ(s.Capacity(), 40);
    // A shorter text stays in the block it has, so the capacity is still 40.
    s.Assign("abc");  // shorter: keeps its block
    EXPECT_EQ(s.Capacity(), 40);
    s.Assign(std::string(40, 'y'));  // not below the capacity: a new block
    EXPECT_EQ(s.Capacity(), 56);
    // An empty text holds no block at all: no data pointer and capacity 0.
    s.Assign("");
    EXPECT_EQ(s.Data(), nullptr);
    EXPECT_EQ(s.Capacity(), 0);
}

// The edits run on one string in sequence, so each expectation depends on all the edits before it.
TEST(PooledString, EditingOperations) {
    PooledString s("Via:  SIP/2.0   UDP");
    s.CollapseRuns(" ");
    EXPECT_EQ(s, std::string_view("Via: SIP/2.0 UDP"));
    EXPECT_TRUE(s.RemoveFirst(" "));
    EXPECT_EQ(s, std::string_view("Via:SIP/2.0 UDP"));
    // RemoveAll returns how many occurrences it took out; the text holds one slash.
    EXPECT_EQ(s.RemoveAll("/"), 1);
    EXPECT_EQ(s.Right(3), std::string_view("UDP"));
    // Asking for more characters than the text has gives the whole text.
    EXPECT_EQ(s.Right(99), s.View());
    s.MakeUpper();
    EXPECT_EQ(s, std::string_view("VIA:SIP2.0 UDP"));
    EXPECT_TRUE(s.ContainsNoCase("sip2"));
    EXPECT_FALSE(s.ContainsNoCase("tcp"));

    PooledString n;
    n.AssignInt(-42);
    n.Append(" ");
    n.AppendInt(7);
    EXPECT_EQ(n, std::string_view("-42 7"));
    EXPECT_EQ(PooledString::CompareNoCase("Call-ID", "call-id"), 0);
    EXPECT_NE(PooledString::CompareNoCase("Call-ID", "Call-Info"), 0);
    // The third argument limits the comparison to the first 5 characters, "Call-", which match in
    // any case.
    EXPECT_EQ(PooledString::CompareNoCase("Call-ID", "call-info", 5), 0);
}

// Each Append(s) doubles the text, so five of them take 3 bytes to 96 (3, 6, 12, 24, 48, 96), and
// the source must be read correctly while the string grows into a new block.
TEST(PooledString, AppendGrowsAndMayUseItsOwnText) {
    PooledString s("abc");
    for (int i = 0; i < 5; ++i) {
        s.Append(s);  // the source is the string's own block
    }
    EXPECT_EQ(s.Length(), 3 * 32);
    EXPECT_EQ(s.View().substr(90), "abcabc");
    EXPECT_GT(s.Capacity(), s.Length());
}

TEST(PooledString, TooLongOrExhaustedLeavesTheStringEmpty) {
    PooledString s("keep");
    // A text longer than kMaxLength is refused and the string loses its earlier text "keep" rather
    // than keeping it.
    EXPECT_FALSE(s.Assign(std::string(PooledString::kMaxLength + 1, 'x')));
    EXPECT_TRUE(s.Empty());
    EXPECT_STREQ(s.c_str(), "");
    ASSERT_TRUE(s.Assign(std::string(PooledString::kMaxLength - 1, 'x')));
    // kMaxLength - 1 plus two characters is one past kMaxLength, so the append fails and empties
    // the string.
    EXPECT_FALSE(s.Append("yz"));
    EXPECT_TRUE(s.Empty());

    // Take every 4096-byte block of the process pool, then ask for one more.
    std::vector<PooledString> hogs(16);
    // The 16 hogs take every 4096-byte block of the process-wide pool, assuming all of them were
    // free when the test began.
    for (auto& h : hogs) {
        ASSERT_TRUE(h.Assign(std::string(3000, 'h')));
    }
    PooledString more("short");
    // "short" plus 2990 characters needs a 4096-byte block, none is left, so the append fails and
    // empties the string.
    EXPECT_FALSE(more.Append(std::string(2990, 'm')));
    EXPECT_TRUE(more.Empty());
    // Destroying one hog gives its block back, so a 3000-byte Assign fits again.
    hogs.pop_back();
    EXPECT_TRUE(more.Assign(std::string(3000, 'm')));
}

// Texts no pool block holds (a long route set near the message size bound) live on the heap and
// behave as any other: whole, growing, moved, and given back without touching the pool.
TEST(PooledString, TextsLongerThanTheLargestBlockAreKeptWhole) {
    // The count of free blocks in the largest class; a text kept on the heap must leave it
    // unchanged.
    const auto largestFree = [] {
        return SipMemoryPool::Instance().Info(SipMemoryPool::kClassCount - 1).freeBlocks;
    };
    const int freeBefore = largestFree();
    std::string expected;
    PooledString routes;
    // Appending goes on until the text is at least 9000 bytes, well past the 4096-byte largest
    // block.
    for (int i = 0; expected.size() < 9000; ++i) {
        const std::string line = "Record-Route: <sip:proxy" + std::to_string(i) + ".example.net;lr>\r\n";
        ASSERT_TRUE(routes.Append(line)) << i;
        expected += line;
    }
    EXPECT_EQ(routes.View(), expected);
    EXPECT_GT(routes.Capacity(), routes.Length());
    EXPECT_EQ(largestFree(), freeBefore) << "a heap text holds no pool block";

    PooledString moved(std::move(routes));
    EXPECT_EQ(moved.View(), expected);
    // Moving takes the text away, leaving the source empty.
    EXPECT_TRUE(routes.Empty());
    PooledString copy(moved);
    EXPECT_EQ(copy.View(), expected);
    copy.Assign(expected.substr(0, 6000));
    // Self-append on a heap text: 6000 bytes become 12000, read from the block being grown.
    EXPECT_TRUE(copy.Append(copy));  // the source is the string's own heap block
    EXPECT_EQ(copy.View(), expected.substr(0, 6000) + expected.substr(0, 6000));
    // Exactly kMaxLength is accepted, the upper edge of the refusal shown with kMaxLength + 1.
    PooledString full(std::string(PooledString::kMaxLength, 'f'));
    EXPECT_EQ(full.Length(), PooledString::kMaxLength);
    full.Assign("short again");
    EXPECT_EQ(full, std::string_view("short again"));
    EXPECT_EQ(largestFree(), freeBefore);
}

// A failed step is not continued: appends to a string that lost its text fail as well, so a text
// built in several steps never comes out as its later pieces alone. A new text starts afresh.
TEST(PooledString, AFailedTextStaysEmptyUntilANewOneIsBegun) {
    // With all 16 largest blocks held, the 2990-byte append below cannot be served.
    std::vector<PooledString> hogs(16);
    for (auto& h : hogs) {
        ASSERT_TRUE(h.Assign(std::string(3000, 'h')));
    }
    struct Case {
        const char* what;
        void (*begin)(PooledString&);
    };
    const Case cases[] = {
        {"Assign", [](PooledString& s) { EXPECT_TRUE(s.Assign("Record-Route: ")); }},
        {"Erase", [](PooledString& s) { s.Erase(); }},
        {"Clear", [](PooledString& s) { s.Clear(); }},
    };
    for (const Case& c : cases) {
        PooledString s("Record-Route: <sip:first;lr>");
        // This failure puts the string into its failed state.
        EXPECT_FALSE(s.Append(std::string(2990, 'm'))) << c.what;
        // Later appends fail too, including an empty text and AppendInt, so the pieces after the
        // failure never stand alone as the text.
        EXPECT_FALSE(s.Append("\r\nRecord-Route: <sip:last;lr>")) << c.what;
        EXPECT_FALSE(s.Append("")) << c.what;
        EXPECT_FALSE(s.AppendInt(5)) << c.what;
        EXPECT_TRUE(s.Empty()) << c.what;
        // Copy construction carries the failed state over.
        PooledString copy(s);
        EXPECT_TRUE(copy.Failed()) << c.what << ": a copy of a missing text is missing too";
        // The copy first holds a whole text, so the assignment after it shows that assigning a
        // failed string replaces that text with the failure.
        copy = PooledString("whole");
        copy = s;
        EXPECT_TRUE(copy.Failed()) << c.what;
        // Each of Assign, Erase and Clear ends the failed state.
        c.begin(s);
        EXPECT_FALSE(s.Failed()) << c.what;
        // A short append succeeds because smaller classes still have free blocks.
        EXPECT_TRUE(s.Append("<sip:next;lr>")) << c.what;
        EXPECT_NE(s.View().find("<sip:next;lr>"), std::string_view::npos) << c.what;
    }
}
