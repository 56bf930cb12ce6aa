// One file of a release: where it is fetched from, where it is kept until installed, and what
// its bytes must be.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace updater {

struct UpdateFile {
    std::string name;       // plain file name in the program folder
    std::string url;        // download base / package link / name, segments percent-encoded
    std::string localPath;  // download folder / name
    std::uint64_t size = 0;
    std::array<unsigned char, 32> sha256{};
};

}  // namespace updater
