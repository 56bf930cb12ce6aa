// What the dial panel tells the user when a call fails: a spoken announcement of the skin library
// and, for the known codes, a status text. Code 518 also re-registers first.
#pragma once

struct CallFailureRow {
    int code;            // 0 for the row of every other code
    int announcement;    // skin WAVE id
    const char* status;  // null: the status stays as the call's end left it
    bool reRegister;
};

// The row of a failure code (the "any other" row for unknown codes, 1004 and 1005).
const CallFailureRow& LookupCallFailure(int code);
