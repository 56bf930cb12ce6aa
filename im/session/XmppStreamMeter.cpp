// The incremental scan of the XMPP stream.
#include "im/session/XmppStreamMeter.h"

namespace {

// Whitespace, '>' and '/' end an element name. '/' covers "<br/>", where the name is followed
// directly by the self-closing slash.
bool EndsName(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

}  // namespace

// A non-empty problem_ makes every later Feed return false at once, until Reset.
bool XmppStreamMeter::Fail(const std::string& problem) {
    problem_ = problem;
    return false;
}

// A closing tag lowers the depth, never below zero. "stream:stream" sets the depth to 1 whatever
// came before. A tag whose last character before '>' was '/' closes itself and keeps the depth.
// For example, "<iq>" goes from 1 to 2, "<item/>" stays at 2, and "</iq>" returns to 1, which
// resets the stanza count.
void XmppStreamMeter::EndTag() {
    if (closing_) {
        depth_ = depth_ > 0 ? depth_ - 1 : 0;
    } else if (name_ == "stream:stream") {
        depth_ = 1;  // a new stream (also a restart after TLS or SASL)
    } else if (previous_ != '/') {
        ++depth_;
    }
    if (depth_ <= 1) {
        stanzaBytes_ = 0;  // a stanza ended (or none began)
    }
    state_ = State::text;
}

// Bytes are counted inside a stanza (depth 2 or more) and inside any markup, so whitespace between
// stanzas at depth 1 never adds up. State is kept in members, so a tag split across two calls
// continues where it stopped.
bool XmppStreamMeter::Feed(std::string_view data) {
    if (!problem_.empty()) {
        return false;
    }
    for (char c : data) {
        if (depth_ >= 2 || state_ != State::text) {
            if (++stanzaBytes_ > kMaxStanzaBytes) {
                return Fail("a stanza larger than " + std::to_string(kMaxStanzaBytes) + " bytes");
            }
        }
        switch (state_) {
            case State::text:
                if (c == '<') {
                    state_ = State::tagStart;
                }
                break;
            case State::tagStart:
                // Closing tags collect no name: only the depth change matters for them.
                closing_ = c == '/';
                previous_ = c;
                name_.clear();
                // "<?...>" and "<!...>" are skipped up to the first '>' and do not change the
                // depth.
                if (c == '?' || c == '!') {
                    state_ = State::skip;
                } else if (c == '>') {
                    EndTag();
                } else {
                    if (!closing_) {
                        name_ += c;
                    }
                    state_ = State::name;
                }
                break;
            case State::name:
                if (EndsName(c)) {
                    state_ = State::inTag;
                    if (c == '>') {
                        EndTag();
                    } else {
                        previous_ = c;
                    }
                } else if (name_.size() < 32) {
                    name_ += c;
                    previous_ = c;
                }
                break;
            case State::inTag:
                // Inside a quoted attribute value a '>' does not end the tag, and only the opening
                // quote character closes the value.
                if (quote_ != 0) {
                    if (c == quote_) {
                        quote_ = 0;
                    }
                } else if (c == '"' || c == '\'') {
                    quote_ = c;
                } else if (c == '>') {
                    EndTag();
                    break;
                }
                // The last character before '>' is kept so that EndTag can recognise "/>" as
                // self-closing.
                previous_ = c;
                break;
            case State::skip:
                if (c == '>') {
                    state_ = State::text;
                }
                break;
        }
        // The depth is checked after every character, so a deep nesting fails within the same
        // piece it arrives in.
        if (depth_ > kMaxStanzaDepth) {
            return Fail("elements nested deeper than " + std::to_string(kMaxStanzaDepth) + " levels");
        }
    }
    return true;
}
