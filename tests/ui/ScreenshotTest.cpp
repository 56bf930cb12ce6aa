// Screenshots of every control and of sample skinned dialogs under <build>/screenshots/, and a
// sheet of the skin library's pictures, so that a person can look at them.
#include <gtest/gtest.h>

#include <QPainter>

#include "UiTestSupport.h"
#include "ui/BalloonNotice.h"
#include "ui/CBitmapDialog.h"
#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"
#include "ui/CLabel.h"
#include "ui/CPictureEx.h"
#include "ui/CPngButton.h"
#include "ui/CQVButton.h"
#include "ui/CTabCtrlWnd.h"
#include "ui/CXEditPrompt.h"
#include "ui/SharedResources.h"
#include "ui/VSliderCtrl.h"

namespace {

// Pixels of the picture that differ from its most common colour: a blank picture has none.
int Detail(const QImage& image) {
    // One count per distinct pixel value across the whole image.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    int most = 0;
    for (const auto& [c, n] : counts) {
        most = std::max(most, n);
    }
    // Total pixels minus the largest count. For example, a 290x520 shot of 150800 pixels with
    // 145000 of the background colour scores 5800.
    return image.width() * image.height() - most;
}

class LoginSample : public CBitmapDialog {
public:
    // Every child is created with a fixed id and rectangle here, before OnInitDialog configures
    // it. Close ends at 262 + 25 = 287, inside the 290 width.
    LoginSample() : CBitmapDialog(131) {
        resize(290, 520);
        close_.CreateControl(this, 1004, QRect(262, 4, 25, 20));
        minimise_.CreateControl(this, 1003, QRect(237, 4, 25, 20));
        logo_.CreateControl(this, 1036, QRect(20, 110, 120, 36));
        account_.CreateControl(this, 1001, QRect(30, 170, 230, 26));
        password_.CreateControl(this, 1002, QRect(30, 206, 230, 26));
        login_.CreateControl(this, 1038, QRect(90, 250, 110, 32));
        register_.CreateControl(this, 1127, QRect(30, 300, 110, 18));
        forgot_.CreateControl(this, 1128, QRect(170, 300, 100, 18));
        status_.CreateControl(this, 1080, QRect(20, 480, 250, 20));
    }
    BOOL OnInitDialog() override {
        // The base initialisation runs first; the fields set below are applied on top of it.
        CBitmapDialog::OnInitDialog();
        SetBitmap(223);
        // regionFromBitmap and keyColor are assigned before UpdateWindowRegion, so the region is
        // computed from bitmap 223 with key colour 255.
        regionFromBitmap = TRUE;
        keyColor = 255;
        UpdateWindowRegion();
        dragAnywhere = TRUE;
        close_.SetImages(3006, 3007, 3007, SkinModule());
        close_.SetToolTipText("关闭");
        minimise_.SetImages(3003, 3004, 3004, SkinModule());
        logo_.LoadStdImage(3039, SkinModule());
        account_.SetPromptText("账号/手机号");
        account_.Reset();
        password_.SetPromptText("密码");
        password_.Reset();
        ThemedEditBorder::Attach(&account_);
        ThemedEditBorder::Attach(&password_);
        login_.SetBitmaps(SkinModule(), 2510, 2511, 2512, 0);
        // The label setters return the label, so the calls chain.
        register_.SetFontName("宋体").SetFontSize(9).SetTransparent(TRUE).SetTextColor(RGB(0x1B, 0x5E, 0xA6));
        register_.SetFontUnderline(TRUE).SetLink(TRUE, TRUE).SetText("新用户免费注册");
        forgot_.SetFontName("宋体").SetFontSize(9).SetTransparent(TRUE).SetTextColor(RGB(0x1B, 0x5E, 0xA6));
        forgot_.SetFontUnderline(TRUE).SetLink(TRUE, TRUE).SetText("忘记了密码？");
        status_.SetFontName("黑体").SetFontSize(9).SetTransparent(TRUE).SetTextColor(RGB(0x55, 0x66, 0x77));
        // Only the bits under SS_TYPEMASK are replaced, with SS_CENTER.
        status_.ModifyStyle(SS_TYPEMASK, SS_CENTER);
        status_.SetText("版本 2.0.112.1810  欢迎使用 Quillo 网络电话");
        return TRUE;
    }

private:
    CPngButton close_, minimise_;
    CGdipButton logo_;
    CXEditPrompt account_, password_;
    CQVButton login_;
    CLabel register_, forgot_, status_;
};

TEST(ScreenshotTest, SkinnedLoginDialogWithChineseText) {
    LoginSample dialog;
    dialog.Create();
    const QImage shot = SaveScreenshot(dialog, "dialog_login_bitmap");
    // The shot must keep the 290x520 set in the constructor and have more than 5000 pixels off its
    // dominant colour, which a blank or unskinned dialog cannot reach.
    EXPECT_EQ(shot.size(), QSize(290, 520));
    EXPECT_GT(Detail(shot), 5000);
}

class AboutSample : public CExDialog {
public:
    AboutSample() : CExDialog(226) {
        resize(360, 220);
        close_.CreateControl(this, 1004, QRect(330, 3, 25, 20));
        text_.CreateControl(this, 1080, QRect(30, 50, 300, 60));
        link_.CreateControl(this, 1171, QRect(30, 120, 300, 20));
        gradient_.CreateControl(this, 1172, QRect(30, 150, 300, 24));
    }
    BOOL OnInitDialog() override {
        CExDialog::OnInitDialog();
        // The title is assigned after the base initialisation has run.
        title = QStringLiteral("关于 Quillo");
        close_.LoadStdImage(3006, SkinModule());
        close_.SetToolTipText("关闭");
        text_.SetLabelFont(GetSharedResources()->NormalFont()).SetTransparent(TRUE);
        text_.SetText("Quillo 网络电话 2.0.112.1810\r\n清晰通话，好友畅聊。");
        link_.SetLabelFont(GetSharedResources()->LinkFont())
            .SetTransparent(TRUE)
            .SetTextColor(RGB(0x2B, 0x7F, 0xD0));
        link_.SetLink(TRUE, FALSE).SetText("http://127.0.0.1/");
        gradient_.SetBkColor(RGB(0x2B, 0x7F, 0xD0), RGB(0xEE, 0xF5, 0xFC), TRUE).SetTextColor(0xFFFFFF);
        gradient_.SetFontBold(TRUE).SetText("  渐变背景的标签");
        return TRUE;
    }

private:
    CGdipButton close_;
    CLabel text_, link_, gradient_;
};

TEST(ScreenshotTest, FramedDialogWithTitle) {
    AboutSample dialog;
    dialog.Create();
    const QImage shot = SaveScreenshot(dialog, "dialog_about_framed");
    EXPECT_GT(Detail(shot), 3000);
    // (180,100) lies inside the transparent text label, so the pixel shows the dialog's own inner
    // background through it.
    EXPECT_EQ(shot.pixel(180, 100), qRgb(255, 255, 255) | 0xFF000000);  // the white inner area
}

TEST(ScreenshotTest, EveryControl) {
    RecordingDialog panel;
    panel.resize(560, 330);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xF5, 0xFC));
    panel.setPalette(pal);
    // Keypad (CPngButton), call buttons, speaker and microphone (CQVButton), slider, tab strip,
    // labels, picture, edit with hint.
    std::vector<std::unique_ptr<CPngButton>> keys;
    // Normal pictures of the twelve keypad buttons, in grid order, row by row.
    const int normal[] = {3018, 3019, 3020, 3021, 3022, 3023, 3024, 3025, 3026, 3027, 3017, 3028};
    for (int i = 0; i < 12; ++i) {
        auto key = std::make_unique<CPngButton>();
        // The column is i % 3 and the row is i / 3, so i = 4 lands at (68, 48). The fourth row
        // ends at y = 158, just above the call buttons at 166.
        key->CreateControl(&panel, 1003 + i, QRect(10 + (i % 3) * 58, 10 + (i / 3) * 38, 54, 34));
        // The second and third pictures sit at fixed offsets 156 and 170 from the normal one; for
        // example, 3018 goes with 3174 and 3188.
        key->SetImages(normal[i], normal[i] + 156, normal[i] + 170, SkinModule());
        // The vector keeps every button alive until the screenshot has been taken.
        keys.push_back(std::move(key));
    }
    CPngButton dial;
    dial.CreateControl(&panel, 1033, QRect(10, 166, 112, 34));
    dial.SetImages(3142, 3145, 3142, SkinModule());
    CGdipButton hangup;
    hangup.CreateControl(&panel, 1034, QRect(128, 166, 64, 34));
    hangup.LoadStdImage(3016, SkinModule());
    CQVButton speaker, mic, clear;
    speaker.CreateControl(&panel, 1081, QRect(10, 210, 24, 24));
    speaker.SetBitmaps(SkinModule(), 2516, 2517, 2518, 0xFFFFFF);
    mic.CreateControl(&panel, 1093, QRect(10, 240, 24, 24));
    mic.SetBitmaps(SkinModule(), 2523, 2521, 2522, 0xFFFFFF);
    clear.CreateControl(&panel, 1095, QRect(170, 210, 20, 20));
    clear.SetBitmaps(SkinModule(), 2541, 2541, 2541, 255);
    VSliderCtrl speakerVolume, micVolume;
    // Both sliders share this set-up; the id and the row are chosen by comparing the pointer
    // against speakerVolume.
    for (auto* s : {&speakerVolume, &micVolume}) {
        s->CreateControl(&panel, s == &speakerVolume ? 1030 : 1031,
                         QRect(40, s == &speakerVolume ? 210 : 240, 110, 24));
        s->SetChannelBitmaps(ProgramModule().LoadBitmap(188), QImage());
        s->SetThumbBitmaps(ProgramModule().LoadBitmap(189), QImage());
        s->SetRange(0, 100);
    }
    speakerVolume.SetPos(70);
    micVolume.SetPos(35);
    CLabel status;
    status.CreateControl(&panel, 1080, QRect(200, 10, 340, 20));
    status.SetFontName("黑体").SetFontSize(9).SetTransparent(TRUE).SetText("空闲  正在呼叫 13800138000 ...");
    CLabel balance;
    balance.CreateControl(&panel, 1088, QRect(200, 36, 340, 24));
    balance.SetBkColor(RGB(0xFF, 0xFB, 0xE8)).SetTextColor(RGB(0xC0, 0x50, 0x10)).SetBorder(TRUE);
    balance.SetText("本金：12.50元，赠送：3.00元，合计：15.50元");
    CLabel rotated;
    rotated.CreateControl(&panel, 1089, QRect(200, 66, 120, 60));
    rotated.SetTransparent(TRUE).SetFont3D(TRUE, TRUE).SetText3DHiliteColor(RGB(200, 200, 200));
    rotated.SetTextColor(RGB(0x2B, 0x7F, 0xD0)).SetFontSize(14).SetFontBold(TRUE).SetText("立体文字");
    CPictureEx picture;
    picture.CreateControl(&panel, 1073, QRect(200, 130, 240, 60));
    // Asserted, because Draw and the wait below need the animation to be loaded.
    ASSERT_TRUE(picture.LoadGifResource(179));
    picture.Draw();
    CXEditPrompt sms;
    sms.CreateControl(&panel, 1110, QRect(330, 66, 210, 60));
    sms.SetPromptText("请输入短信内容（最多70个字）");
    sms.Reset();
    QWidget lower(&panel);
    lower.setGeometry(0, 280, 560, 50);
    lower.setAutoFillBackground(true);
    QPalette dark = lower.palette();
    dark.setColor(QPalette::Window, QColor(0x1B, 0x5E, 0xA6));
    lower.setPalette(dark);
    CTabCtrlWnd tabs;
    tabs.Create(&panel, QRect(0, 290, 560, 40));
    tabs.AddTab("理财频道", 3, "http://127.0.0.1/c");
    tabs.SelectTab(0);
    panel.show();
    // Waits until the shown frame at (120,30) no longer has the 0xF0F0F0 colour, so the shot
    // contains a drawn frame.
    WaitFor([&] { return picture.Shown().pixelColor(120, 30) != QColor(0xF0, 0xF0, 0xF0); });
    const QImage shot = SaveScreenshot(panel, "controls");
    EXPECT_GT(Detail(shot), 20000);
    picture.Stop();

    ShowBalloonMsg("发送消息频率过快哦，休息会吧！", nullptr, 2);
    ASSERT_FALSE(OpenBalloons().isEmpty());
    SaveScreenshot(*OpenBalloons().back(), "balloon");
    // Raising the flag lets the open balloon close. It is lowered again once the list is empty, so
    // later balloons are not closed.
    g_closeBalloon = true;
    EXPECT_TRUE(WaitFor([] { return OpenBalloons().isEmpty(); }));
    g_closeBalloon = false;
}

