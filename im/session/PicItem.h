// One emoticon ("face") of a chat message: where its placeholder stands and which face it is.
#pragma once

#include <string>

struct PicItem {
    int pos = -1;      // character position of the placeholder in the message text
    std::string name;  // the face number as decimal text (file "<name>.gif" in "faces")
    int type = 4;      // 0 for a face taken from an input box

    bool operator==(const PicItem&) const = default;
};
