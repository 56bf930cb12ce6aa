// The weather pop-up.
#include "account/CWeatherDlg.h"

#include <QCollator>
#include <QCursor>
#include <QShowEvent>
#include <algorithm>

#include "account/PopupPlacement.h"
#include "core/account/AccountService.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

namespace {

// Makes a label that shows the text literally, never as rich text, at a fixed pixel rectangle; the
// parent owns and deletes it.
QLabel* Text(QWidget* parent, const std::string& text, const QRect& rect) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    return label;
}

}  // namespace

// All child widgets take this dialog as their Qt parent, so they are deleted with it. Registering
// as a view is what lets the service call OnWeather and OnPlaces, and the destructor undoes it.
CWeatherDlg::CWeatherDlg(AccountService& service, Context context, QWidget* owner)
    : CBitmapDialog(kTemplateId, owner),
      service_(service),
      context_(std::move(context)),
      large_(new CPngButton(this)),
      small0_(new CPngButton(this)),
      small1_(new CPngButton(this)),
      small2_(new CPngButton(this)),
      provinces_(new QComboBox(this)),
      cities_(new QComboBox(this)) {
    MarkSessionWindow(*this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    service_.AddView(this);
}

// Unregisters first, so the service stops calling into a view whose members are being torn down.
CWeatherDlg::~CWeatherDlg() {
    service_.RemoveView(this);
}

BOOL CWeatherDlg::OnInitDialog() {
    // Each handler here that touches widgets or service state makes this check first.
    service_.CheckUiThread();
    CBitmapDialog::OnInitDialog();
    SetBitmap(239);
    // The size follows the loaded background. If it did not load, the template's 168×123 dialog
    // units are mapped to pixels instead.
    resize(Background().isNull() ? MapDialogRect(QRect(0, 0, 168, 123)).size() : Background().size());
    // Both settings are made before UpdateWindowRegion is called below.
    regionFromBitmap = TRUE;
    keyColor = 255;
    UpdateWindowRegion();
    // Everything sits below the picture's title band (36 pixels).
    large_->CreateControl(this, 1136, QRect(14, 40, 48, 48));
    // Clicks on this link arrive through OnNotify as NM_LINKCLICK from id 1137, which opens the
    // city boxes.
    cityLink_ = new CLabel(this);
    cityLink_->CreateControl(this, 1137, QRect(70, 40, 120, 18));
    cityLink_->SetLink(TRUE, TRUE)
        .SetFontUnderline(TRUE)
        .SetTransparent(TRUE)
        .SetLinkCursor(Qt::PointingHandCursor);
    // This placeholder stays until Render gets a briefing that names a city.
    cityLink_->SetTextColor(0xBBC716).SetText("城市");  // RGB(22,199,187)
    today_ = new CLabel(this);
    today_->CreateControl(this, 1138, QRect(70, 60, 170, 22));
    today_->SetFontSize(13).SetFontBold(TRUE).SetTransparent(TRUE);
    // These four arrays run in parallel and are indexed by the day d, with 0 being today: the
    // caption, the small icon button, its control id, and the slot that receives the temperature
    // label.
    const char* names[] = {"今天", "明天", "后天"};
    CPngButton* smalls[] = {small0_, small1_, small2_};
    const int ids[] = {1135, 1133, 1134};
    QLabel** temps[] = {&day0_, &day1_, &day2_};
    for (int d = 0; d < 3; ++d) {
        // Columns are 80 pixels apart. For d = 2, x = 170: the caption sits at 198, the icon at
        // 170, and the temperature spans 170 to 250.
        const int x = 10 + d * 80;
        Text(this, names[d], QRect(x + 28, 96, 40, 16));
        smalls[d]->CreateControl(this, ids[d], QRect(x, 92, 24, 24));
        *temps[d] = Text(this, "", QRect(x, 118, 80, 16));
    }
    // The advice text and the province/city row share the band near y = 140, and ShowCityBoxes
    // shows one or the other.
    advice_ = Text(this, kAdvice, QRect(10, 140, 232, 36));
    advice_->setWordWrap(true);
    provinceLabel_ = Text(this, "省：", QRect(10, 142, 24, 18));
    provinces_->setGeometry(34, 140, 84, 22);
    provinces_->setPlaceholderText("请选择");
    cityLabel_ = Text(this, "市：", QRect(124, 142, 24, 18));
    cities_->setGeometry(148, 140, 94, 22);
    // Both lists drop below their box every time. Qt's own style would open a box that has a
    // current entry over the box, centred on that entry, so a second pick lands on another place
    // than the first did and a click meant for an entry closes the list instead.
    for (QComboBox* box : {provinces_, cities_}) {
        box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    }
    // activated fires only on a user pick, not on setCurrentIndex, so FillBox preselecting a city
    // does not itself call OnCityChosen.
    QObject::connect(provinces_, &QComboBox::activated, this, [this](int i) { OnProvinceChosen(i); });
    QObject::connect(cities_, &QComboBox::activated, this, [this](int i) { OnCityChosen(i); });
    // initialised_ is set before Render, so a briefing stored earlier by OnWeather is drawn here
    // and later ones are drawn at once.
    ShowCityBoxes(false);
    initialised_ = true;
    Render();
    return TRUE;
}

// An out-of-range day, or a label not yet created before OnInitDialog, gives an empty string.
std::string CWeatherDlg::DayText(int day) const {
    const QLabel* labels[] = {day0_, day1_, day2_};
    return day >= 0 && day < 3 && labels[day] ? labels[day]->text().toStdString() : std::string();
}

// Hidden controls are also disabled. ChoosingCity reads provinces_' hidden state, so this is the
// one switch for the choosing mode.
void CWeatherDlg::ShowCityBoxes(bool show) {
    for (QWidget* w : std::initializer_list<QWidget*>{provinceLabel_, provinces_, cityLabel_, cities_}) {
        w->setVisible(show);
        w->setEnabled(show);
    }
    advice_->setVisible(!show);
}

// Spontaneous shows come from the window system. Only shows made by the program reset the boxes
// and may ask for a briefing.
void CWeatherDlg::showEvent(QShowEvent* event) {
    CBitmapDialog::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    ShowCityBoxes(false);
    // briefingWanted_ starts true and OnWeather clears it, so shows keep asking only until a
    // briefing arrives. Without a getter in the context, an empty city name is sent.
    if (briefingWanted_) {
        service_.GetWeatherBriefing(context_.city ? context_.city() : std::string());
    }
}

void CWeatherDlg::hideEvent(QHideEvent* event) {
    CBitmapDialog::hideEvent(event);
}

// Tells the owner the pointer reached the pop-up, so it can stop hiding it.
void CWeatherDlg::enterEvent(QEnterEvent* event) {
    CBitmapDialog::enterEvent(event);
    if (context_.pointerEntered) {
        context_.pointerEntered();
    }
}

void CWeatherDlg::leaveEvent(QEvent* event) {
    CBitmapDialog::leaveEvent(event);
    // While the city boxes are open the pointer goes to their lists: the pop-up stays.
    if (isVisible() && !ChoosingCity() && !PointerStillInside(frameGeometry(), QCursor::pos())) {
        hide();
    }
}

BOOL CWeatherDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // lParam is read as a notification header. A null header, another code or another id falls
    // through to the base class.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == NM_LINKCLICK && header->idFrom == 1137) {
        OnCityLink();
        return TRUE;
    }
    return CBitmapDialog::OnNotify(wParam, lParam, result);
}

