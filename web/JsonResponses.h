// The replies of the JSON protocol. The constructor reads "ret" (ok: the body is JSON and "ret"
// is 0 or missing); Parse() fills the lists. Parse never throws: a member of the wrong type ends
// the parse with ok false and the class's error text, keeping what was read before it.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "web/HttpRsp.h"
#include "web/WebRecords.h"

namespace WEB_INTERFACE {

class IJsonResponse : public HttpRsp {
public:
    IJsonResponse(std::string text, HttpReqType replyType);
    void Parse() final;

    // ok from the body: valid JSON with an integer "ret" of 0, or no "ret" at all.
    bool CheckReturnCode();

    int subType = 0;
    // The reply's "ret" when it was an integer (0 when missing); hasReturnCode false when the
    // body was not JSON or "ret" had another type.
    int returnCode = 0;
    bool hasReturnCode = false;
    // The reply's "msg" text, when it had one.
    std::string message;

protected:
    virtual void ParseValue(const Json::Value&) {}
    virtual const char* FailureText() const { return "解码出错"; }
};

// Phone-book download (sub-type 2) and add (3): ok when the body is JSON, "ret" not looked at.
class IJsonDownloadContactsResponse : public IJsonResponse {
public:
    explicit IJsonDownloadContactsResponse(std::string text, int sub = 2);
    std::vector<ContactGroupRecord> groups;

protected:
    void ParseValue(const Json::Value& root) override;
};

class IJsonAddContactResponse : public IJsonDownloadContactsResponse {
public:
    explicit IJsonAddContactResponse(std::string text) : IJsonDownloadContactsResponse(std::move(text), 3) {}
};

class IJsonQueryProvinceResponse : public IJsonResponse {
public:
    explicit IJsonQueryProvinceResponse(std::string text);
    std::vector<std::string> provinces;

protected:
    void ParseValue(const Json::Value& root) override;
};

class IJsonQueryCitiesResponse : public IJsonResponse {
public:
    explicit IJsonQueryCitiesResponse(std::string text);
    std::vector<std::string> cities;

protected:
    void ParseValue(const Json::Value& root) override;
};

class IJsonWeatherBriefingResponse : public IJsonResponse {
public:
    explicit IJsonWeatherBriefingResponse(std::string text);
    std::vector<CityWeatherRecord> weather;

protected:
    void ParseValue(const Json::Value& root) override;
};

class IJsonLoginResponse : public IJsonResponse {
public:
    explicit IJsonLoginResponse(std::string text);
    std::string accid;
    std::string phone;
    std::string cname;
    int usetype = 0;
    int level = 0;
    std::vector<ServerRecord> servers;  // per "servers" object: the master, then its slaves
    std::string useroffer;

protected:
    void ParseValue(const Json::Value& root) override;
    const char* FailureText() const override { return "parse error"; }
};

class IJsonChannelInfoResponse : public IJsonResponse {
public:
    explicit IJsonChannelInfoResponse(std::string text);
    std::vector<ChannelRecord> channels;

protected:
    void ParseValue(const Json::Value& root) override;
};

class IJsonAdverDetailResponse : public IJsonResponse {
public:
    explicit IJsonAdverDetailResponse(std::string text);
    std::vector<AdSpaceRecord> adspaces;

protected:
    void ParseValue(const Json::Value& root) override;
    const char* FailureText() const override { return "解码错误"; }
};

class IJsonGetFriendResponse : public IJsonResponse {
public:
    explicit IJsonGetFriendResponse(std::string text);
    std::vector<FriendRecord> friends;

protected:
    void ParseValue(const Json::Value& root) override;
    const char* FailureText() const override { return "解码错误"; }
};

}  // namespace WEB_INTERFACE
