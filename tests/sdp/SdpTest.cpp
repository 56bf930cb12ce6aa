// SDP offers and answers: codecs, telephone-event, directions, rejected streams, video formats.
#include <gtest/gtest.h>

#include <string>

#include "sdp/CSdp.h"
#include "sip/text/SipText.h"

namespace {

// Returns the address as ParseIpv4 leaves it, 0 if the text is not read; decoded descriptions are
// compared against this form, while SetUp passes it through NetworkToHost for the local addresses.
std::uint32_t Ip(const char* text) {
    std::uint32_t a = 0;
    SipText::ParseIpv4(text, a);
    return a;
}

// A negative count from Encode turns into "<fail>", so a refusal shows up in plain string
// comparisons.
std::string Encode(CSdp& sdp) {
    char buffer[2048];
    const int n = sdp.Encode(buffer, sizeof buffer);
    return n < 0 ? "<fail>" : std::string(buffer, static_cast<std::size_t>(n));
}

const char kSession[] = "v=0\r\no=- 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n";

class SdpTest : public ::testing::Test {
protected:
    // The local addresses are static on CSdp and feed the a=alt lines of every encoded stream, so
    // TearDown clears them and no other test sees these values.
    void SetUp() override {
        SdpLocalAddresses a;
        a.publicAddress = SipText::NetworkToHost(Ip("203.0.113.7"));
        a.publicAudioPort = 40000;
        a.publicVideoPort = 40002;
        a.localAddress = SipText::NetworkToHost(Ip("192.168.1.20"));
        a.localAudioPort = 16000;
        a.localVideoPort = 16002;
        CSdp::SetLocalAddresses(a);
    }
    void TearDown() override { CSdp::SetLocalAddresses({}); }
};

}  // namespace

TEST_F(SdpTest, OurAudioOffer) {
    CMediaDes d;
    d.direction = e_dir_sendrecv;
    d.address = Ip("192.168.1.20");
    d.port = 16000;
    d.audioCodecs = {{e_codec_g729, 20, 18},
                     {e_codec_pcmu, 20, 0},
                     {e_codec_pcma, 20, 8},
                     {e_codec_telephone_event, 0, 101}};
    CSdp sdp;
    sdp.SetDescriptions({d});
    EXPECT_EQ(Encode(sdp),
              "v=0\r\n"
              "o=Quillo 998877 778899 IN IP4 192.168.1.20\r\n"
              "s=none\r\n"
              "c=IN IP4 192.168.1.20\r\n"
              "t=0 0\r\n"
              "m=audio 16000 RTP/AVP 18 0 8 101\r\n"
              "a=fmtp:18 annexb=no\r\n"
              "a=fmtp: 0 X-ptime: 20 30\r\n"
              "a=fmtp: 8 X-ptime: 20 30\r\n"
              "a=alt: public 203.0.113.7 40000\r\n"
              "a=alt: private 192.168.1.20 16000\r\n"
              "a=rtpmap:101 telephone-event/8000\r\n"
              "a=fmtp:101 0-15\r\n"
              "a=sendrecv\r\n");
}

