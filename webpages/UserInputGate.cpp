// Links opened outside on the user's own input only.
#include "webpages/UserInputGate.h"

void UserInputGate::Press(Clock::time_point at) {
    input_ = at;
}

void UserInputGate::Release(Clock::time_point at) {
    if (input_.has_value()) {
        input_ = at;
    }
}

bool UserInputGate::Take(Clock::time_point at) {
    const bool recent = input_.has_value() && at >= *input_ && at - *input_ <= kInputLasts;
    input_.reset();
    return recent;
}
