// Decode, and decode+encode, of the same typical messages (REGISTER, 401, INVITE with SDP, 200
// with SDP, BYE) with our codec, sofia-sip's message parser and oSIP's parser, in one run; prints
// messages per second for each and our ratio to each.
//
//   sip_codec_bench [benchmark flags]          Google Benchmark run and the ratio table
//   sip_codec_bench --count CODEC MODE N       runs only CODEC (ours|sofia|osip) MODE (decode|
//                                              roundtrip) N times over the corpus, counting
//                                              instructions only there when run under
//                                              valgrind --tool=callgrind --collect-atstart=no
//
// What each side does per message:
//   decode     ours: CSipMessage::Decode (lines filed, Via/From/To/Call-ID/CSeq and the SDP parsed)
//              sofia: msg_make with the default SIP class (every header parsed), msg_destroy
//              oSIP: osip_message_parse (every known header parsed), osip_message_free
//   roundtrip  ours: Decode, DecodeFields (every kept header parsed), Encode rebuilt from fields
//              sofia: msg_make, msg_as_string, msg_destroy
//              oSIP: osip_message_parse, osip_message_force_update, osip_message_to_str (rebuilt)
#include <benchmark/benchmark.h>
#include <osipparser2/osip_parser.h>
#include <sofia-sip/msg.h>
#include <sofia-sip/sip.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/su_alloc.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sip/message/CSipMessage.h"

namespace {

std::vector<std::string> g_corpus;

void LoadCorpus() {
    for (const char* name : {"register.sip", "401.sip", "invite_sdp.sip", "200_sdp.sip", "bye.sip"}) {
        std::ifstream in(std::string(QUILLO_SOURCE_DIR) + "/tests/data/sip/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().empty()) {
            std::fprintf(stderr, "sip_codec_bench: missing %s\n", name);
            std::exit(2);
        }
        g_corpus.push_back(s.str());
    }
}

// Each returns a value that depends on the work, so nothing is optimised away.
struct Ours {
    CSipMessage message;
    char buffer[CSipMessage::kMaxMessage];
    char out[CSipMessage::kMaxMessage];

    long Decode(const std::string& text) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        if (message.Decode(buffer, static_cast<int>(text.size())) != 0) {
            std::abort();
        }
        return message.cseq.number;
    }
    long RoundTrip(const std::string& text) {
        Decode(text);
        message.DecodeFields();
        if (message.HasSdp()) {
            message.sdp.SetDescriptions(message.sdp.parsedDescriptions);
        }
        const int n = message.Encode(out, sizeof out);
        if (n <= 0) {
            std::abort();
        }
        return n;
    }
};

struct Sofia {
    msg_mclass_t const* mclass = sip_default_mclass();

    long Decode(const std::string& text) {
        msg_t* msg = msg_make(mclass, 0, text.data(), static_cast<isize_t>(text.size()));
        sip_t* sip = sip_object(msg);
        if (msg == nullptr || sip == nullptr || sip->sip_cseq == nullptr || sip->sip_error != nullptr) {
            std::abort();
        }
        const long r = static_cast<long>(sip->sip_cseq->cs_seq);
        msg_destroy(msg);
        return r;
    }
    long RoundTrip(const std::string& text) {
        msg_t* msg = msg_make(mclass, 0, text.data(), static_cast<isize_t>(text.size()));
        if (msg == nullptr) {
            std::abort();
        }
        size_t size = 0;
        char* s = msg_as_string(msg_home(msg), msg, nullptr, 0, &size);
        if (s == nullptr) {
            std::abort();
        }
        const long r = static_cast<long>(size);
        msg_destroy(msg);
        return r;
    }
};

struct Osip {
    Osip() { parser_init(); }

