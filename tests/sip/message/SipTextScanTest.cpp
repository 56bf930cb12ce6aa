// The word-at-a-time and 16-byte scans of the codec against plain byte loops, at every length and
// position around the word and block sizes. Each text sits in a heap block of exactly its size,
// so a scan that reads past the end shows up under AddressSanitizer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sip/message/CSipMessage.h"
#include "sip/message/SipHeaderTables.h"
#include "sip/text/SipText.h"

namespace {

// A copy of `text` in a block of exactly text.size() bytes.
struct ExactCopy {
    // A zero-length text still gets a one-byte block, while size stays 0 so View is empty.
    explicit ExactCopy(std::string_view text)
        : block(new char[text.size() > 0 ? text.size() : 1]), size(text.size()) {
        text.copy(block.get(), text.size());
    }
    std::string_view View() const { return std::string_view(block.get(), size); }
    std::unique_ptr<char[]> block;
    std::size_t size;
};

// Returns text.size() when no character of the set occurs, to match a scan that returns the end
// pointer.
std::size_t PlainFindAny(std::string_view text, std::string_view set) {
    const std::size_t at = text.find_first_of(set);
    return at == std::string_view::npos ? text.size() : at;
}

// Reference rule: any tab, or two spaces in a row, is a blank run.
bool PlainHasBlankRun(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\t' || (i > 0 && text[i] == ' ' && text[i - 1] == ' ')) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Lengths 0 to 40 with the mark at each position; at == length leaves the text all 'a', so the
// search must find nothing.
TEST(SipTextScan, LineBreakAndDelimiterSearchesMatchAPlainLoop) {
    for (std::size_t length = 0; length <= 40; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (char mark : {'\r', '\n', ';', '>', ' '}) {
                std::string text(length, 'a');
                if (at < length) {
                    text[at] = mark;
                }
                // A second mark later on must not win over the first.
                if (at + 3 < length) {
                    text[at + 3] = '\n';
                }
                const ExactCopy copy(text);
                const std::string_view v = copy.View();
                const char* end = v.data() + v.size();
                SCOPED_TRACE(testing::Message()
                             << "length " << length << " at " << at << " mark " << int(mark));
                EXPECT_EQ(static_cast<std::size_t>(SipText::FindLineBreak(v.data(), end) - v.data()),
                          PlainFindAny(v, "\r\n"));
                // FindAny returns a pointer, end when nothing matches, compared here as an offset
                // against the plain loop.
                EXPECT_EQ(
                    static_cast<std::size_t>(SipText::FindAny<';', '>', ' ', '\t'>(v.data(), end) - v.data()),
                    PlainFindAny(v, ";> \t"));
                // From every starting point, including the overlapping last block.
                for (std::size_t from = 0; from <= length; ++from) {
                    // FindAnyOf answers npos when nothing is found, the same as string_view::find,
                    // which it is compared with from every start, up to and including length.
                    const std::size_t plain = v.find(';', from);
                    EXPECT_EQ(SipText::FindAnyOf<';'>(v, from), plain) << "from " << from;
                }
            }
        }
    }
}

TEST(SipTextScan, BlankRunsAreFoundAtEveryPosition) {
    for (std::size_t length = 0; length <= 40; ++length) {
        // Single blanks everywhere they can be without touching: never a run.
        std::string spaced(length, 'x');
        // Spaces at odd indices are never adjacent, e.g. "x x x", so no run must be reported.
        for (std::size_t i = 1; i < length; i += 2) {
            spaced[i] = ' ';
        }
        EXPECT_EQ(SipText::HasBlankRun(ExactCopy(spaced).View()), PlainHasBlankRun(spaced)) << spaced;
        for (std::size_t at = 0; at < length; ++at) {
            std::string tab(length, 'x');
            tab[at] = '\t';
            EXPECT_TRUE(SipText::HasBlankRun(ExactCopy(tab).View())) << "tab at " << at << " of " << length;
            if (at + 1 < length) {
                std::string run(length, 'x');
                run[at] = ' ';
                run[at + 1] = ' ';
                EXPECT_TRUE(SipText::HasBlankRun(ExactCopy(run).View()))
                    << "run at " << at << " of " << length;
                // Bytes that differ from a blank only in bits the word test folds away.
                std::string nearMiss(length, 'x');
                // '\x21' differs from a blank in its lowest bit only, so the result must match the
                // plain loop.
                nearMiss[at] = '\x20' ^ '\x01';
                nearMiss[at + 1] = ' ';
                EXPECT_EQ(SipText::HasBlankRun(ExactCopy(nearMiss).View()), PlainHasBlankRun(nearMiss));
                // 0xa0 is a blank with the high bit set and must not count as a blank.
                nearMiss[at] = static_cast<char>(0xa0);
                EXPECT_FALSE(SipText::HasBlankRun(ExactCopy(nearMiss).View()));
            }
        }
    }
}

TEST(SipTextScan, HeaderNamesMatchInAnyCaseAndOnlyWhole) {
    // Every name of both tables in upper, lower and mixed case, and with one letter changed.
    for (int table = 0; table < 2; ++table) {
        // Table 0 holds the A names, table 1 the B names, each checked up to its count.
        const int count = table == 0 ? static_cast<int>(e_hA_count) : static_cast<int>(e_hB_count);
        for (int i = 0; i < count; ++i) {
            const std::string name = table == 0 ? SipHeaderNameA(i) : SipHeaderNameB(i);
            std::string upper = name;
            std::string lower = name;
            std::string mixed = name;
            for (std::size_t k = 0; k < name.size(); ++k) {
                upper[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[k])));
                lower[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[k])));
                // Even positions upper case, odd positions lower case.
                mixed[k] = k % 2 == 0 ? upper[k] : lower[k];
            }
            for (const std::string& spelling : {name, upper, lower, mixed}) {
                const SipHeaderId id = LookupSipHeader(ExactCopy(spelling).View());
                EXPECT_EQ(id.table, table == 0 ? 'A' : 'B') << spelling;
                EXPECT_EQ(id.index, i) << spelling;
            }
            for (std::size_t k = 0; k < name.size(); ++k) {
                std::string changed = lower;
                // Each single-character change must not look up as the same header; it may match
                // another header or none.
                changed[k] = changed[k] == '-' ? '_' : '-';
                const SipHeaderId id = LookupSipHeader(ExactCopy(changed).View());
                EXPECT_FALSE(id.table == (table == 0 ? 'A' : 'B') && id.index == i) << changed;
            }
        }
    }
}