TEST(ScreenshotTest, SkinLibrarySheet) {
    const int cell = 64;
    const int columns = 16;
    const int count = 3270 - 3003 + 1;
    // count is 268, so there are (268 + 15) / 16 = 17 rows, each 64 + 12 = 76 tall, giving a
    // 1024x1292 sheet.
    QImage sheet(columns * cell, ((count + columns - 1) / columns) * (cell + 12), QImage::Format_RGB32);
    sheet.fill(QColor(0xB8, 0xC4, 0xD0));
    QPainter p(&sheet);
    p.setFont(GetSharedResources()->NormalFont());
    for (int i = 0; i < count; ++i) {
        const QImage image = SkinModule().LoadPng(3003 + i);
        const QRect box((i % columns) * cell, (i / columns) * (cell + 12), cell, cell);
        // Pictures larger than a cell are scaled down with their aspect kept; smaller ones stay at
        // natural size and are centred in the cell.
        const QImage fitted = image.width() > cell || image.height() > cell
                                  ? image.scaled(cell, cell, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  : image;
        p.drawImage(box.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
        p.setPen(Qt::black);
        // box.bottom() is the cell's last row, top + 63, so the 12-pixel id strip starts there.
        p.drawText(QRect(box.left(), box.bottom(), cell, 12), Qt::AlignCenter, QString::number(3003 + i));
    }
    p.end();
    // A null picture simply draws nothing, so only the saving of the sheet is checked.
    EXPECT_TRUE(sheet.save(ScreenshotPath("skin_png_sheet")));
}

}  // namespace
