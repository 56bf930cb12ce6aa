// Decode, and decode+encode, of the same typical messages (REGISTER, 401, INVITE with SDP, 200
// with SDP, BYE) with our codec, sofia-sip's message parser and oSIP's parser, in one run; prints
// messages per second for each and our ratio to each.
//
//   sip_codec_bench [benchmark flags]          Google Benchmark run and the ratio table
//   sip_codec_bench --count CODEC MODE N       runs only CODEC (ours|sofia|osip) MODE (decode|
//                                              decode-all|roundtrip) N times over the corpus,
//                                              counting instructions only there when run under
//                                              valgrind --tool=callgrind --collect-atstart=no
//
// Every side understands the SDP body too: our Decode parses it into media descriptions, so the
// peers parse it with their own SDP parsers (sofia-sip's sdp_parse, oSIP's sdp_message_parse);
// otherwise they would be timed without the work ours does on two of the five messages.
//
// What each side does per message:
//   decode      ours: CSipMessage::Decode: start line, Via/From/To/Call-ID/CSeq, Content-Length,
//                     Content-Type and the SDP parsed; the other lines filed under their records
//                     and parsed when asked for (the stack's receive path)
//               sofia: msg_make with the default SIP class (every header parsed), sdp_parse of
//                     an SDP payload, then freed
//               oSIP: osip_message_parse (every known header parsed), sdp_message_parse of an SDP
//                     body, then freed
//   decode-all  ours: Decode, then DecodeFields (every kept header parsed into its fields): the
//                     same work as the peers' decode, which has no on-demand form
//               sofia, oSIP: as decode
//   roundtrip   ours: Decode, DecodeFields, Encode of the message as received (every line and
//                     the SDP body written as they came; only a record the program changed is
//                     rebuilt from its fields)
//               sofia: msg_make, sdp_parse, sdp_print, msg_as_string (each header printed from
//                     its fields), freed
//               oSIP: osip_message_parse, sdp_message_parse, sdp_message_to_str,
//                     osip_message_force_update, osip_message_to_str (rebuilt), freed
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sip/PeerCodecs.h"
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

    long Run(Mode mode, const std::string& text) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        if (message.Decode(buffer, static_cast<int>(text.size())) != 0) {
            std::abort();
        }
        if (mode == Mode::decode) {
            return message.cseq.number + static_cast<long>(message.sdp.parsedDescriptions.size());
        }
        if (message.DecodeFields() != 0) {
            std::abort();
        }
        if (mode == Mode::decodeAll) {
            return message.cseq.number + static_cast<long>(message.sdp.parsedDescriptions.size());
        }
        const int n = message.Encode(out, sizeof out);
        if (n <= 0) {
            std::abort();
        }
        return n;
    }
};

using Sofia = SofiaCodec;
using Osip = OsipCodec;

template <typename Codec, Mode kMode>
void BM_Codec(benchmark::State& state) {
    Codec codec;
    long sink = 0;
    for (auto _ : state) {
        for (const std::string& m : g_corpus) {
            sink += codec.Run(kMode, m);
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g_corpus.size()));
}

BENCHMARK_TEMPLATE(BM_Codec, Ours, Mode::decode)->Name("decode/ours");
BENCHMARK_TEMPLATE(BM_Codec, Ours, Mode::decodeAll)->Name("decode-all/ours");
BENCHMARK_TEMPLATE(BM_Codec, Sofia, Mode::decode)->Name("decode/sofia-sip");
BENCHMARK_TEMPLATE(BM_Codec, Osip, Mode::decode)->Name("decode/osip2");
BENCHMARK_TEMPLATE(BM_Codec, Ours, Mode::roundTrip)->Name("roundtrip/ours");
BENCHMARK_TEMPLATE(BM_Codec, Sofia, Mode::roundTrip)->Name("roundtrip/sofia-sip");
BENCHMARK_TEMPLATE(BM_Codec, Osip, Mode::roundTrip)->Name("roundtrip/osip2");
// Keeps the console output and remembers messages per second of each run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // With --benchmark_repetitions the median stands for the run (it is reported last).
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") {
                continue;
            }
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) {
                rates[r.run_name.str()] = it->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

template <typename Codec>
long CountRun(Mode mode, long n) {
    Codec codec;
    long sink = 0;
    // Warm up outside the counted region (first-use allocations, parser tables).
    for (const std::string& m : g_corpus) {
        sink += codec.Run(mode, m);
    }
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < n; ++i) {
        for (const std::string& m : g_corpus) {
            sink += codec.Run(mode, m);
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
        const std::string modeName = argv[3];
        Mode mode;
        if (modeName == "decode") {
            mode = Mode::decode;
        } else if (modeName == "decode-all") {
            mode = Mode::decodeAll;
        } else if (modeName == "roundtrip") {
            mode = Mode::roundTrip;
        } else {
            std::fprintf(stderr, "unknown mode %s\n", argv[3]);
            return 2;
        }
        const long n = std::atol(argv[4]);
        long sink = 0;
        if (codec == "ours") {
            sink = CountRun<Ours>(mode, n);
        } else if (codec == "sofia") {
            sink = CountRun<Sofia>(mode, n);
        } else if (codec == "osip") {
            sink = CountRun<Osip>(mode, n);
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
    // decode-all is ours with every header parsed, against the same peer runs as decode.
    for (const char* mode : {"decode", "decode-all", "roundtrip"}) {
        const std::string peerMode = std::strcmp(mode, "decode-all") == 0 ? "decode" : mode;
        const double ours = reporter.rates[std::string(mode) + "/ours"];
        const double sofia = reporter.rates[peerMode + "/sofia-sip"];
        const double osip = reporter.rates[peerMode + "/osip2"];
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
