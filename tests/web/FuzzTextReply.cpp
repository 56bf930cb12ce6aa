// Fuzz target: every reader of text-protocol replies on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "web/TextProtocol.h"
#include "web/TextReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Each text reply class is built with both values of its second argument, so every input is
    // parsed under both settings.
    for (bool ok : {true, false}) {
        QueryBalanceRsp balance(text, ok);
        balance.Parse();
        SmsRsp sms(text, ok);
        sms.Parse();
        QueryRechargeCardInfoRsp cards(text, ok);
        cards.Parse();
    }
    (void)textproto::ParseLoginReply(text, true);
    (void)textproto::ParseVersionReply(text);
    (void)textproto::SplitReply(text);
    // The results of the free parsing functions above are discarded; only a crash or a sanitizer
    // report counts as a failure.
    return 0;
}
