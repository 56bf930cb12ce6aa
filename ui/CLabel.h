// The label of the skinned windows: own font and colours, solid, gradient or transparent
// background, web/mail links or a click notice to the parent, flashing, rotated and 3-D text.
// Every setter returns the label so that set-up can be chained.
#pragma once

#include <QFont>
#include <string>
#include <vector>

#include "ui/CStatic.h"

// DrawText-style format bits the label computes from its style.
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

// The notification code a clickable label sends its parent with WM_NOTIFY.
inline constexpr UINT NM_LINKCLICK = 0x8200;

class CLabel : public CStatic {
public:
    struct Band {
        int left;
        int right;  // exclusive
        COLORREF colour;
    };

    explicit CLabel(QWidget* parent = nullptr);

    virtual CLabel& SetBkColor(COLORREF colour, COLORREF endColour = 0, BOOL gradient = FALSE);
    virtual CLabel& SetTextColor(COLORREF colour);
    virtual CLabel& SetText(const std::string& text);
    virtual CLabel& SetFontBold(BOOL bold);
    virtual CLabel& SetFontName(const std::string& face);
    virtual CLabel& SetFontUnderline(BOOL underline);
    virtual CLabel& SetFontItalic(BOOL italic);
    virtual CLabel& SetFontSize(int points);
    virtual CLabel& SetSunken(BOOL sunken);
    virtual CLabel& SetBorder(BOOL border);
    virtual CLabel& SetTransparent(BOOL transparent);
    virtual CLabel& FlashText(BOOL flash);
    virtual CLabel& FlashBackground(BOOL flash);
    virtual CLabel& SetLink(BOOL link, BOOL notifyParent);
    virtual CLabel& SetLinkCursor(const QCursor& cursor);
    virtual CLabel& SetFont3D(BOOL enable, BOOL downRight);
    virtual CLabel& SetRotationAngle(int degrees, BOOL enable);
    virtual CLabel& SetText3DHiliteColor(COLORREF colour);
    virtual CLabel& SetLabelFont(const QFont& font);
    virtual CLabel& SetMailLink(BOOL enable, BOOL notifyParent);
    virtual CLabel& SetLinkTarget(const std::string& target);

    const QFont& LabelFont() const { return font_; }
    COLORREF TextColor() const { return textColor_; }
    // The colour the text is drawn in now (a text flash hides it every other half second).
    COLORREF CurrentTextColor() const;
    bool IsTransparent() const { return transparent_; }
    bool IsFlashing() const { return flashType_ != 0; }

    // The format for a style and text, and the gradient bands for a width (pure rules).
    static UINT ComputeFormat(UINT style, const std::string& text);
    static std::vector<Band> GradientBands(int width, COLORREF start, COLORREF end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void OnTimer(UINT_PTR id) override;
    void UpdateSurface();
    void RebuildFont();

private:
    COLORREF textColor_;
    COLORREF hiliteColor_ = 0xFFFFFF;
    COLORREF faceColor_;
    bool hasBkBrush_ = false;
    QFont font_;
    bool flashState_ = false;
    bool timerOn_ = false;
    int linkType_ = 0;
    bool transparent_ = false;
    bool text3D_ = false;
    bool notifyParent_ = false;
    bool rotated_ = false;
    int rotation_ = 0;
    int flashType_ = 0;
    bool direction3D_ = false;
    bool gradient_ = false;
    COLORREF gradientEnd_ = 0;
    COLORREF bkColor_ = 0;
    std::string linkTarget_;
};
