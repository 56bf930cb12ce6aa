// The dial service's view of the main window (IMainFrameForDial): the call mode it keeps, the dial
// page among its tabs, its raising and its tray balloon.
#pragma once

#include "core/dial/DialView.h"
#include "mainwnd/MainFrameDlg.h"

class MainWindowForDial : public IMainFrameForDial {
public:
    explicit MainWindowForDial(MainFrameDlg& frame) : frame_(frame) {}

    bool GetCallMode() const override { return frame_.GetCallMode(); }
    void SetCallMode(bool sipMode) override { frame_.SetCallMode(sipMode); }
    void SelectDialPage() override { frame_.SelectDialPage(); }
    void BringToFront() override { frame_.BringToFront(); }
    void ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutMs) override {
        frame_.ShowTrayBalloon(title, text, timeoutMs);
    }

private:
    MainFrameDlg& frame_;
};
