// What the dial service sees of the windows around a call (UI thread): the dial panel's own
// controls (DialView) and the main window's part (IMainFrameForDial). The service keeps every rule;
// these only show what it decides. The call logic sees the panel through the same interface: its
// host (DialHost, DialPorts.h) is a DialView that the service hands on to the attached panel.
#pragma once

#include <cstdint>
#include <string>

// The dial panel's window.
class DialView {
public:
    virtual ~DialView() = default;

    // The status line under the number box.
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void ShowStatusLabel(bool show) = 0;

    // The number box.
    virtual std::string NumberText() = 0;
    virtual void SetNumberText(const std::string& text) = 0;
    // Empties the box (when it is enabled) and shows the empty clear button.
    virtual void ClearNumber() = 0;
    // Puts a keypad character at the caret (when the box is enabled).
    virtual void InsertAtCaret(char c) = 0;

    // The strip between the status line and the keypad.
    enum class Strip { None, Number, LowBalance };
    // None hides the strip; Number offers `number` for the phone book; LowBalance offers a recharge.
    virtual void ShowStrip(Strip strip, const std::string& number) = 0;

    // The list of recently dialed numbers that drops from the number box.
    virtual bool IsDialedListVisible() = 0;
    virtual void ShowDialedList(bool show) = 0;

    // Shows the video window and gives its two picture handles (local, then the peer's).
    virtual void ShowVideoWindow(uintptr_t& localWindow, uintptr_t& remoteWindow) = 0;
};

// The main window's side, for the dial service (UI thread only).
class IMainFrameForDial {
public:
    virtual ~IMainFrameForDial() = default;
    // CallMode: true = calls go out over SIP, false = call-back over the web back end.
    virtual bool GetCallMode() const = 0;
    virtual void SetCallMode(bool sipMode) = 0;
    // Selects page 0 and marks the dial tab (command 1091, then OnDialTab).
    virtual void SelectDialPage() = 0;
    // Restores, raises and activates the main window (top-most, then not top-most).
    virtual void BringToFront() = 0;
    virtual void ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutMs) = 0;
};
