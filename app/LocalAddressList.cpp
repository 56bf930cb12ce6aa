// Local address list over the platform's interface scan.
#include "app/LocalAddressList.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "platform/LocalAddresses.h"

namespace {

std::string LocalIpOverride() {
    const char* text = std::getenv("QUILLO_LOCAL_IP");
    in_addr parsed{};
    if (!text || ::inet_pton(AF_INET, text, &parsed) != 1) {
        return {};
    }
    return text;
}

}  // namespace

LocalAddressList::LocalAddressList()
    : LocalAddressList(&platform::UsableLocalIPv4Addresses, LocalIpOverride()) {}

LocalAddressList::LocalAddressList(Source source, std::string onlyAddress)
    : source_(std::move(source)), onlyAddress_(std::move(onlyAddress)) {
    RefreshLocalAddresses();
}

bool LocalAddressList::RefreshLocalAddresses() {
    std::vector<std::string> found;
    // The override or source runs before the lock is taken, so other threads wait only for the
    // swap below.
    if (!onlyAddress_.empty()) {
        found.push_back(onlyAddress_);
    } else if (source_) {
        found = source_();
    }
    std::lock_guard guard(lock_);
    addresses_ = std::move(found);
    return !addresses_.empty();
}

std::string LocalAddressList::GetCurrentLocalIp() const {
    std::lock_guard guard(lock_);
    if (addresses_.empty()) {
        return {};
    }
    // A refresh keeps the position, so it may now lie past a shorter list.
    if (currentIndex_ < 0 || static_cast<std::size_t>(currentIndex_) >= addresses_.size()) {
        return addresses_.front();
    }
    return addresses_[static_cast<std::size_t>(currentIndex_)];
}

std::string LocalAddressList::NextLocalIp(bool& wrapped) {
    std::lock_guard guard(lock_);
    ++currentIndex_;
    // Example: with three addresses and position 2 the position becomes 0 and wrapped is set; with
    // none it also becomes 0, sets wrapped and returns empty.
    if (currentIndex_ < 0 || static_cast<std::size_t>(currentIndex_) >= addresses_.size()) {
        currentIndex_ = 0;
        wrapped = true;
    }
    return addresses_.empty() ? std::string() : addresses_[static_cast<std::size_t>(currentIndex_)];
}

std::vector<std::string> LocalAddressList::Addresses() const {
    std::lock_guard guard(lock_);
    return addresses_;
}

int LocalAddressList::CurrentIndex() const {
    std::lock_guard guard(lock_);
    return currentIndex_;
}

LocalAddressList& GetLocalAddressList() {
    static LocalAddressList list;
    return list;
}
