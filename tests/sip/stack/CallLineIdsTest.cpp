// Call line numbering and the program's list template.
#include "sip/stack/CMyChain.h"
#include "sip/stack/CallLineIds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Draws 40000 ids in a row. Each must be one more than the last, except right after kLast, where
// it must be kFirst. The test also requires at least one wrap within those draws.
TEST(CallLineIds, StayInRangeAndWrapTo1112) {
    // Next keeps its state between calls, so the first value can be anywhere in the range, not
    // only kFirst.
    int previous = CallLineIds::Next();
    ASSERT_GE(previous, CallLineIds::kFirst);
    bool wrapped = false;
    for (int i = 0; i < 40000; ++i) {
        const int id = CallLineIds::Next();
        ASSERT_GE(id, CallLineIds::kFirst);
        ASSERT_LE(id, CallLineIds::kLast);
        if (previous == CallLineIds::kLast) {
            EXPECT_EQ(id, CallLineIds::kFirst);
            wrapped = true;
        } else {
            EXPECT_EQ(id, previous + 1);
        }
        previous = id;
    }
    EXPECT_TRUE(wrapped);
    // MeansCurrentLine holds for 1 and 1110 but not for 1112.
    EXPECT_TRUE(CallLineIds::MeansCurrentLine(1));
    EXPECT_TRUE(CallLineIds::MeansCurrentLine(1110));
    EXPECT_FALSE(CallLineIds::MeansCurrentLine(1112));
}

TEST(CMyChain, AppendRemoveAndTail) {
    CMyChain<std::string> chain;
    // RemoveAt counts positions from 1, so an empty chain refuses position 1.
    EXPECT_FALSE(chain.RemoveAt(1));
    chain.Append("a");
    ASSERT_TRUE(chain.RemoveAt(1));
    EXPECT_EQ(chain.Count(), 0);
    EXPECT_EQ(chain.Tail(), nullptr);
    chain.Append("a");  // removing the only node and appending again gives one node
    EXPECT_EQ(chain.Count(), 1);
    EXPECT_EQ(chain.Head(), chain.Tail());
    chain.Append("b");
    chain.Append("c");
    // Position 0 and Count()+1 (here 4) are both refused, and the chain is left unchanged.
    EXPECT_FALSE(chain.RemoveAt(0));
    EXPECT_FALSE(chain.RemoveAt(4));
    // Removing the last node must move Tail back to "b", so the next Append links after "b" and
    // the ForEach below sees "abd".
    ASSERT_TRUE(chain.RemoveAt(3));  // the tail: the tail moves back
    EXPECT_EQ(chain.Tail()->value, "b");
    chain.Append("d");
    std::string all;
    chain.ForEach([&](const std::string& s) { all += s; });
    EXPECT_EQ(all, "abd");
    // Find returns the 1-based position of the first match, here 3 for "d".
    EXPECT_EQ(chain.Find([](const std::string& s) { return s == "d"; }), 3);
    // The copy owns its own nodes: clearing the original leaves the copy with all 3.
    CMyChain<std::string> copy(chain);
    chain.Clear();
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(chain.Count(), 0);
}

}  // namespace
