// Long route sets through the codec: every Record-Route entry of a message up to the size bound
// is read in order, written back whole (as received, restated, copied into an answer) and carried
// into a Route header; a set that cannot be kept whole refuses the message instead of losing lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sip/message/CSipMessage.h"
#include "sip/message/SipMemoryPool.h"

namespace {

const char* const kHead =
    "INVITE sip:alice@192.0.2.10:5060 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 198.51.100.1:5060;branch=z9hG4bK-proxy-1\r\n"
    "Via: SIP/2.0/UDP 10.0.0.5:5062;branch=z9hG4bK-ua-77\r\n";
const char* const kTail =
    "From: <sip:bob@example.org>;tag=8d3f\r\n"
    "To: <sip:alice@example.org>\r\n"
    "Call-ID: a84b4c76e66710@10.0.0.5\r\n"
    "CSeq: 1 INVITE\r\n"
    "Content-Length: 0\r\n"
    "\r\n";

// An INVITE whose Record-Route lines are `lines` (values), between its Vias and its From.
std::string InviteWith(const std::vector<std::string>& lines) {
    std::string text = kHead;
    for (const std::string& l : lines) {
        text += "Record-Route: " + l + "\r\n";
    }
    return text + kTail;
}

// The Record-Route lines of a message text (values, in order), read without the codec.
std::vector<std::string> RecordRouteLines(const std::string& message) {
    std::vector<std::string> out;
    const std::string headers = message.substr(0, message.find("\r\n\r\n") + 2);
    for (std::size_t at = headers.find("\r\nRecord-Route: "); at != std::string::npos;
         at = headers.find("\r\nRecord-Route: ", at + 2)) {
        const std::size_t from = at + 16;
        out.push_back(headers.substr(from, headers.find("\r\n", from) - from));
    }
    return out;
}

std::string Encode(CSipMessage& m) {
    std::string buffer(CSipMessage::kMaxSend, '\0');
    const int n = m.Encode(buffer.data(), CSipMessage::kMaxSend);
    return n < 0 ? "<fail>" : buffer.substr(0, static_cast<std::size_t>(n));
}

std::string Join(const std::vector<std::string>& entries) {
    std::string out;
    for (const std::string& e : entries) {
        out += (out.empty() ? "" : ",") + e;
    }
    return out;
}

struct RouteSet {
    std::vector<std::string> lines;    // the Record-Route values as sent
    std::vector<std::string> entries;  // every route, in order
};

// `lineCount` lines of `perLine` routes each, "<sip:proxyN" + tail + ">".
RouteSet MakeRouteSet(int lineCount, int perLine, const std::string& tail) {
    RouteSet set;
    int proxy = 0;
    for (int l = 0; l < lineCount; ++l) {
        std::string value;
        for (int e = 0; e < perLine; ++e) {
            set.entries.push_back("<sip:proxy" + std::to_string(++proxy) + tail + ">");
            value += (e == 0 ? "" : ", ") + set.entries.back();
        }
        set.lines.push_back(value);
    }
    return set;
}

// Grows the last route's parameters until the INVITE is `size` bytes long (single-entry lines).
void FillTo(RouteSet& set, std::size_t size) {
    const std::size_t now = InviteWith(set.lines).size();
    ASSERT_LT(now + 5, size);
    std::string& last = set.lines.back();
    last.insert(last.size() - 1, ";pad=" + std::string(size - now - 5, 'x'));
    set.entries.back() = last;
    ASSERT_EQ(InviteWith(set.lines).size(), size);
}

const std::string kLongTail = ".example.net:5060;lr;ftag=8d3f;did=0a1.b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6";

// A 180 to `request` that takes its Via and Record-Route sets as the stack copies them (raw) or
// restates its Record-Route from the fields.
CSipMessage RingingFor(const CSipMessage& request, bool rawRoutes) {
    CSipMessage answer;
    answer.startLine.kind = e_rsp_ring;
    answer.startLine.statusCode = 180;
    answer.from = request.from;
    answer.to = request.to;
    answer.cseq = request.cseq;
    answer.callId.value.Assign(request.callId.value);
    answer.via = request.via;
    answer.recordRoute = request.recordRoute;
    answer.recordRoute.raw = rawRoutes;
    answer.SetMaskA(SipBit(e_hA_record_route));
    return answer;
}

}  // namespace

