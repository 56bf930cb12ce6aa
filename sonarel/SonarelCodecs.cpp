// The engine's codec list.
#include "sonarel/SonarelCodecs.h"

#include <gst/gst.h>

#include <algorithm>
#include <cctype>

namespace {

bool Have(const std::string& element) {
    // An empty name means the codec needs no element in that role, so it counts as present.
    if (element.empty()) {
        return true;
    }
    GstElementFactory* f = gst_element_factory_find(element.c_str());
    if (f == nullptr) {
        return false;
    }
    // gst_element_factory_find returns a reference, and this releases it.
    gst_object_unref(f);
    return true;
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

}  // namespace

std::vector<SonarelCodec> BuildSonarelCodecList() {
    std::vector<SonarelCodec> all = {
        {"PCMU", 0, "PCMU", "quillog711enc", "", "", "quillog711dec", true},
        {"CN", 13, "CN", "", "", "", "", false},
        {"PCMA", 8, "PCMA", "quillog711enc", "", "", "quillog711dec", true},
        {"G729", 18, "G729", "quillog729enc", "rtpg729pay", "rtpg729depay", "quillog729dec", true},
        {"audio/telephone-event", 101, "TELEPHONE-EVENT", "", "", "rtpdtmfdepay", "", true},
    };
    std::vector<SonarelCodec> list;
    for (auto& c : all) {
        // An entry whose elements are missing is dropped, and the entries after it move down one
        // index. Placeholder entries skip the check and are always kept.
        if (!c.usable || (Have(c.encoder) && Have(c.payloader) && Have(c.depayloader) && Have(c.decoder))) {
            list.push_back(c);
        }
    }
    return list;
}

const SonarelCodec* FindSonarelCodec(const std::vector<SonarelCodec>& list, const std::string& name) {
    // Both the wanted name and the codec names are uppercased. For example, "telephone-event"
    // becomes "TELEPHONE-EVENT" and matches that entry's encoding name. The `usable` test means a
    // search for "CN" returns null.
    const std::string wanted = Upper(name);
    for (const auto& c : list) {
        if (c.usable && (Upper(c.name) == wanted || c.encodingName == wanted ||
                         (wanted == "TELEPHONE-EVENT" && c.encodingName == "TELEPHONE-EVENT"))) {
            return &c;
        }
    }
    return nullptr;
}
