// The RFC 4475 torture messages: none may crash the decoder; the valid ones within our datagram
// limit decode with the fields the manifest lists; what we do with each one is pinned here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sip/message/CSipMessage.h"

namespace {

const std::string kDir = std::string(QUILLO_SOURCE_DIR) + "/tests/data/sip/rfc4475/";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) {
        out.push_back(field);
    }
    return out;
}

struct Entry {
    std::string file, expected, method, requestUri, callId, cseq, status;
    int bytes = 0;
};

std::vector<Entry> Manifest() {
    std::vector<Entry> entries;
    std::istringstream in(ReadFile(kDir + "MANIFEST.tsv"));
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = Split(line, '\t');
    std::map<std::string, std::size_t> col;
    for (std::size_t i = 0; i < header.size(); ++i) {
        col[header[i]] = i;
    }
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line, '\t');
        if (f.size() < header.size() - 1) {
            continue;
        }
        auto get = [&](const char* name) { return col[name] < f.size() ? f[col[name]] : std::string(); };
        Entry e;
        e.file = get("file");
        e.expected = get("expected");
        e.method = get("method");
        e.requestUri = get("request_uri");
        e.callId = get("call_id");
        e.cseq = get("cseq_num");
        e.status = get("status");
        e.bytes = std::stoi(get("bytes"));
        entries.push_back(e);
    }
    return entries;
}

}  // namespace

TEST(SipTorture, ManifestIsThere) {
    ASSERT_EQ(Manifest().size(), 49u) << "expected the RFC 4475 set in " << kDir;
}

TEST(SipTorture, EveryMessageIsHandledAndValidOnesDecodeWithTheirFields) {
    // What this decoder does with each message: accepts it (0) or refuses it (-1). Messages a
    // user agent should answer with an error are refused here when they lack what the stack needs
    // (Call-ID, From, To with a sip: URI) or are ambiguous; the rest are left to the stack.
    const std::map<std::string, int> outcome = {
        {"wsinv.sip", 0},
        {"intmeth.sip", 0},
        {"esc01.sip", 0},
        {"escnull.sip", 0},
        {"esc02.sip", 0},
        {"lwsdisp.sip", 0},
        {"longreq.sip", 0},
        {"dblreq.sip", 0},
        {"semiuri.sip", 0},
        {"transports.sip", 0},
        {"multipartbody01.sip", 0},
        {"unreason.sip", 0},
        {"noreason.sip", 0},
        {"badinv01.sip", 0},
        {"clerr.sip", -1},
        {"ncl.sip", -1},
        {"scalar02.sip", -1},
        {"scalarlg.sip", -1},
        {"quotbal.sip", 0},
        {"ltgtruri.sip", 0},
        {"lwsruri.sip", -1},
        {"lwsstart.sip", 0},
        {"trws.sip", 0},
        {"escruri.sip", 0},
        {"baddate.sip", 0},
        {"regbadct.sip", 0},
        {"badaddrspaces.sip", 0},
        {"baddn.sip", 0},
        {"badvers.sip", 0},
        {"mismatch01.sip", 0},
        {"mismatch02.sip", 0},
        {"bigcode.sip", -1},
        {"badbranch.sip", 0},
        {"insuf.sip", -1},
        {"unkscm.sip", 0},
        {"novelsc.sip", 0},
        {"unksm2.sip", -1},
        {"bext01.sip", 0},
        {"invut.sip", 0},
        {"regaut01.sip", 0},
        {"multi01.sip", -1},
        {"mcl01.sip", -1},
        {"bcast.sip", 0},
        {"zeromf.sip", 0},
        {"cparam01.sip", 0},
        {"cparam02.sip", 0},
        {"regescrt.sip", 0},
        {"sdp01.sip", 0},
        {"inv2543.sip", 0},
    };
    for (const Entry& e : Manifest()) {
        SCOPED_TRACE(e.file);
        std::string text = ReadFile(kDir + e.file);
        ASSERT_EQ(static_cast<int>(text.size()), e.bytes);
        CSipMessage m;
        const int result = m.Decode(text.data(), static_cast<int>(text.size()));
        m.DecodeFields();  // must not crash either, whatever the lines hold
        ASSERT_TRUE(outcome.count(e.file)) << "no expectation for " << e.file;
        EXPECT_EQ(result, outcome.at(e.file));
        if (e.expected != "valid" || result != 0) {
            continue;
        }
        if (e.method != "-") {
            EXPECT_EQ(m.startLine.method.View(), e.method);
            EXPECT_EQ(m.startLine.requestUri.text.View(), e.requestUri);
        } else {
            EXPECT_EQ(std::to_string(m.startLine.statusCode), e.status);
        }
        EXPECT_EQ(m.callId.value.View(), e.callId);
        EXPECT_EQ(std::to_string(m.cseq.number), e.cseq);
    }
}

// Every valid message within the 2047-byte limit is accepted.
TEST(SipTorture, ValidMessagesWithinTheLimitAreAccepted) {
    int checked = 0;
    for (const Entry& e : Manifest()) {
        if (e.expected != "valid" || e.bytes > 2047) {
            continue;
        }
        std::string text = ReadFile(kDir + e.file);
        CSipMessage m;
        EXPECT_EQ(m.Decode(text.data(), static_cast<int>(text.size())), 0) << e.file;
        ++checked;
    }
    EXPECT_GT(checked, 15);
}

// Truncating any message anywhere gives one of the decoder's two answers, and a prefix that
// ends inside the body it announces is refused (its Content-Length no longer fits); the same
// object then still decodes the whole message as it did fresh.
TEST(SipTorture, EveryPrefixOfEveryMessageIsHandled) {
    for (const Entry& e : Manifest()) {
        SCOPED_TRACE(e.file);
        const std::string text = ReadFile(kDir + e.file);
        std::string whole = text;
        CSipMessage fresh;
        const int wholeResult = fresh.Decode(whole.data(), static_cast<int>(whole.size()));
        const std::size_t headerEnd = text.find("\r\n\r\n");
        CSipMessage m;
        for (std::size_t n = 1; n <= text.size(); n += 7) {
            SCOPED_TRACE(n);
            std::string part = text.substr(0, n);
            const int result = m.Decode(part.data(), static_cast<int>(part.size()));
            EXPECT_TRUE(result == 0 || result == -1) << result;
            const bool bodyCutShort =
                wholeResult == 0 && headerEnd != std::string::npos && n > headerEnd + 4 && n < text.size() &&
                fresh.HasA(e_hA_content_length) && fresh.contentLength.Decode() == 0 &&
                headerEnd + 4 + static_cast<std::size_t>(fresh.contentLength.number) > n;
            if (bodyCutShort) {
                EXPECT_EQ(result, -1) << "a body shorter than its Content-Length was accepted";
            }
        }
        whole = text;
        EXPECT_EQ(m.Decode(whole.data(), static_cast<int>(whole.size())), wholeResult);
        if (wholeResult == 0) {
            EXPECT_EQ(m.callId.value.View(), fresh.callId.value.View());
            EXPECT_EQ(m.cseq.number, fresh.cseq.number);
            EXPECT_EQ(m.MaskA(), fresh.MaskA());
            EXPECT_EQ(m.MaskB(), fresh.MaskB());
        }
    }
}
