// The video window (dialog 171): the local picture (control 1054) and the peer's picture (1055),
// each drawn by our own widget from the frames the video graphs hand over, so that it looks the
// same offscreen and under any window system. The "Video Preview" button (1053) does nothing.
#pragma once

#include <QPushButton>
#include <memory>

#include "core/dial/DialService.h"
#include "core/dial/DialVideoPicture.h"
#include "ui/CDialog.h"
#include "ui/CStatic.h"

// A picture window: paints the picture's latest frame scaled into its rectangle (black until the
// first frame). New frames bring a repaint on the UI thread through the dial service.
class VideoPictureView : public CStatic {
public:
    explicit VideoPictureView(DialService& service, QWidget* parent = nullptr);
    ~VideoPictureView() override;

    // The handle the media side carries for this window.
    uintptr_t Handle() const { return picture_->Handle(); }
    const DialVideoPicture& Picture() const { return *picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<DialVideoPicture> picture_;
};

class VideoDisplay : public CDialog {
public:
    static constexpr UINT kTemplateId = 171;
    enum { kPreviewButtonId = 1053, kLocalPictureId = 1054, kRemotePictureId = 1055 };

    explicit VideoDisplay(DialService& service, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;

    // The two picture windows' handles, kept at initialisation.
    uintptr_t LocalWindow() const { return localWindow_; }
    uintptr_t RemoteWindow() const { return remoteWindow_; }
    VideoPictureView& LocalPicture() { return *local_; }
    VideoPictureView& RemotePicture() { return *remote_; }

private:
    VideoPictureView* local_;
    VideoPictureView* remote_;
    QPushButton* preview_;
    uintptr_t localWindow_ = 0;
    uintptr_t remoteWindow_ = 0;
};