// iLBC on 126 gets 0 and 8 added to its format list, the port-0 copy is written as a bare m= line
// with no attributes, video alt lines use the video ports 40002 and 16002, and an application
// stream is written as "udp wb". Only the text from the first m= line on is compared.
TEST_F(SdpTest, EncodeVariants) {
    CMediaDes ilbc;
    ilbc.address = Ip("10.0.0.1");
    ilbc.port = 4000;
    ilbc.direction = e_dir_sendonly;
    ilbc.audioCodecs = {{e_codec_ilbc, 20, 126}};
    CMediaDes refused = ilbc;
    refused.port = 0;
    CMediaDes video;
    video.kind = e_media_video;
    video.port = 5000;
    video.direction = e_dir_recvonly;
    // Both H.263 sizes share one fmtp line in the expected text, CIF=2 standing for the interval
    // 150 and QCIF=1 for 300.
    video.videoFormats = {
        {e_video_h263, e_size_cif, 150}, {e_video_h263, e_size_qcif, 300}, {e_video_mpeg4, e_size_cif, 150}};
    CMediaDes app;
    app.kind = e_media_application;
    app.port = 6000;
    app.direction = e_dir_inactive;
    CSdp sdp;
    sdp.SetDescriptions({ilbc, refused, video, app});
    const std::string text = Encode(sdp);
    const std::string expectedMedia =
        "m=audio 4000 RTP/AVP 126 0 8\r\n"
        "a=rtpmap:126 iLBC/8000 \r\n"
        "a=fmtp:126 mode=20\r\n"
        "a=alt: public 203.0.113.7 40000\r\n"
        "a=alt: private 192.168.1.20 16000\r\n"
        "a=sendonly\r\n"
        "m=audio 0 RTP/AVP 126 0 8\r\n"
        "m=video 5000 RTP/AVP 34 98\r\n"
        "a=rtpmap:34 H263/90000\r\n"
        "a=fmtp:34 CIF=2 QCIF=1/MaxBitRate=1280\r\n"
        "a=rtpmap:98 MP4V-ES/90000\r\n"
        "a=fmtp:98 profile-level-id=34;config=000001B001000\r\n"
        "a=alt: public 203.0.113.7 40002\r\n"
        "a=alt: private 192.168.1.20 16002\r\n"
        "a=recvonly\r\n"
        "m=application 6000 udp wb\r\n"
        "a=inactive\r\n";
    ASSERT_GE(text.size(), expectedMedia.size());
    EXPECT_EQ(text.substr(text.size() - expectedMedia.size()), expectedMedia);

    // A CSdp with no descriptions refuses to encode, and so does a 40-byte buffer too small for
    // the text.
    CSdp none;
    EXPECT_EQ(Encode(none), "<fail>");
    char tiny[40];
    EXPECT_EQ(sdp.Encode(tiny, sizeof tiny), -1);
}

