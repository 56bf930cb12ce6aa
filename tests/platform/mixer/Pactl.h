// pactl as the outside party in the mixer tests: it sets and reads what the program's sliders
// and mutes act on, through the daemon that PULSE_SERVER names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mixertest {

inline std::string Pactl(const std::string& arguments) {
    std::string out;
    if (FILE* pipe = ::popen(("pactl " + arguments + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    return out;
}

// The raw per-channel volumes that pactl reports for a sink or source ("sink" / "source").
inline std::vector<std::uint32_t> PactlVolume(const std::string& kind, const std::string& name) {
    const std::string text = Pactl("get-" + kind + "-volume " + name);
    // Each channel reads "front-left: 32752 /  50% / -18.06 dB".
    std::vector<std::uint32_t> values;
    for (std::size_t at = text.find(": "); at != std::string::npos; at = text.find(": ", at + 2)) {
        std::size_t end = at + 2;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        if (end > at + 2 && text.compare(end, 2, " /") == 0) {
            values.push_back(static_cast<std::uint32_t>(std::stoul(text.substr(at + 2, end - at - 2))));
        }
    }
    return values;
}

inline bool PactlMuted(const std::string& kind, const std::string& name) {
    return Pactl("get-" + kind + "-mute " + name).find("Mute: yes") != std::string::npos;
}

}  // namespace mixertest
