// A call maps only the GStreamer plug-ins its codec needs: loading libav (or another codec's
// plug-in) drags hundreds of shared libraries into the process for the rest of its life. Its
// own binary, since plug-ins stay loaded once a test in the same process has used them.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <thread>

#include "sonarel/SonarelEngine.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;

bool PluginLoaded(const char* name) {
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), name);
    if (plugin == nullptr) {
        return false;
    }
    const bool loaded = gst_plugin_is_loaded(plugin);
    gst_object_unref(plugin);
    return loaded;
}

void OpenSide(SonarelEngine& engine, int& channel, int local, int remote, const std::string& codecName) {
    ASSERT_EQ(engine.Init(), 0);
    engine.UseTestBackend(true);
    channel = engine.CreateChannel();
    GipsCodecInst codec;
    bool found = false;
    for (int i = 0; i < engine.GetCodecCount() && !found; ++i) {
        found = engine.GetCodec(i, codec) == 0 && codec.plname == codecName;
    }
    ASSERT_TRUE(found) << codecName;
    ASSERT_EQ(engine.SetSendPort(channel, remote), 0);
    ASSERT_EQ(engine.SetSendAddress(channel, "127.0.0.1"), 0);
    ASSERT_EQ(engine.SetLocalReceiver(channel, local, 0, "127.0.0.1"), 0);
    ASSERT_EQ(engine.SetSendCodec(channel, codec), 0);
    ASSERT_EQ(engine.StartReceive(channel), 0);
    ASSERT_EQ(engine.StartSend(channel), 0);
    ASSERT_EQ(engine.StartPlayout(channel), 0);
}

TEST(SonarelPlugins, AG729CallLoadsNoOtherCodecsPlugins) {
    const int pa = testsupport::FreeUdpPort("127.0.0.1");
    int pb = testsupport::FreeUdpPort("127.0.0.1");
    while (pb == pa) {
        pb = testsupport::FreeUdpPort("127.0.0.1");
    }
    SonarelEngine a, b;
    int ca = -1, cb = -1;
    OpenSide(a, ca, pa, pb, "G729");
    OpenSide(b, cb, pb, pa, "G729");
    size_t heard = 0;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (heard < 8000 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
        heard += b.TakeReceivedPcm(cb).size();
    }
    ASSERT_GE(heard, 8000u) << "the call carries audio";
    EXPECT_TRUE(PluginLoaded("rtp")) << "control: the check sees the plug-ins a call does load";
    for (const char* unused : {"libav", "mulaw", "alaw"}) {
        EXPECT_FALSE(PluginLoaded(unused)) << unused;
    }
}

}  // namespace