// The raw direction numbers follow the case names: 0 inactive, 1 sendonly, 2 recvonly, 3 sendrecv
// when no line says otherwise; telephoneEvent is -1 when none was found.
TEST_F(SdpTest, DecodeAudioAnswers) {
    struct Case {
        const char* name;
        std::string media;
        std::vector<AudioCodecEntry> codecs;
        int direction;
        int telephoneEvent;
    };
    const Case cases[] = {
        {"101 needs its rtpmap",
         "m=audio 4000 RTP/AVP 0 8 18 126 101\r\n",
         {{e_codec_pcmu, 20, 0}, {e_codec_pcma, 20, 8}, {e_codec_g729, 20, 18}, {e_codec_ilbc, 20, 126}},
         3,
         -1},
        {"telephone-event by rtpmap",
         "m=audio 4000 RTP/AVP 8 96\r\na=rtpmap:96 telephone-event/8000\r\n",
         {{e_codec_pcma, 20, 8}, {e_codec_telephone_event, 0, 96}},
         3,
         96},
        {"every format is read, unknown ones dropped",
         "m=audio 4000 RTP/AVP 3 97 98 99 0\r\n",
         {{e_codec_pcmu, 20, 0}},
         3,
         -1},
        {"G.711 after five others",
         "m=audio 4000 RTP/AVP 111 9 97 98 3 8 0 101\r\na=rtpmap:111 opus/48000/2\r\n"
         "a=rtpmap:97 iLBC/8000\r\na=rtpmap:98 speex/16000\r\na=rtpmap:101 telephone-event/8000\r\n",
         {{e_codec_ilbc, 20, 97},
          {e_codec_pcma, 20, 8},
          {e_codec_pcmu, 20, 0},
          {e_codec_telephone_event, 0, 101}},
         3,
         101},
        {"126 is what its rtpmap names",
         "m=audio 4000 RTP/AVP 126 127 0\r\na=rtpmap:126 opus/48000/2\r\na=rtpmap:127 "
         "telephone-event/8000\r\n",
         {{e_codec_telephone_event, 0, 127}, {e_codec_pcmu, 20, 0}},
         3,
         127},
        {"ptime applies to G.711 only",
         "m=audio 4000 RTP/AVP 0 18 4\r\na=ptime:30\r\n",
         {{e_codec_pcmu, 30, 0}, {e_codec_g729, 20, 18}, {e_codec_g723, 30, 4}},
         3,
         -1},
        {"X-mptime, zero ignored",
         "m=audio 4000 RTP/AVP 8\r\na=ptime:0\r\na=X-mptime:40\r\n",
         {{e_codec_pcma, 40, 8}},
         3,
         -1},
        {"sendonly", "m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n", {{e_codec_pcmu, 20, 0}}, 1, -1},
        {"recvonly", "m=audio 4000 RTP/AVP 0\r\na=recvonly\r\n", {{e_codec_pcmu, 20, 0}}, 2, -1},
        {"inactive (hold)", "m=audio 4000 RTP/AVP 0\r\na=inactive\r\n", {{e_codec_pcmu, 20, 0}}, 0, -1},
        {"hold by 0.0.0.0", "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 0.0.0.0\r\n", {{e_codec_pcmu, 20, 0}}, 1, -1},
        {"hold by 0.0.0.0 outlasts a later sendrecv line",
         "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 0.0.0.0\r\na=sendrecv\r\n",
         {{e_codec_pcmu, 20, 0}},
         1,
         -1},
        {"hold by 0.0.0.0 and recvonly: nothing flows",
         "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 0.0.0.0\r\na=recvonly\r\n",
         {{e_codec_pcmu, 20, 0}},
         0,
         -1},
        {"10.0.0.0 is an address, not a hold",
         "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 10.0.0.0\r\n",
         {{e_codec_pcmu, 20, 0}},
         3,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSdp sdp;
        // Each case decodes into a fresh CSdp: the shared session lines followed by the case's
        // media section.
        ASSERT_EQ(sdp.Decode(kSession + c.media), 0);
        ASSERT_EQ(sdp.parsedDescriptions.size(), 1u);
        const CMediaDes& d = sdp.parsedDescriptions[0];
        EXPECT_EQ(d.kind, e_media_audio);
        EXPECT_EQ(d.port, 4000);
        EXPECT_EQ(d.audioCodecs, c.codecs);
        EXPECT_EQ(d.direction, c.direction);
        EXPECT_EQ(sdp.telephoneEventPayload, c.telephoneEvent);
    }
}

// The connection address of a hold in the old form is kept as none (nothing may be sent there),
// at session or media level; any other address, 10.0.0.0 included, is an address.
TEST_F(SdpTest, HoldAddressIsComparedExactly) {
    struct Case {
        const char* name;
        std::string sdp;
        std::uint32_t address;
        int direction;
    };
    const Case cases[] = {
        {"session level", "v=0\r\nc=IN IP4 0.0.0.0\r\nm=audio 4000 RTP/AVP 0\r\n", 0, e_dir_sendonly},
        {"media level over a session address",
         std::string(kSession) + "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 0.0.0.0\r\n", 0, e_dir_sendonly},
        {"media address over a session hold",
         "v=0\r\nc=IN IP4 0.0.0.0\r\nm=audio 4000 RTP/AVP 0\r\nc=IN IP4 10.0.0.7\r\n", Ip("10.0.0.7"),
         e_dir_sendrecv},
        {"10.0.0.0", "v=0\r\nc=IN IP4 10.0.0.0\r\nm=audio 4000 RTP/AVP 0\r\n", Ip("10.0.0.0"),
         e_dir_sendrecv},
        {"100.0.0.0", "v=0\r\nc=IN IP4 100.0.0.0\r\nm=audio 4000 RTP/AVP 0\r\n", Ip("100.0.0.0"),
         e_dir_sendrecv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSdp sdp;
        ASSERT_EQ(sdp.Decode(c.sdp), 0);
        ASSERT_EQ(sdp.parsedDescriptions.size(), 1u);
        EXPECT_EQ(sdp.parsedDescriptions[0].address, c.address);
        EXPECT_EQ(sdp.parsedDescriptions[0].direction, c.direction);
    }
}

// What an answer adds: the packet time we send, and the version the describer gives.
TEST_F(SdpTest, AnswerStatesPacketTimeAndVersion) {
    CMediaDes d;
    d.direction = e_dir_recvonly;
    d.address = Ip("192.168.1.20");
    d.port = 16000;
    d.audioCodecs = {{e_codec_pcmu, 20, 0}, {e_codec_telephone_event, 20, 101}};
    CSdp sdp;
    sdp.SetDescriptions({d});
    // With writePacketTime set, an a=ptime:20 line follows the G.711 fmtp line; sessionVersion
    // replaces the second number of the o= line, 778899 in OurAudioOffer, with 778901.
    sdp.writePacketTime = true;
    sdp.sessionVersion = 778901;
    const std::string text = Encode(sdp);
    EXPECT_NE(text.find("o=Quillo 998877 778901 IN IP4 192.168.1.20\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("m=audio 16000 RTP/AVP 0 101\r\na=fmtp: 0 X-ptime: 20 30\r\na=ptime:20\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("a=recvonly\r\n"), std::string::npos) << text;
}

// Session-level c= and a=sendonly apply to a stream without such lines of its own, here the
// rejected first one, while the second stream's own lines override them. From four m= lines three
// descriptions come back: m=text is left out, and m=control is kept as e_media_control and sets
// hasControlStream. Lines end in LF only here.
TEST_F(SdpTest, SessionLevelDirectionAndAddressAndRejectedStreams) {
    CSdp sdp;
    ASSERT_EQ(sdp.Decode("v=0\nc=IN IP4 10.0.0.9\na=sendonly\n"
                         "m=audio 0 RTP/AVP 0\n"
                         "m=audio 4002 RTP/AVP 8\nc=IN IP4 10.0.0.10\na=sendrecv\n"
                         "m=text 4004 RTP/AVP 98\n"
                         "m=control 4006 SIP SOAP\n"),
              0);
    ASSERT_EQ(sdp.parsedDescriptions.size(), 3u);
    EXPECT_EQ(sdp.parsedDescriptions[0].port, 0);  // rejected stream: kept with port 0
    EXPECT_EQ(sdp.parsedDescriptions[0].direction, e_dir_sendonly);
    EXPECT_EQ(sdp.parsedDescriptions[0].address, Ip("10.0.0.9"));
    EXPECT_EQ(sdp.parsedDescriptions[1].direction, e_dir_sendrecv);
    EXPECT_EQ(sdp.parsedDescriptions[1].address, Ip("10.0.0.10"));
    EXPECT_EQ(sdp.parsedDescriptions[2].kind, e_media_control);
    EXPECT_TRUE(sdp.hasControlStream);
    // GetDescriptions copies out the same three descriptions.
    std::vector<CMediaDes> out;
    sdp.GetDescriptions(out);
    EXPECT_EQ(out.size(), 3u);

    CSdp plain;
    ASSERT_EQ(plain.Decode(std::string(kSession) + "m=audio 4000 RTP/AVP 0\r\n"), 0);
    EXPECT_EQ(plain.parsedDescriptions[0].direction, e_dir_sendrecv);  // no direction line
}

// The public and private a=alt entries are stored in host order with their ports. The first stream
// names SetUp's public address and comes back with sameAddress; the second names another public
// address and does not. a=X-SBC-Session marks only the stream it appears in.
TEST_F(SdpTest, AltAddressesAndSbcFlag) {
    CSdp sdp;
    ASSERT_EQ(
        sdp.Decode(std::string(kSession) + "m=audio 4000 RTP/AVP 0\r\na=alt: public 203.0.113.7 41000\r\n"
                                           "a=alt: private 192.168.7.7 4000\r\na=X-SBC-Session\r\n"
                                           "m=audio 4002 RTP/AVP 0\r\na=alt: public 198.51.100.5 42000\r\n"),
        0);
    const CMediaDes& same = sdp.parsedDescriptions[0];
    EXPECT_EQ(same.publicAddress, SipText::NetworkToHost(Ip("203.0.113.7")));
    EXPECT_EQ(same.publicPort, 41000);
    EXPECT_EQ(same.privateAddress, SipText::NetworkToHost(Ip("192.168.7.7")));
    EXPECT_EQ(same.privatePort, 4000);
    EXPECT_TRUE(same.sameAddress);
    EXPECT_TRUE(same.sbcSession);
    EXPECT_FALSE(sdp.parsedDescriptions[1].sameAddress);
    EXPECT_FALSE(sdp.parsedDescriptions[1].sbcSession);
}

// H.263 without fmtp defaults to CIF at 150. The expected intervals match 300 divided by the size
// number in whole units: QCIF=1 gives 300, CIF=3 gives 100, QCIF=31 gives 9. The first size read
// replaces the default, and SQCIF and 4CIF add no entry. For MPEG-4, profile-level-id picks the
// size (34 CIF, 1 QCIF), with 150 in both.
TEST_F(SdpTest, VideoFormatsAndPictureIntervals) {
    struct Case {
        const char* name;
        std::string media;
        std::vector<VideoCodecEntry> formats;
    };
    const Case cases[] = {
        {"H.263 default", "m=video 5000 RTP/AVP 34\r\n", {{e_video_h263, e_size_cif, 150}}},
        {"fmtp sizes, first replaces",
         "m=video 5000 RTP/AVP 34\r\na=fmtp:34 QCIF=1 SQCIF=1 CIF=3 4CIF=2/MaxBitRate=1280\r\n",
         {{e_video_h263, e_size_qcif, 300}, {e_video_h263, e_size_cif, 100}}},
        {"a zero or non-number interval is dropped, never divided by",
         "m=video 5000 RTP/AVP 34\r\na=fmtp:34 CIF=0 QCIF=x CIF=33 QCIF=31\r\n",
         {{e_video_h263, e_size_qcif, 9}}},
        {"MPEG-4 profile 34 is CIF",
         "m=video 5000 RTP/AVP 98\r\na=fmtp:98 profile-level-id=34;config=1\r\n",
         {{e_video_mpeg4, e_size_cif, 150}}},
        {"MPEG-4 99, profile 1 is QCIF",
         "m=video 5000 RTP/AVP 99\r\na=fmtp:99 profile-level-id=1\r\n",
         {{e_video_mpeg4, e_size_qcif, 150}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSdp sdp;
        ASSERT_EQ(sdp.Decode(kSession + c.media), 0);
        ASSERT_EQ(sdp.parsedDescriptions.size(), 1u);
        EXPECT_EQ(sdp.parsedDescriptions[0].kind, e_media_video);
        EXPECT_EQ(sdp.parsedDescriptions[0].videoFormats, c.formats);
    }
}

// Decode refuses a c= line without an address and an m= line without a port, with a port that is
// no number, or with one over 65535. Empty text is accepted and leaves parsedDescriptions empty on
// the same reused object.
TEST_F(SdpTest, Refusals) {
    CSdp sdp;
    EXPECT_EQ(sdp.Decode("v=0\r\nc=IN\r\n"), -1);
    EXPECT_EQ(sdp.Decode("v=0\r\nm=audio\r\n"), -1);
    EXPECT_EQ(sdp.Decode("v=0\r\nm=audio port RTP/AVP 0\r\n"), -1);
    EXPECT_EQ(sdp.Decode("v=0\r\nm=audio 70000 RTP/AVP 0\r\n"), -1);
    EXPECT_EQ(sdp.Decode(""), 0);
    EXPECT_TRUE(sdp.parsedDescriptions.empty());
    // An offer with a port range counts as its first port.
    ASSERT_EQ(sdp.Decode("m=audio 4000/2 RTP/AVP 0\r\n"), 0);
    EXPECT_EQ(sdp.parsedDescriptions[0].port, 4000);
}

// The LF copy is built by dropping every CR, so the two texts differ only in line endings; codecs,
// direction and address must come out the same.
TEST_F(SdpTest, CrLfAndLfOnlyParseAlike) {
    const std::string crlf = std::string(kSession) +
                             "m=audio 4000 RTP/AVP 18 8 101\r\na=rtpmap:101 telephone-event/8000\r\n"
                             "a=ptime:30\r\na=recvonly\r\n";
    std::string lf;
    for (char c : crlf) {
        if (c != '\r') {
            lf += c;
        }
    }
    CSdp a;
    CSdp b;
    ASSERT_EQ(a.Decode(crlf), 0);
    ASSERT_EQ(b.Decode(lf), 0);
    ASSERT_EQ(a.parsedDescriptions.size(), 1u);
    ASSERT_EQ(b.parsedDescriptions.size(), 1u);
    EXPECT_EQ(a.parsedDescriptions[0].audioCodecs, b.parsedDescriptions[0].audioCodecs);
    EXPECT_EQ(a.parsedDescriptions[0].direction, b.parsedDescriptions[0].direction);
    EXPECT_EQ(a.parsedDescriptions[0].address, b.parsedDescriptions[0].address);
    EXPECT_EQ(b.parsedDescriptions[0].direction, e_dir_recvonly);
}
