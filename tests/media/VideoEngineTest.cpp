// The video engine over GStreamer with a synthetic camera: formats and frame rates taken from a
// device, the graphs each mode builds, the local preview, two streams on loopback showing each
// other's pictures in both codecs and both sizes, stop and restart, a missing camera, and error
// boxes shown while nobody holds the media lock.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/MessageBoxService.h"
#include "media/CVideoStream.h"
#include "media/MediaLock.h"
#include "media/MediaManager.h"
#include "sonarel/SonarelEngine.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestCamera.h"

namespace {

// Waits on a condition with a generous deadline.
bool WaitUntil(const std::function<bool()>& done) {
    // The deadline is 30 seconds and the condition is polled every 20 ms. Returning false instead
    // of failing lets each caller choose between EXPECT and ASSERT.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Channel averages of one frame, each in 0..255.
struct Colour {
    int r = 0, g = 0, b = 0;
};

// Treats the frame as 4 bytes per pixel and averages bytes 0, 1 and 2 into r, g and b, ignoring
// the fourth. The sums are 64-bit so large frames cannot overflow. A zero-sized frame divides by 1
// and gives black rather than dividing by zero.
Colour MeanColour(const VideoFrame& f) {
    long long sum[3] = {0, 0, 0};
    const size_t pixels = static_cast<size_t>(f.width) * f.height;
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            sum[c] += f.pixels[i * 4 + c];
        }
    }
    const auto n = static_cast<long long>(pixels ? pixels : 1);
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}

// A colour matches only when one channel is strong (above 180) and both others are weak (below
// 80), so grey, white or black frames match neither LooksRed nor LooksBlue.
bool LooksRed(const Colour& c) {
    return c.r > 180 && c.g < 80 && c.b < 80;
}
bool LooksBlue(const Colour& c) {
    return c.b > 180 && c.r < 80 && c.g < 80;
}

uint32_t Loopback() {
    return htonl(0x7f000001u);
}

// Builds a video description offering exactly one format at the loopback address and the given
// port; the direction defaults to send and receive.
CMediaDes VideoDes(uint16_t port, VideoCodecEntry format, int direction = e_dir_sendrecv) {
    CMediaDes d;
    d.kind = e_media_video;
    d.direction = direction;
    d.address = Loopback();
    d.port = port;
    d.videoFormats = {format};
    return d;
}

// One side of a video call: a stream with its camera, its port, its two pictures and the box
// texts its graphs reported.
struct Endpoint {
    // The address source and error reporter lambdas capture this, so an Endpoint must stay where
    // it was built while its stream can call them. All members, including both pictures, are
    // initialised before this body runs, so their handles are valid here.
    explicit Endpoint(const char* pattern) : port(static_cast<uint16_t>(testsupport::FreeUdpPort())) {
        stream.SetCaptureDevice(TestCamera(pattern));
        stream.SetVideoAddressSource([this](uint32_t& a, uint16_t& p) {
            a = Loopback();
            p = port;
        });
        stream.SetErrorReporter([this](const std::string& text) { errors.push_back(text); });
        stream.SetVideoWindows(local->Handle(), remote->Handle());
    }
    // Negotiates the format with the peer, as an offer and its answer would.
    void Meet(const Endpoint& peer, VideoCodecEntry format) {
        // The local side is described with this endpoint's port and the remote side with the
        // peer's, both with the same format. A failed ASSERT here returns only from Meet, and the
        // calling test carries on.
        stream.SetLocalMediaDes(VideoDes(port, format));
        ASSERT_TRUE(stream.SetRemoteMediaDes(VideoDes(peer.port, format)));
        ASSERT_FALSE(stream.localDes().refused);
    }

    // Public so a test can overwrite it and make two endpoints collide on one receive port.
    uint16_t port;
    CVideoStream stream;
    std::shared_ptr<VideoPicture> local = VideoPicture::Create();
    std::shared_ptr<VideoPicture> remote = VideoPicture::Create();
    std::vector<std::string> errors;
};