    long Decode(const std::string& text) {
        osip_message_t* sip = nullptr;
        osip_message_init(&sip);
        if (osip_message_parse(sip, text.data(), text.size()) != 0) {
            std::abort();
        }
        const long r = sip->cseq != nullptr ? std::atol(sip->cseq->number) : 0;
        osip_message_free(sip);
        return r;
    }
    long RoundTrip(const std::string& text) {
        osip_message_t* sip = nullptr;
        osip_message_init(&sip);
        if (osip_message_parse(sip, text.data(), text.size()) != 0) {
            std::abort();
        }
        osip_message_force_update(sip);
        char* dest = nullptr;
        size_t length = 0;
        if (osip_message_to_str(sip, &dest, &length) != 0) {
            std::abort();
        }
        osip_free(dest);
        osip_message_free(sip);
        return static_cast<long>(length);
    }
};

template <typename Codec, bool kRoundTrip>
void BM_Codec(benchmark::State& state) {
    Codec codec;
    long sink = 0;
    for (auto _ : state) {
        for (const std::string& m : g_corpus) {
            sink += kRoundTrip ? codec.RoundTrip(m) : codec.Decode(m);
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g_corpus.size()));
}

BENCHMARK_TEMPLATE(BM_Codec, Ours, false)->Name("decode/ours");
BENCHMARK_TEMPLATE(BM_Codec, Sofia, false)->Name("decode/sofia-sip");
BENCHMARK_TEMPLATE(BM_Codec, Osip, false)->Name("decode/osip2");
BENCHMARK_TEMPLATE(BM_Codec, Ours, true)->Name("roundtrip/ours");
BENCHMARK_TEMPLATE(BM_Codec, Sofia, true)->Name("roundtrip/sofia-sip");
BENCHMARK_TEMPLATE(BM_Codec, Osip, true)->Name("roundtrip/osip2");

// Keeps the console output and remembers messages per second of each run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) {
                rates[r.benchmark_name()] = it->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

template <typename Codec>
long CountRun(bool roundTrip, long n) {
    Codec codec;
    long sink = 0;
    // Warm up outside the counted region (first-use allocations, parser tables).
    for (const std::string& m : g_corpus) {
        sink += roundTrip ? codec.RoundTrip(m) : codec.Decode(m);
    }
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < n; ++i) {
        for (const std::string& m : g_corpus) {
            sink += roundTrip ? codec.RoundTrip(m) : codec.Decode(m);
        }
    }
    CALLGRIND_TOGGLE_COLLECT;
    return sink;
}

}  // namespace

int main(int argc, char** argv) {
    LoadCorpus();
    if (argc == 5 && std::strcmp(argv[1], "--count") == 0) {
        const std::string codec = argv[2];
        const bool roundTrip = std::strcmp(argv[3], "roundtrip") == 0;
        const long n = std::atol(argv[4]);
        long sink = 0;
        if (codec == "ours") {
            sink = CountRun<Ours>(roundTrip, n);
        } else if (codec == "sofia") {
            sink = CountRun<Sofia>(roundTrip, n);
        } else if (codec == "osip") {
            sink = CountRun<Osip>(roundTrip, n);
        } else {
            std::fprintf(stderr, "unknown codec %s\n", codec.c_str());
            return 2;
        }
        std::printf("%s %s: %ld messages (%ld)\n", codec.c_str(), argv[3],
                    n * static_cast<long>(g_corpus.size()), sink);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmessages per second (corpus: REGISTER, 401, INVITE+SDP, 200+SDP, BYE)\n");
    for (const char* mode : {"decode", "roundtrip"}) {
        const double ours = reporter.rates[std::string(mode) + "/ours"];
        const double sofia = reporter.rates[std::string(mode) + "/sofia-sip"];
        const double osip = reporter.rates[std::string(mode) + "/osip2"];
        if (ours <= 0 || sofia <= 0 || osip <= 0) {
            continue;
        }
        std::printf(
            "%-10s ours %10.0f  sofia-sip %10.0f  osip2 %10.0f  ours/sofia-sip %5.2fx  ours/osip2 %5.2fx\n",
            mode, ours, sofia, osip, ours / sofia, ours / osip);
    }
    benchmark::Shutdown();
    return 0;
}
