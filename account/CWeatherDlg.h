// The weather pop-up beside the main window: three days of one city with icons and temperatures,
// and a city link that lets the user pick another city by province and city. The chosen city is
// kept in the settings.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <functional>
#include <string>
#include <vector>

#include "core/account/AccountView.h"
#include "core/account/WeatherBriefing.h"
#include "ui/CBitmapDialog.h"
#include "ui/CLabel.h"
#include "ui/CPngButton.h"

class AccountService;

class CWeatherDlg : public CBitmapDialog, public AccountView {
public:
    static constexpr UINT kTemplateId = 237;
    static constexpr const char* kAdvice = "Quillo提醒您：天气多变，出门请留意天气预报。";

    struct Context {
        std::function<std::string()> city;                // the settings' city
        std::function<void(const std::string&)> setCity;  // stores a chosen city in the settings
        std::function<void()> pointerEntered;             // the main window stops its hide timer
    };
    CWeatherDlg(AccountService& service, Context context, QWidget* owner = nullptr);
    ~CWeatherDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }
    // AccountView: a briefing is shown; province and city names fill their boxes.
    void OnWeather(const weather::Briefing& briefing) override;
    void OnPlaces(Places kind, const std::vector<std::string>& names) override;
    void Initialise() { EnsureInitialised(); }

    // The city link: shows the province and city boxes and asks for the provinces.
    void OnCityLink();
    // The user picked a province (asks for its cities) or a city (asks for its weather).
    void OnProvinceChosen(int index);
    void OnCityChosen(int index);
    void Render();

    const weather::Briefing& CurrentBriefing() const { return briefing_; }
    bool BriefingWanted() const { return briefingWanted_; }
    bool ChoosingCity() const { return !provinces_->isHidden(); }
    QComboBox& Provinces() { return *provinces_; }
    QComboBox& Cities() { return *cities_; }
    std::string CityLinkText() const { return cityLink_->GetWindowText(); }
    std::string TodayText() const { return today_->GetWindowText(); }
    std::string DayText(int day) const;
    std::string AdviceText() const { return advice_->text().toStdString(); }
    // The icon ids shown now: large, then the three small ones.
    std::vector<int> IconIds() const { return icons_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void ShowCityBoxes(bool show);
    void FillBox(QComboBox& box, std::vector<std::string> names, bool selectFirst);

    AccountService& service_;
    Context context_;
    weather::Briefing briefing_;
    bool briefingWanted_ = true;
    bool provincePicked_ = false;  // the user picked a province since the city link opened the boxes
    bool initialised_ = false;
    std::vector<int> icons_ = {3087, 3141, 3141, 3141};
    CPngButton *large_, *small0_, *small1_, *small2_;
    CLabel *cityLink_ = nullptr, *today_ = nullptr;
    QLabel *day0_ = nullptr, *day1_ = nullptr, *day2_ = nullptr, *advice_ = nullptr;
    QLabel *provinceLabel_ = nullptr, *cityLabel_ = nullptr;
    QComboBox *provinces_, *cities_;
};