// Each case maps tenths of a frame per second to whole frames per second. 150 gives 15 and 300
// gives 30. Anything under ten tenths, including 0 and negatives, must come out as 1, never 0.
TEST(VideoFormats, FrameRatesNeverDivideByZero) {
    // Tenths of a frame per second as SDP gives them: H.263 picture intervals 2..32 make 150..9.
    const struct {
        int tenths;
        int fps;
    } cases[] = {{150, 15}, {300, 30}, {10, 1}, {9, 1}, {0, 1}, {-20, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(FramesPerSecond(c.tenths), c.fps) << c.tenths;
    }
}

TEST(VideoFormats, APeersRateUnderOneFramePerSecondCapturesAtOne) {
    // An H.263 picture interval of 32 in the peer's SDP makes 9 tenths; the send graph still runs.
    Endpoint a("red");
    Endpoint b("blue");
    // 300 / 32 is 9 in integer arithmetic, so the format asks for 9 tenths. By the first test that
    // is 1 frame per second.
    a.Meet(b, {e_video_h263, e_size_qcif, 300 / 32});
    ASSERT_EQ(a.stream.StartTX(), 0);
    GstElement* capture = a.stream.render().FindFilter("Video Capture");
    ASSERT_TRUE(capture);
    std::string format;
    // Walks the capture bin's children and keeps the caps text of the capsfilter; if there were
    // several, the last one seen wins. Each item is reset before the next fetch so its object
    // reference is released.
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(capture));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* e = GST_ELEMENT(g_value_get_object(&item));
        if (std::string(GST_OBJECT_NAME(gst_element_get_factory(e))) == "capsfilter") {
            GstCaps* caps = nullptr;
            g_object_get(e, "caps", &caps, nullptr);
            gchar* text = gst_caps_to_string(caps);
            format = text;
            g_free(text);
            gst_caps_unref(caps);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    // The element returned by FindFilter is released here, once the search is done.
    gst_object_unref(capture);
    EXPECT_NE(format.find("framerate=(fraction)1/1"), std::string::npos) << format;
    EXPECT_TRUE(WaitUntil([&] { return a.local->FrameCount() > 0; }));
    EXPECT_TRUE(a.errors.empty());
}

TEST(VideoFormats, DeviceFormatOfTheWantedWidthAndRate) {
    VideoCaptureDevice camera;
    // Three capture formats: a fixed 640x480 at 30, QCIF with a rate range of 1 to 30, and CIF
    // fixed at 15.
    camera.caps =
        "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
        "video/x-raw,format=YUY2,width=176,height=144,framerate=[1/1,30/1];"
        "video/x-raw,format=YUY2,width=352,height=288,framerate=15/1";
    EXPECT_TRUE(HasUsableFormat(camera));
    // FramesPerSecond(9) is 1, which lies inside the QCIF range [1,30], so the chosen format must
    // be fixed at 1/1.
    const auto qcif = CaptureFormatFor(camera, 176, FramesPerSecond(9));
    ASSERT_TRUE(qcif);
    EXPECT_NE(qcif->find("width=(int)176"), std::string::npos) << *qcif;
    EXPECT_NE(qcif->find("framerate=(fraction)1/1"), std::string::npos) << *qcif;
    // A rate the format cannot take leaves the format's own.
    const auto cif = CaptureFormatFor(camera, 352, 30);
    ASSERT_TRUE(cif);
    EXPECT_NE(cif->find("framerate=(fraction)15/1"), std::string::npos) << *cif;
    // No listed format is 320 wide, so no format comes back.
    EXPECT_FALSE(CaptureFormatFor(camera, 320, 15));

    // Raw video without a format field, given as fixed 640x480, is expected to be unusable. Size
    // ranges covering QCIF and CIF, or a JPEG at 352x288, are usable. Empty caps are not.
    const struct {
        const char* caps;
        bool usable;
    } devices[] = {
        {"video/x-raw,width=640,height=480", false},
        {"video/x-raw,width=[160,640],height=[120,480]", true},
        {"image/jpeg,width=352,height=288", true},
        {"", false},
    };
    for (const auto& d : devices) {
        camera.caps = d.caps;
        EXPECT_EQ(HasUsableFormat(camera), d.usable) << d.caps;
    }
}

TEST(VideoGraphs, TopologyOfEachMode) {
    Endpoint a("red");
    Endpoint b("blue");
    // 150 tenths is 15 frames per second.
    a.Meet(b, {e_video_h263, e_size_qcif, 150});

    a.stream.SetDefaultFormat({e_video_h263, e_size_qcif, 150});
    ASSERT_EQ(a.stream.StartPreview(), 0);
    EXPECT_TRUE(a.stream.render().previewing());
    // The expected links are written in alphabetical order, so Links must return them in that
    // order for the vectors to compare equal.
    EXPECT_EQ(a.stream.render().Links(),
              (std::vector<std::string>{"Smart Tee -> Video Renderer", "Video Capture -> Smart Tee"}));

    // Starting the send graph ends the preview and builds the whole graph.
    ASSERT_EQ(a.stream.StartTX(), 0);
    // Starting to send replaces the preview graph: previewing turns off, and the tee now also
    // feeds the encoder.
    EXPECT_FALSE(a.stream.render().previewing());
    EXPECT_TRUE(a.stream.render().graphRunning());
    EXPECT_EQ(a.stream.render().Links(),
              (std::vector<std::string>{"H263 Encoder -> RTP Renderer", "Smart Tee -> H263 Encoder",
                                        "Smart Tee -> Video Renderer", "Video Capture -> Smart Tee"}));
    ASSERT_EQ(a.stream.StartRX(), 0);
    EXPECT_EQ(a.stream.receiver().Links(),
              (std::vector<std::string>{"H263 Decoder -> Video Renderer", "RTP Source -> H263 Decoder"}));
    a.stream.StopTX();
    a.stream.StopRX();
    // Stopping both directions must leave no links in either graph.
    EXPECT_TRUE(a.stream.render().Links().empty());
    EXPECT_TRUE(a.stream.receiver().Links().empty());

    // Conference mode: MPEG-4, no local picture unless a preview is wanted.
    Endpoint c("red");
    c.stream.SetConferenceMode(true);
    c.stream.SetId(5);
    c.Meet(b, {e_video_mpeg4, e_size_qcif, 150});
    ASSERT_EQ(c.stream.StartTX(), 0);
    EXPECT_EQ(c.stream.render().Links(),
              (std::vector<std::string>{"MPEG4 Encoder -> RTP Renderer", "Smart Tee -> MPEG4 Encoder",
                                        "Video Capture -> Smart Tee"}));
    ASSERT_EQ(c.stream.StartRX(), 0);
    // The receive graph reads from Conference Source instead of RTP Source.
    EXPECT_EQ(c.stream.receiver().Links(), (std::vector<std::string>{"Conference Source -> MPEG4 Decoder",
                                                                     "MPEG4 Decoder -> Video Renderer"}));
    c.stream.StopTX();
    c.stream.SetConferenceMode(true);
    // Starting the graph with a preview wanted in conference mode brings the local renderer back:
    // four links, with previewing on.
    ASSERT_EQ(c.stream.render().StartGraph(true), 0);
    EXPECT_TRUE(c.stream.render().previewing());
    EXPECT_EQ(c.stream.render().Links().size(), 4u);
    EXPECT_TRUE(a.errors.empty() && c.errors.empty());
}

TEST(VideoGraphs, SendGraphSettingsComeFromTheRightDescriptions) {
    // The renderer sends to the peer's address, or to its private one when both sides share a NAT;
    // the encoder runs at the peer's picture size and 1,024,000 bit/s.
    const struct {
        bool sameAddress;
        VideoCodecEntry format;
        const char* payloader;
        int pt;
        int width;
    } cases[] = {{false, {e_video_h263, e_size_qcif, 150}, "rtph263pay", 34, 176},
                 {true, {e_video_mpeg4, e_size_cif, 150}, "rtpmp4vpay", 98, 352}};
    for (const auto& c : cases) {
        Endpoint a("red");
        a.stream.SetLocalMediaDes(VideoDes(a.port, c.format));
        CMediaDes remote = VideoDes(40000, c.format);
        remote.address = htonl(0x7f000002u);
        remote.sameAddress = c.sameAddress;
        remote.privateAddress = 0x7f000003u;
        remote.privatePort = 40002;
        ASSERT_TRUE(a.stream.SetRemoteMediaDes(remote));
        ASSERT_EQ(a.stream.StartTX(), 0);
        GstElement* render = a.stream.render().FindFilter("RTP Renderer");
        ASSERT_TRUE(render);
        GstElement* socket = nullptr;
        GstElement* payloader = nullptr;
        GstIterator* it = gst_bin_iterate_elements(GST_BIN(render));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* e = GST_ELEMENT(g_value_get_object(&item));
            const std::string factory = GST_OBJECT_NAME(gst_element_get_factory(e));
            (factory == "udpsink" ? socket : payloader) = e;
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        ASSERT_TRUE(socket && payloader);
        EXPECT_EQ(std::string(GST_OBJECT_NAME(gst_element_get_factory(payloader))), c.payloader);
        guint pt = 0;
        g_object_get(payloader, "pt", &pt, nullptr);
        EXPECT_EQ(static_cast<int>(pt), c.pt);
        gchar* host = nullptr;
        int port = 0;
        g_object_get(socket, "host", &host, "port", &port, nullptr);
        EXPECT_EQ(std::string(host), c.sameAddress ? "127.0.0.3" : "127.0.0.2");
        EXPECT_EQ(port, c.sameAddress ? 40002 : 40000);
        g_free(host);
        gst_object_unref(render);
        // The rate is kept in kbit/s; 1024 × 1000 gives the expected 1,024,000 bit/s.
        EXPECT_EQ(a.stream.render().bitRateKbps() * 1000, 1024000);
        a.stream.StopTX();
    }
}

TEST(VideoGraphs, PreviewFramesReachTheLocalPictureWhileTheMediaLockIsHeld) {
    Endpoint a("red");
    a.stream.SetDefaultFormat({e_video_h263, e_size_cif, 150});
    // The streaming threads never wait for the media lock: frames arrive while it is held.
    MediaLockGuard hold(g_mediaLock);
    ASSERT_EQ(a.stream.StartPreview(), 0);
    // Three frames show the preview keeps running rather than delivering a single picture.
    ASSERT_TRUE(WaitUntil([&] { return a.local->FrameCount() >= 3; }));
    const auto frame = a.local->Latest();
    ASSERT_TRUE(frame);
    // CIF gives 352x288.
    EXPECT_EQ(frame->width, 352);
    EXPECT_EQ(frame->height, 288);
    EXPECT_TRUE(LooksRed(MeanColour(*frame)));
    a.stream.StopPreview();
    EXPECT_FALSE(a.stream.render().previewing());
}

TEST(VideoGraphs, TwoEndpointsOnLoopbackShowEachOthersPictures) {
    const struct {
        VideoCodecEntry format;
        int width, height;
    } cases[] = {{{e_video_h263, e_size_qcif, 150}, 176, 144},
                 {{e_video_h263, e_size_cif, 150}, 352, 288},
                 {{e_video_mpeg4, e_size_qcif, 150}, 176, 144},
                 {{e_video_mpeg4, e_size_cif, 150}, 352, 288}};
    for (const auto& c : cases) {
        // Labels failures with the codec's enum value and the width, so the four cases can be told
        // apart.
        SCOPED_TRACE(std::to_string(c.format.codec) + "/" + std::to_string(c.width));
        Endpoint a("red");
        Endpoint b("blue");
        a.Meet(b, c.format);
        b.Meet(a, c.format);
        // Both receivers start before either sender, so the first packets find a listening port.
        for (Endpoint* e : {&a, &b}) {
            ASSERT_EQ(e->stream.StartRX(), 0);
        }
        for (Endpoint* e : {&a, &b}) {
            ASSERT_EQ(e->stream.StartTX(), 0);
        }
        // Polls until the latest remote frame has the case's size and the expected mean colour. An
        // earlier frame of another size does not count.
        const auto shows = [&](Endpoint& e, bool (*colour)(const Colour&)) {
            return WaitUntil([&] {
                const auto f = e.remote->Latest();
                return f && f->width == c.width && f->height == c.height && colour(MeanColour(*f));
            });
        };
        EXPECT_TRUE(shows(a, LooksBlue)) << "a sees b's blue camera";
        EXPECT_TRUE(shows(b, LooksRed)) << "b sees a's red camera";
        // The send graph also feeds the local picture through the tee's renderer branch.
        EXPECT_GT(a.local->FrameCount(), 0u) << "the send graph shows the local picture";
        EXPECT_TRUE(a.errors.empty() && b.errors.empty());
    }
}

TEST(VideoGraphs, ConferenceReceiverShowsOnlyItsOwnStreamId) {
    // Two conference senders, ids 5 (red) and 6 (blue), share one receiver's port; the receiver
    // of stream 5 decodes only stream 5's packets.
    const VideoCodecEntry format{e_video_mpeg4, e_size_qcif, 150};
    // The receiver's own camera colour never appears in this test, because it only receives.
    Endpoint receiver("black");
    Endpoint red("red");
    Endpoint blue("blue");
    // The receiver and the red sender share id 5; the blue sender uses 6.
    const std::pair<Endpoint*, int> ids[] = {{&receiver, 5}, {&red, 5}, {&blue, 6}};
    for (auto [e, id] : ids) {
        e->stream.SetConferenceMode(true);
        e->stream.SetId(id);
    }
    receiver.Meet(red, format);
    red.Meet(receiver, format);
    // Both senders negotiate toward the receiver, so packets of streams 5 and 6 both reach the
    // receiver's one port.
    blue.Meet(receiver, format);
    ASSERT_EQ(receiver.stream.StartRX(), 0);
    ASSERT_EQ(red.stream.StartTX(), 0);
    ASSERT_EQ(blue.stream.StartTX(), 0);
    // Counts polls that saw a non-red latest frame. One stray frame may be counted several times,
    // but any count above zero fails.
    int notRed = 0;
    ASSERT_TRUE(WaitUntil([&] {
        const auto f = receiver.remote->Latest();
        if (f && !LooksRed(MeanColour(*f))) {
            ++notRed;
        }
        // Twenty decoded frames give stream 6 time to leak through if filtering by id did not
        // hold.
        return receiver.remote->FrameCount() >= 20;
    }));
    EXPECT_EQ(notRed, 0) << "frames of stream 6 reached the picture of stream 5";
    EXPECT_TRUE(receiver.errors.empty() && red.errors.empty() && blue.errors.empty());
}

TEST(VideoGraphs, StopAndRestartCarriesPicturesAgain) {
    Endpoint a("red");
    Endpoint b("blue");
    const VideoCodecEntry format{e_video_h263, e_size_qcif, 150};
    a.Meet(b, format);
    b.Meet(a, format);
    ASSERT_EQ(b.stream.StartRX(), 0);
    ASSERT_EQ(a.stream.StartTX(), 0);
    ASSERT_TRUE(WaitUntil([&] { return b.remote->FrameCount() > 0; }));
    a.stream.StopTX();
    b.stream.StopRX();
    EXPECT_FALSE(a.stream.sending());
    EXPECT_FALSE(b.stream.receiving());
    // The port is free again and a second start gets new pictures through.
    const uint64_t before = b.remote->FrameCount();
    ASSERT_EQ(b.stream.StartRX(), 0);
    ASSERT_EQ(a.stream.StartTX(), 0);
    EXPECT_TRUE(WaitUntil([&] { return b.remote->FrameCount() > before + 2; }));
    // Starting a running graph starts it afresh.
    ASSERT_EQ(b.stream.StartRX(), 0);
    const uint64_t again = b.remote->FrameCount();
    EXPECT_TRUE(WaitUntil([&] { return b.remote->FrameCount() > again + 2; }));
    EXPECT_TRUE(a.errors.empty() && b.errors.empty());
}

TEST(VideoGraphs, FailedStepsReportTheirTextOnce) {
    Endpoint a("red");
    Endpoint b("blue");
    a.Meet(b, {e_video_h263, e_size_qcif, 150});
    // No camera: nothing to capture, one box for the whole start.
    a.stream.SetCaptureDevice(std::nullopt);
    EXPECT_EQ(a.stream.StartTX(), -1);
    EXPECT_EQ(a.errors,
              std::vector<std::string>{"FAILED(hr=0xffffffff) in AddSource(&pSrcOut0,&pSrcOut1)\n"});
    EXPECT_FALSE(a.stream.sending());
    // A camera that cannot be opened: the failed call names itself, the steps around it stay quiet.
    a.errors.clear();
    VideoCaptureDevice broken = TestCamera("red");
    // A source factory that yields no element stands for a camera that exists but cannot be
    // opened.
    broken.createSource = [] { return static_cast<GstElement*>(nullptr); };
    a.stream.SetCaptureDevice(broken);
    EXPECT_LT(a.stream.StartTX(), 0);
    EXPECT_EQ(a.errors, std::vector<std::string>{"FAILED(hr=0x80004005) in m_pCapMoniker->BindToObject(0,0,"
                                                 "IID_IBaseFilter, (void**)&m_pSrcFilter)\n"});
    // The receive port taken by someone else: the graph does not run.
    a.errors.clear();
    b.Meet(a, {e_video_h263, e_size_qcif, 150});
    ASSERT_EQ(b.stream.StartRX(), 0);
    Endpoint c("red");
    // c reuses b's receive port while b's receiver still runs, so c's graph cannot run and only
    // the Run step reports.
    c.port = b.port;
    c.Meet(a, {e_video_h263, e_size_qcif, 150});
    EXPECT_LT(c.stream.StartRX(), 0);
    EXPECT_EQ(c.errors, std::vector<std::string>{"FAILED(hr=0x80004005) in m_pMediaControl->Run()\n"});
    // Nothing negotiated yet: no formats to send, and the start says so.
    Endpoint d("red");
    d.stream.SetDefaultFormat({e_video_h263, e_size_qcif, 150});
    // d never negotiated, so starting a send graph without preview fails with the same text as a
    // missing camera.
    EXPECT_EQ(d.stream.render().StartGraph(false), -1);
    EXPECT_EQ(d.errors,
              std::vector<std::string>{"FAILED(hr=0xffffffff) in AddSource(&pSrcOut0,&pSrcOut1)\n"});
}

// Records each box, and whether another thread could take the media lock while it was shown.
class LockProbingBoxes : public MessageBoxService {
public:
    // The probe runs on another thread, so it answers whether a different thread could take the
    // lock, not whether the showing thread already owns it. Every box is answered with IDOK.
    int Show(const MessageBoxRequest& r) override {
        const bool free = std::async(std::launch::async, [] {
                              if (!g_mediaLock.try_lock()) {
                                  return false;
                              }
                              g_mediaLock.unlock();
                              return true;
                          }).get();
        // Records caption|text, adding a marker only when the lock was held at the time the box
        // was shown.
        boxes.push_back(r.caption + "|" + r.text + (free ? "" : "|under the media lock"));
        return IDOK;
    }
    std::vector<std::string> boxes;
};

class VideoManager : public ::testing::Test {
protected:
    void SetUp() override {
        // The pinhole stub returns 0 without doing anything. The box service is swapped in so
        // every box is recorded, and TearDown removes it before the fixture is destroyed.
        engine.Init();
        engine.UseTestBackend(true);
        env.engine = &engine;
        env.pinhole = [](const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&) {
            return 0;
        };
        SetMessageBoxService(&boxes);
    }
    void TearDown() override { SetMessageBoxService(nullptr); }

    SonarelEngine engine;
    MediaEnvironment env;
    LockProbingBoxes boxes;
};

TEST_F(VideoManager, TheFirstCameraWithAQcifOrCifFormatIsTaken) {
    int listed = 0;
    // Counts how often the manager asks for the device list.
    env.videoDevices = [&] {
        ++listed;
        return std::vector<VideoCaptureDevice>{
            TestCamera("blue", "video/x-raw,width=640,height=480"),
            TestCamera("red", "video/x-raw,format=I420,width=352,height=288")};
    };
    MediaManager m(env);
    EXPECT_TRUE(m.HasVideoDevice());
    EXPECT_TRUE(m.HasVideoDevice());
    // The second HasVideoDevice call reuses the found device without listing again.
    EXPECT_EQ(listed, 1) << "a known device is not looked for again";
    auto picture = VideoPicture::Create();
    ASSERT_EQ(m.StartVideoPreview(picture->Handle(), 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return picture->FrameCount() > 0; }));
    const auto frame = picture->Latest();
    // A width of 352 and a red picture show the second camera's CIF format was used.
    EXPECT_EQ(frame->width, 352);
    EXPECT_TRUE(LooksRed(MeanColour(*frame)));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(VideoManager, NoCameraAndBrokenCamera) {
    {
        // No device lister has been set on the fixture's environment yet, so this manager finds no
        // camera.
        MediaManager none(env);
        EXPECT_FALSE(none.HasVideoDevice());
    }
    VideoCaptureDevice broken = TestCamera("red");
    broken.createSource = [] { return static_cast<GstElement*>(nullptr); };
    env.videoDevices = [&] { return std::vector<VideoCaptureDevice>{broken}; };
    MediaManager m(env);
    ASSERT_TRUE(m.HasVideoDevice());
    auto picture = VideoPicture::Create();
    EXPECT_LT(m.StartVideoPreview(picture->Handle(), 0), 0);
    // Caption and text are joined by "|". The missing lock marker shows the box appeared while the
    // media lock was free.
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{
                               "DirectShow Error Message|FAILED(hr=0x80004005) in "
                               "m_pCapMoniker->BindToObject(0,0,IID_IBaseFilter, (void**)&m_pSrcFilter)\n"});
}

}  // namespace
