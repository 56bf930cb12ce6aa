// The operation a queued web request performs; copied into its reply, receivers filter on it.
#pragma once

enum HttpReqType : int {
    HTTP_REQ_NONE = 0,
    HTTP_REQ_QUERY_BALANCE = 2,
    HTTP_REQ_SMS = 3,
    HTTP_REQ_QUERY_RECHARGE_CARD_INFO = 5,
    HTTP_REQ_CALLBACK = 9,
    HTTP_REQ_JSON_CONTACTS = 10,
    HTTP_REQ_JSON_WEATHER = 11,
    HTTP_REQ_JSON_LOGIN = 12,
    HTTP_REQ_JSON_CHANNEL_INFO = 14,
    HTTP_REQ_JSON_ADVER_DETAIL = 15,
    HTTP_REQ_JSON_GET_FRIEND = 16,
};
