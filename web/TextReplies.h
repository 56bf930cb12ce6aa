// The replies of the text protocol that carry more than the success flag.
#pragma once

#include <string>
#include <vector>

#include "web/HttpRsp.h"
#include "web/WebRecords.h"

// Balance query (type 2): the balance sentence, field 1 of a successful reply.
class QueryBalanceRsp : public HttpRsp {
public:
    QueryBalanceRsp(std::string b, bool success) : HttpRsp(HTTP_REQ_QUERY_BALANCE, std::move(b), success) {}
    void Parse() override;

    std::string balance;  // empty unless the reply succeeded and had a field 1
};

// SMS (type 3): the error text of a failed send.
class SmsRsp : public HttpRsp {
public:
    SmsRsp(std::string b, bool success) : HttpRsp(HTTP_REQ_SMS, std::move(b), success) {}
    void Parse() override;
};

// Recharge card channels (type 5).
class QueryRechargeCardInfoRsp : public HttpRsp {
public:
    QueryRechargeCardInfoRsp(std::string b, bool success)
        : HttpRsp(HTTP_REQ_QUERY_RECHARGE_CARD_INFO, std::move(b), success) {}
    // Fills channels; a reply that cannot be read whole keeps the channels read so far and gets
    // "Parse cards failed!" (ok unchanged), or "解码出错" with ok false when its head is malformed.
    void Parse() override;
    // True when the whole reply was read.
    bool ParseChannels();

    std::vector<RechargeChannelRecord> channels;

private:
    bool malformedHead_ = false;
};
