// The contract messages: kind, file, line, function, address and last error in their fixed form.
#include "Common/Contract.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

namespace {

TEST(Contract, EachKindThrowsItsClassWithItsMessage) {
    struct Case {
        const char* kind;
        void (*raise)();
    };
    const Case cases[] = {
        {"Precondition", [] { COMM::ThrowPrecondition("F::g", 304); }},
        {"Postcondition", [] { COMM::ThrowPostcondition("F::g", 304); }},
        {"ClassInvariant", [] { COMM::ThrowInvariant("F::g", 304); }},
        {"Check", [] { COMM::ThrowCheck(COMM::kRegValueHeader, "F::g", nullptr, 304); }},
    };
    for (const Case& c : cases) {
        errno = 13;
        try {
            c.raise();
            ADD_FAILURE() << c.kind << " did not throw";
        } catch (const std::logic_error& e) {
            const std::regex form(std::string(c.kind) +
                                  R"( exception: e:\\project\\vs\\IM\\Common\\RegValue\.h \(304\), F::g, )"
                                  R"(addr = 0x[0-9A-F]{16}, last error = 13)");
            EXPECT_TRUE(std::regex_match(e.what(), form)) << e.what();
        }
    }
    EXPECT_THROW(COMM::ThrowPrecondition("f", 1), COMM::contract_precondition);
    EXPECT_THROW(COMM::ThrowPostcondition("f", 1), COMM::contract_postcondition);
    EXPECT_THROW(COMM::ThrowInvariant("f", 1), COMM::contract_invariant);
    EXPECT_THROW(COMM::ThrowCheck("x", "f", nullptr, 1), COMM::contract_check);
}

TEST(Contract, MessagesAreCutTo1023Characters) {
    const std::string longName(3000, 'n');
    try {
        COMM::ThrowCheck(".\\RegValue.cpp", longName.c_str(), nullptr, 17);
    } catch (const COMM::contract_check& e) {
        EXPECT_EQ(std::string(e.what()).size(), 1023u);
        EXPECT_EQ(std::string(e.what()).rfind("Check exception: .\\RegValue.cpp (17), nnn", 0), 0u);
    }
}

}  // namespace
