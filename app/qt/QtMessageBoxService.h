// Message boxes shown with QMessageBox on the UI thread; a worker thread blocks until answered.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <vector>

#include "app/MessageBoxService.h"

// One button of a box and the answer it gives.
struct MessageBoxChoice {
    QMessageBox::StandardButton button;
    int answer;
};

// The text of the button that gives this answer (IDOK, IDCANCEL, IDYES, IDNO, IDRETRY).
const char* StandardButtonText(int answer);
// Fills the box from the request: caption, text, icon and the buttons of its style in the
// program's language; returns the buttons in order, the default first.
std::vector<MessageBoxChoice> SetUpMessageBox(QMessageBox& box, const MessageBoxRequest& request);

class QtMessageBoxService : public MessageBoxService {
public:
    ~QtMessageBoxService() override;
    int Show(const MessageBoxRequest& request) override;
    // A box that blocks no window, shown without taking the keyboard.
    void ShowNotice(const MessageBoxRequest& request) override;
    // Remembers the window the user last worked in (call once the application exists): a box
    // raised while no window of ours is active shows over it.
    void FollowActiveWindow();

private:
    const QWidget* Owner() const;
    void ShowNoticeOnUiThread(const MessageBoxRequest& request);
    QPointer<QWidget> lastActive_;
    QMetaObject::Connection following_;
    // The notice boxes shown (each deletes itself once hidden); those still open go with the service.
    std::vector<QPointer<QMessageBox>> notices_;
};
