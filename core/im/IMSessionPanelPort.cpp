/*
 * Starts the session's login on its own thread, one at a time, and joins that thread before
 * destruction.
 */
#include "core/im/IMSessionPanelPort.h"

IMSessionPanelPort::~IMSessionPanelPort() {
    if (login_.joinable()) {
        login_.join();
    }
}

bool IMSessionPanelPort::StartLogin(const std::string& password, const std::string& accountId) {
    if (loginRunning_.load()) {
        return false;
    }
    if (login_.joinable()) {
        login_.join();  // ended: only its handle is left
    }
    loginRunning_ = true;
    login_ = std::thread([this, password, accountId] {
        // With no server set there is no login, yet the flag still clears.
        if (!session_.server().empty()) {
            session_.Login(password, accountId);
        }
        loginRunning_ = false;
    });
    return true;
}