TEST(SipRouteSet, EveryEntryUpToTheBoundIsReadWrittenAndRoutedInOrder) {
    struct Case {
        const char* what;
        int lines;
        int perLine;
        std::string tail;
        std::size_t fillTo;  // 0: as built
    };
    const std::size_t bound = CSipMessage::kMaxReceived;
    const Case cases[] = {
        {"100 single-entry lines", 100, 1, ".example.net;lr", 0},
        {"70 long lines", 70, 1, kLongTail, 0},
        {"40 lines of three", 40, 3, ".example.net;lr", 0},
        {"one line of 250", 1, 250, ".example.net;lr", 0},
        {"one byte under the bound", 80, 1, kLongTail, bound - 1},
        {"at the bound", 80, 1, kLongTail, bound},
        {"one byte over the bound (the stack refuses it, the codec keeps it whole)", 80, 1, kLongTail,
         bound + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouteSet set = MakeRouteSet(c.lines, c.perLine, c.tail);
        if (c.fillTo != 0) {
            FillTo(set, c.fillTo);
        }
        const std::string invite = InviteWith(set.lines);
        std::string work = invite;
        CSipMessage m;
        ASSERT_EQ(m.Decode(work.data(), static_cast<int>(work.size())), 0);
        m.DecodeFields();
        EXPECT_EQ(m.recordRoute.Entries(), set.entries);
        EXPECT_EQ(m.recordRoute.host, std::string_view("proxy1.example.net"));

        // Unchanged, the message goes back as it came.
        EXPECT_EQ(Encode(m), invite);

        // An answer takes the request's route set as the stack copies it (raw), and one restated
        // from its fields keeps the further lines after the first.
        for (const bool raw : {true, false}) {
            SCOPED_TRACE(raw ? "copied" : "restated");
            CSipMessage answer = RingingFor(m, raw);
            const std::string written = Encode(answer);
            std::vector<std::string> expectedLines = set.lines;
            if (!raw) {
                expectedLines.front() = set.entries.front();  // the first line rebuilt from its route
                if (c.perLine > 1) {
                    expectedLines.front() += set.lines.front().substr(set.entries.front().size());
                }
            }
            EXPECT_EQ(RecordRouteLines(written), expectedLines);
            std::string again = written;
            CSipMessage read;
            ASSERT_EQ(read.Decode(again.data(), static_cast<int>(again.size())), 0);
            EXPECT_EQ(read.recordRoute.Entries(), set.entries);
        }

        // The dialog's requests carry the whole set as their Route.
        CSipMessage bye;
        bye.startLine.kind = e_req_bye;
        bye.startLine.requestUri.text.Assign("sip:bob@10.0.0.5:5062");
        bye.startLine.requestUri.raw = true;
        bye.from = m.to;
        bye.to = m.from;
        bye.cseq = m.cseq;
        bye.callId.value.Assign(m.callId.value);
        bye.via = m.via;
        ASSERT_TRUE(bye.route.value.Assign(Join(set.entries)));
        bye.SetMaskA(SipBit(e_hA_route));
        const std::string written = Encode(bye);
        EXPECT_NE(written.find("\r\nRoute: " + Join(set.entries) + "\r\n"), std::string::npos) << written;
    }
}

// A route set or Via set the codec cannot keep whole (no block left for it) is not handled with
// lines missing: the message is refused, and an answer whose copy of it lost lines is not written.
TEST(SipRouteSet, ASetThatCannotBeKeptWholeRefusesTheMessage) {
    const RouteSet set = MakeRouteSet(60, 1, ".example.net;lr");  // about 2.5 KB of further lines
    std::string manyVias;
    for (int i = 0; i < 45; ++i) {
        manyVias += "Via: SIP/2.0/UDP proxy" + std::to_string(i) + ".example.net;branch=z9hG4bK-hop-" +
                    std::to_string(i) + "\r\n";
    }
    std::string viaInvite = InviteWith({"<sip:proxy1.example.net;lr>"});
    viaInvite.insert(viaInvite.find("From:"), manyVias);
    struct Case {
        const char* what;
        std::string invite;
        const char* header;  // whose lines must come back whole
    };
    const Case cases[] = {{"Record-Route lines", InviteWith(set.lines), "Record-Route: "},
                          {"Via lines", viaInvite, "Via: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSipMessage m;
        {
            std::string work = c.invite;
            ASSERT_EQ(m.Decode(work.data(), static_cast<int>(work.size())), 0);
        }
        const auto answerWritten = [&m] {
            CSipMessage answer = RingingFor(m, true);
            answer.via.raw = true;
            return Encode(answer);
        };
        {
            // Every 4096-byte block of the pool taken: the further lines have nowhere to go.
            std::vector<PooledString> hogs(static_cast<std::size_t>(
                SipMemoryPool::Instance().Info(SipMemoryPool::kClassCount - 1).freeBlocks));
            for (auto& h : hogs) {
                ASSERT_TRUE(h.Assign(std::string(3000, 'h')));
            }
            CSipMessage starved;
            std::string work = c.invite;
            EXPECT_EQ(starved.Decode(work.data(), static_cast<int>(work.size())), -1);
            EXPECT_EQ(answerWritten(), "<fail>");
        }
        // Every line of the header, in order, as the request had them.
        const auto linesOf = [&c](const std::string& text) {
            std::string out;
            const std::string name = std::string("\r\n") + c.header;
            const std::string headers = text.substr(0, text.find("\r\n\r\n") + 2);
            for (std::size_t at = headers.find(name); at != std::string::npos;
                 at = headers.find(name, at + 2)) {
                out += headers.substr(at + 2, headers.find("\r\n", at + 2) - at);
            }
            return out;
        };
        EXPECT_EQ(linesOf(answerWritten()), linesOf(c.invite));
        EXPECT_FALSE(linesOf(c.invite).empty());
    }
}
