// Message boxes shown with QMessageBox on the UI thread; a worker thread blocks until answered.
#pragma once

#include "app/MessageBoxService.h"

class QtMessageBoxService : public MessageBoxService {
public:
    int Show(const MessageBoxRequest& request) override;
};