// Resets the choosing state: provincePicked_ is cleared so OnPlaces does not auto-pick a city, and
// both lists stay empty until the service answers.
void CWeatherDlg::OnCityLink() {
    service_.CheckUiThread();
    ShowCityBoxes(true);
    provincePicked_ = false;
    provinces_->clear();
    cities_->clear();
    service_.GetProvinces();
}

// setCurrentIndex keeps the shown entry in step with the pick. An empty province name asks for
// nothing and leaves the city box empty.
void CWeatherDlg::OnProvinceChosen(int index) {
    service_.CheckUiThread();
    provincePicked_ = true;
    provinces_->setCurrentIndex(index);
    cities_->clear();
    const std::string province = provinces_->itemText(index).toStdString();
    if (!province.empty()) {
        service_.GetCities(province);
    }
}

// The boxes close even for an empty name. The briefing is asked for any non-empty city, but it is
// stored in the settings only when IsStorableCityName accepts it.
void CWeatherDlg::OnCityChosen(int index) {
    service_.CheckUiThread();
    const std::string city = cities_->itemText(index).toStdString();
    ShowCityBoxes(false);
    if (city.empty()) {
        return;
    }
    service_.GetWeatherBriefing(city);
    if (weather::IsStorableCityName(city) && context_.setCity) {
        context_.setCity(city);
    }
    briefingWanted_ = true;
}

