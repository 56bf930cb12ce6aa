// The replies of the text protocol that carry more than the success flag.
#include "web/TextReplies.h"

#include <cctype>
#include <optional>

#include "web/TextProtocol.h"

void QueryBalanceRsp::Parse() {
    if (!ok) {
        return;
    }
    const std::vector<std::string> fields = textproto::SplitReply(body);
    // Field 1 is the first field after the status marker; a reply holding only the marker leaves
    // balance empty.
    if (fields.size() > 1) {
        balance = fields[1];
    }
}

void SmsRsp::Parse() {
    if (!ok) {
        errorText = textproto::SmsErrorText(body);
    }
}

void QueryRechargeCardInfoRsp::Parse() {
    // A reply read whole leaves errorText and ok as they were.
    if (ParseChannels()) {
        return;
    }
    if (malformedHead_) {
        ok = false;
        errorText = "解码出错";
    } else {
        errorText = "Parse cards failed!";
    }
}

bool QueryRechargeCardInfoRsp::ParseChannels() {
    static const std::string kHead = "=-=-=-=-=-0~^~^获取成功~^~^0";
    malformedHead_ = false;
    if (body.size() < kHead.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kHead.size(); ++i) {
        // Only the body is lowered; the head holds no upper-case ASCII, so its ASCII part matches
        // in any case.
        if (std::tolower(static_cast<unsigned char>(body[i])) != static_cast<unsigned char>(kHead[i])) {
            return false;
        }
    }
    const std::string rest = body.substr(kHead.size());
    // A reply with nothing, or something else, after the head is not malformed: it gets "Parse
    // cards failed!" with ok unchanged. Only "~^~^" not followed by a digit sets malformedHead_.
    if (rest.compare(0, 4, "~^~^") != 0) {
        return false;
    }
    if (rest.size() < 5 || !std::isdigit(static_cast<unsigned char>(rest[4]))) {
        malformedHead_ = true;
        return false;
    }
    const std::vector<std::string> fields = textproto::SplitReply(rest);
    std::size_t at = 0;
    // There are three outcomes. nullopt means the fields ran out, which callers count as a whole
    // reply and return true; false means a field that is not an integer, and callers return false;
    // true comes after the value is stored.
    auto nextInt = [&](int& value) -> std::optional<bool> {
        if (at >= fields.size()) {
            return std::nullopt;  // the reply ended early: keep what was read
        }
        const std::optional<int> v = textproto::ParseInt(fields[at++]);
        if (!v) {
            return false;
        }
        value = *v;
        return true;
    };
    int count = 0;
    if (auto r = nextInt(count); !r || !*r) {
        return r.has_value() ? false : true;
    }
    // Each channel is its id, name and item count, then for each item its id, aux1, text, aux2,
    // minLength and maxLength; a count of zero or less reads nothing more.
    for (int c = 0; c < count; ++c) {
        RechargeChannelRecord channel;
        if (auto r = nextInt(channel.id); !r || !*r) {
            return !r.has_value();
        }
        if (at >= fields.size()) {
            return true;
        }
        channel.name = fields[at++];
        int items = 0;
        if (auto r = nextInt(items); !r || !*r) {
            return !r.has_value();
        }
        for (int i = 0; i < items; ++i) {
            RechargeChannelItem item;
            std::optional<bool> r = nextInt(item.id);
            if (r && *r) {
                r = nextInt(item.aux1);
            }
            if (r && *r) {
                if (at >= fields.size()) {
                    // A reply ending inside a channel drops that channel and its items; only
                    // channels completed earlier stay in channels.
                    return true;
                }
                item.text = fields[at++];
                r = nextInt(item.aux2);
            }
            if (r && *r) {
                r = nextInt(item.minLength);
            }
            if (r && *r) {
                r = nextInt(item.maxLength);
            }
            if (!r || !*r) {
                return !r.has_value();
            }
            channel.items.push_back(std::move(item));
        }
        channels.push_back(std::move(channel));
    }
    return true;
}
