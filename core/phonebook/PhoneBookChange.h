// A change the user made to the phone book, and what the user is told when the back end did not
// take it: refused (it answered no), not sent (it could not be reached, so nothing was saved) or
// unknown (it did not answer: the change may or may not have been saved).
#pragma once

#include <string>
#include <vector>

#include "web/WebAnswer.h"
#include "web/WebRecords.h"

struct PhoneBookChange {
    enum Kind { kAdd, kModify, kDelete, kMove };
    Kind kind = kAdd;
    std::string name;  // the (first) contact's name
    int contacts = 0;  // how many contacts the request carried

    static PhoneBookChange Of(Kind kind, const std::vector<ContactGroupRecord>& groups);
};

// The box of a change that was not saved or whose result is unknown.
constexpr const char* kPhoneBookCaption = "通讯录";
// `result` is kRefused, kNotSent or kUnknown.
std::string ChangeFailureText(const PhoneBookChange& change, WebResult result);