// names is taken by value, so the caller's vector stays unsorted. QCollator orders by the default
// locale. An empty list just clears the box, and nothing is selected.
void CWeatherDlg::FillBox(QComboBox& box, std::vector<std::string> names, bool selectFirst) {
    QCollator collator;
    std::sort(names.begin(), names.end(), [&collator](const std::string& a, const std::string& b) {
        return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    });
    box.clear();
    for (const std::string& name : names) {
        box.addItem(QString::fromStdString(name));
    }
    if (selectFirst && box.count() > 0) {
        box.setCurrentIndex(0);
    }
}

// icons_ is rebuilt as the large icon followed by the three small ones, four in all, which is the
// order IconIds promises. Texts change only when the briefing names a city, so an empty briefing
// updates the icons but keeps the old labels.
void CWeatherDlg::Render() {
    const std::array<CPngButton*, 3> smalls = {small0_, small1_, small2_};
    icons_ = {weather::LargeIcon(briefing_.days[0].code)};
    const ResourceModule& skin = SkinModule();
    large_->SetImages(icons_[0], icons_[0], icons_[0], skin);
    const std::array<QLabel*, 3> temps = {day0_, day1_, day2_};
    for (int d = 0; d < 3; ++d) {
        const int icon = weather::SmallIcon(briefing_.days[d].code);
        icons_.push_back(icon);
        smalls[d]->SetImages(icon, icon, icon, skin);
        if (!briefing_.city.empty()) {
            temps[d]->setText(QString::fromStdString(weather::TemperatureText(briefing_.days[d])));
        }
    }
    if (!briefing_.city.empty()) {
        today_->SetText(weather::TemperatureText(briefing_.days[0]));
        cityLink_->SetText(briefing_.city);
        advice_->clear();
    }
    update();
}

// The briefing is stored even before OnInitDialog; Render then waits until the controls exist.
void CWeatherDlg::OnWeather(const weather::Briefing& briefing) {
    service_.CheckUiThread();
    briefing_ = briefing;
    briefingWanted_ = false;
    if (initialised_) {
        Render();
    }
}

// Any kind other than Provinces is treated as a list of cities.
void CWeatherDlg::OnPlaces(Places kind, const std::vector<std::string>& names) {
    service_.CheckUiThread();
    if (kind == Places::Provinces) {
        // No province is shown as chosen until the user picks one: a province beside an empty
        // city box reads as a choice that leads nowhere.
        FillBox(*provinces_, names, false);
        return;
    }
    FillBox(*cities_, names, true);
    // A province of a single city (北京, 上海 ...) leaves nothing to pick: that city is the choice.
    if (provincePicked_ && cities_->count() == 1 && ChoosingCity()) {
        OnCityChosen(0);
    }
}
