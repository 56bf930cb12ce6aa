// The machine's usable local IPv4 addresses with a current position, for the SIP and STUN set-up,
// the login (which moves to the next address after a failed registration) and the diagnosis.
//
// QUILLO_LOCAL_IP, when set to a dotted IPv4 address, is the only address listed.
// Thread-safe: the login worker and the UI thread both use it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class LocalAddressList {
public:
    using Source = std::function<std::vector<std::string>()>;

    // The system's usable addresses (platform::UsableLocalIPv4Addresses) and QUILLO_LOCAL_IP.
    LocalAddressList();
    // Addresses from `source`; a non-empty `onlyAddress` replaces whatever the source finds.
    explicit LocalAddressList(Source source, std::string onlyAddress = {});

    // Rebuilds the list; true when it holds at least one address. The position is kept.
    bool RefreshLocalAddresses();
    // The address at the current position; the first when the position is out of range; empty
    // when the list is empty.
    std::string GetCurrentLocalIp() const;
    // Moves to the next address; at the end it goes back to the first and sets `wrapped` (which is
    // otherwise left alone). Returns the address at the new position.
    std::string NextLocalIp(bool& wrapped);

    std::vector<std::string> Addresses() const;
    int CurrentIndex() const;

private:
    mutable std::mutex lock_;
    Source source_;
    std::string onlyAddress_;
    std::vector<std::string> addresses_;
    int currentIndex_ = 0;
};

// The process-wide list, filled on first use.
LocalAddressList& GetLocalAddressList();
