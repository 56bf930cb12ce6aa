// The plain audio SDP offer and its acceptance test.
#include "sdp/CBasicSdpMedia.h"

#include <sstream>
#include <vector>

std::string CBasicSdpMedia::LocalSdp(int audioDirection) {
    static const char* kDirections[] = {"a=inactive", "a=sendonly", "a=recvonly", "a=sendrecv"};
    // An out-of-range direction such as 7 or -1 falls back to 3, which is sendrecv. Values 0 to 3
    // index kDirections in MediaDirection order.
    const int d = audioDirection >= 0 && audioDirection <= 3 ? audioDirection : 3;
    std::lock_guard<std::mutex> g(lock_);
    const std::string p = std::to_string(port_);
    std::string s;
    s += "v=0\r\n";
    s += "o=Quillo 998877 778899 IN IP4 " + address_ + "\r\n";
    s += "s=none\r\n";
    s += "c=IN IP4 " + address_ + "\r\n";
    s += "t=0 0\r\n";
    // These payload types must agree with what ApplyRemoteSdp accepts: 0, 8 and 18 count as a
    // usable codec, but 101 alone does not.
    s += "m=audio " + p + " RTP/AVP 18 0 8 101\r\n";
    s += "a=fmtp:18 annexb=no\r\n";
    s += "a=fmtp: 0 X-ptime: 20 30\r\n";
    s += "a=fmtp: 8 X-ptime: 20 30\r\n";
    s += "a=alt: public " + address_ + " " + p + "\r\n";
    s += "a=alt: private " + address_ + " " + p + "\r\n";
    s += "a=rtpmap:101 telephone-event/8000\r\n";
    s += "a=fmtp:101 0-15\r\n";
    s += std::string(kDirections[d]) + "\r\n";
    return s;
}

int CBasicSdpMedia::ApplyRemoteSdp(const std::string& body, bool, bool) {
    std::lock_guard<std::mutex> g(lock_);
    // While refusing, every body is rejected, and the last accepted SDP and target stay as they
    // were.
    if (refuseAll_) {
        return -1;
    }
    std::istringstream in(body);
    std::string line, sessionAddress, mediaAddress;
    int audioPort = 0;
    bool knownCodec = false;
    bool inAudio = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("c=", 0) == 0) {
            // The address is the last blank-separated word. A c= line that follows an audio m-line
            // gives the media address, which takes precedence over the session address in
            // remoteTarget_.
            const auto sp = line.rfind(' ');
            (inAudio ? mediaAddress : sessionAddress) = line.substr(sp + 1);
        } else if (line.rfind("m=", 0) == 0) {
            inAudio = line.rfind("m=audio ", 0) == 0;
            // Only the first audio m-line is read, and its codecs decide acceptance. A port that
            // fails to parse, or is 0, leaves audioPort at 0, so the body is refused.
            if (inAudio && audioPort == 0) {
                std::istringstream m(line.substr(8));
                std::string proto, pt;
                m >> audioPort >> proto;
                while (m >> pt) {
                    if (pt == "0" || pt == "8" || pt == "18") {
                        knownCodec = true;
                    }
                }
            }
        }
    }
    if (audioPort <= 0 || !knownCodec) {
        return -1;
    }
    lastRemote_ = body;
    remoteTarget_ = (mediaAddress.empty() ? sessionAddress : mediaAddress) + ":" + std::to_string(audioPort);
    return 0;
}

std::string CBasicSdpMedia::LastRemoteSdp() const {
    std::lock_guard<std::mutex> g(lock_);
    return lastRemote_;
}

std::string CBasicSdpMedia::RemoteAudioTarget() const {
    std::lock_guard<std::mutex> g(lock_);
    return remoteTarget_;
}

void CBasicSdpMedia::SetRefuseAll(bool refuse) {
    std::lock_guard<std::mutex> g(lock_);
    refuseAll_ = refuse;
}
