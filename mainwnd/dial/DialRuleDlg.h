// How to dial: a pop-up picture (skin PNG 3031) with four lines of text drawn on it, shown with
// per-pixel alpha. It hides itself 10 s after it was shown, or when its "X" is clicked.
#pragma once

#include <QImage>

#include "ui/CDialog.h"

class DialRuleDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 212;
    static constexpr UINT_PTR kHideTimer = 1;
    static constexpr int kHideMs = 10000;
    enum { kTitleId = 1099, kMobileId = 1111, kFixedId = 1112, kPcId = 1113, kCloseId = 1114 };

    explicit DialRuleDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    // The picture as shown: the skin picture (or a transparent one) with the texts drawn on it.
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Compose();
    QImage picture_;
};
