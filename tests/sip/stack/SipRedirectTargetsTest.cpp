// Which redirect targets count as the same (URI comparison) and which one a call tries next.
#include <gtest/gtest.h>

#include "sip/stack/SipRedirectTargets.h"
#include "sip/stack/SipUriEquivalence.h"

namespace {

TEST(SameSipUri, ComparesByTheRulesForSipUris) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        // Equivalent.
        {"sip:carol@127.0.0.1:5070", "sip:carol@127.0.0.1:5070", true},
        {"sip:%61lice@atlanta.com;transport=TCP", "sip:alice@AtLanTa.CoM;Transport=tcp", true},
        {"sip:carol@chicago.com", "sip:carol@chicago.com;newparam=5", true},
        {"sip:carol@chicago.com;security=on", "sip:carol@chicago.com;newparam=5", true},
        {"sip:alice@atlanta.com?subject=project%20x&priority=urgent",
         "sip:alice@atlanta.com?priority=urgent&subject=project%20x", true},
        {"sip:biloxi.com;transport=tcp;method=REGISTER?to=sip:bob%40biloxi.com",
         "sip:biloxi.com;method=REGISTER;transport=tcp?to=sip:bob%40biloxi.com", true},
        {"tel:+358-555-1234567", "tel:+358-555-1234567", true},
        // Different.
        {"sip:ALICE@AtLanTa.CoM", "sip:alice@atlanta.com", false},         // the user part keeps its case
        {"sip:bob@biloxi.com", "sip:bob@biloxi.com:5060", false},          // an absent port is not 5060
        {"sip:bob@biloxi.com", "sip:bob@biloxi.com;transport=udp", true},  // in one only: ignored
        {"sip:bob@biloxi.com;transport=tcp", "sip:bob@biloxi.com;transport=udp", false},
        {"sip:bob@biloxi.com", "sip:bob@biloxi.com;user=phone", false},     // user= in one only
        {"sip:bob@biloxi.com;maddr=1.2.3.4", "sip:bob@biloxi.com", false},  // maddr in one only
        {"sip:bob@biloxi.com", "sips:bob@biloxi.com", false},
        {"sip:bob@biloxi.com?subject=x", "sip:bob@biloxi.com", false},  // headers never ignored
        {"sip:carol@127.0.0.1:5070", "sip:carol@127.0.0.2:5070", false},
        {"sip:carol@127.0.0.1:5070", "sip:dave@127.0.0.1:5070", false},
        {"tel:+358-555-1234567", "sip:+358-555-1234567@host", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(SameSipUri(c.a, c.b), c.same);
        EXPECT_EQ(SameSipUri(c.b, c.a), c.same);
    }
}

TEST(SipRedirectTargets, EachTargetIsTriedOnceAndRedirectsAreBounded) {
    const std::string original = "sip:carol@example.com:5060";
    // The Contact names the original target again (as the same URI written otherwise): nothing.
    SipRedirectTargets same;
    EXPECT_EQ(same.Next(original, {"sip:carol@EXAMPLE.com:5060;expires=60"}), "");
    // A new target is tried once; named again, it is not.
    SipRedirectTargets again;
    EXPECT_EQ(again.Next(original, {"sip:carol@127.0.0.5:5070"}), "sip:carol@127.0.0.5:5070");
    EXPECT_EQ(again.Next("sip:carol@127.0.0.5:5070", {"sip:carol@127.0.0.5:5070"}), "");
    // Several Contacts, the first one tried already: the next one; no usable Contact: nothing.
    SipRedirectTargets several;
    EXPECT_EQ(several.Next(original, {"sip:dave@127.0.0.6", "tel:+1555", "sip:erin@127.0.0.7"}),
              "sip:dave@127.0.0.6");
    EXPECT_EQ(several.Next("sip:dave@127.0.0.6", {"sip:carol@example.com:5060", "sip:dave@127.0.0.6",
                                                  "tel:+1555", "sips:erin@127.0.0.7:5061;transport=tcp"}),
              "sips:erin@127.0.0.7:5061");
    EXPECT_EQ(several.Next("sips:erin@127.0.0.7:5061", {}), "");
    EXPECT_EQ(several.Redirects(), 2);
    // A chain of new targets ends after kMaxRedirects.
    SipRedirectTargets chain;
    std::string current = original;
    for (int i = 1; i <= SipRedirectTargets::kMaxRedirects; ++i) {
        const std::string next = "sip:hop" + std::to_string(i) + "@127.0.0.1";
        ASSERT_EQ(chain.Next(current, {next}), next);
        current = next;
    }
    EXPECT_EQ(chain.Next(current, {"sip:hop99@127.0.0.1"}), "");
}

}  // namespace