// ParseIpv4 gives the address in network order, and NetworkToHost turns it into the expected
// value; octets of up to three digits with leading zeros are read as decimal ("010" is 0x0a),
// while four digits, a trailing blank, an empty octet or a value above 255 are refused.
TEST(SipTextScan, Ipv4Addresses) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t host;
    };
    const Case cases[] = {
        {"192.168.1.20", true, 0xc0a80114u},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xffffffffu},
        {"010.001.000.009", true, 0x0a010009u},
        {"256.1.1.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4 ", false, 0},
        {"1..3.4", false, 0},
        {"0001.2.3.4", false, 0},
        {"", false, 0},
        {"a.b.c.d", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t network = 0;
        EXPECT_EQ(SipText::ParseIpv4(ExactCopy(c.text).View(), network), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(SipText::NetworkToHost(network), c.host) << c.text;
        }
    }
}

// Fields Decode has already parsed must survive DecodeFields, and the rest must be parsed from
// their text.
TEST(SipTextScan, DecodeFieldsKeepsWhatDecodeParsedAndParsesTheRest) {
    std::string text =
        "SIP/2.0 200 OK\r\n"
        "Via: SIP/2.0/UDP 10.0.0.1:5062;branch=z9hG4bK7\r\n"
        "From: \"A\"<sip:alice@10.0.0.1>;tag=1\r\n"
        "To: <sip:bob@10.0.0.2>;tag=2\r\n"
        "Call-ID: c7@10.0.0.1\r\n"
        "CSeq: 7 INVITE\r\n"
        "Contact: <sip:bob@10.0.0.2:5070>\r\n"
        "Max-Forwards: 70\r\n"
        "\r\n";
    CSipMessage m;
    ASSERT_EQ(m.Decode(text.data(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(m.DecodeFields(), 0);
    EXPECT_EQ(m.via.port, 5062);
    EXPECT_EQ(m.via.branch, "z9hG4bK7");
    EXPECT_EQ(m.from.displayName, "A");
    EXPECT_EQ(m.to.tag, "2");
    EXPECT_EQ(m.callId.value, "c7@10.0.0.1");
    EXPECT_EQ(m.cseq.number, 7);
    EXPECT_EQ(m.contact.uri.port, 5070);
    EXPECT_EQ(m.maxForwards.number, 70);

    // A message filled by hand (no Decode) has every present record parsed.
    CSipMessage built;
    // Setting the mask bit marks the CSeq record as present, so DecodeFields parses its text into
    // number and method.
    built.SetMaskA(SipBit(e_hA_cseq));
    built.cseq.text.Assign("CSeq: 12 BYE");
    EXPECT_EQ(built.DecodeFields(), 0);
    EXPECT_EQ(built.cseq.number, 12);
    EXPECT_EQ(built.cseq.method, e_req_bye);
}
