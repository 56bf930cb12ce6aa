// The requests of the JSON protocol: one object {"bt","cmd","cv":32,"par","sv"} posted to the
// JSON URL. "acc" is the hex form of "account,password" (see textproto::HexEncode).
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "web/HttpReq.h"
#include "web/WebRecords.h"

namespace WEB_INTERFACE {

// Base of every JSON request. The constructor fixes the group (bt), command (cmd), version (sv)
// and acc text, and Build asks the subclass for par. Call Build and then CopyBodyToPostData before
// queuing; Build must run on a fully constructed object, since it calls the virtual BuildPar.
class IJsonRequest : public HttpReq {
public:
    IJsonRequest(HttpReqType requestType, int group, int command, std::string version, std::string acc);
    ~IJsonRequest() override = default;

    // Writes body: compact UTF-8 JSON, keys sorted, a line feed at the end.
    void Build();
    // postData = body.
    void CopyBodyToPostData() { postData = body; }

    // Empty until Build runs, and written again on each call.
    std::string body;
    int bt;
    int cmd;
    // Written as "cv" by every Build; it is 32 unless changed before that call.
    int cv = 32;
    std::string sv;

protected:
    // Fills "par"; false when the request has no "par" key.
    virtual bool BuildPar(Json::Value& par) const = 0;
    // Hex text given by the constructor; it is empty for the channel-details and ad-pictures
    // requests, which do not send it.
    std::string acc_;
};

class IJsonLogin : public IJsonRequest {
public:
    // lw 1: by account, any other: by phone number.
    IJsonLogin(std::string version, int lw, const std::string& account, const std::string& phone,
               const std::string& password);
    // Sent as "lw"; the constructor has already used it to choose the account or the phone for
    // acc_.
    int lw;

protected:
    bool BuildPar(Json::Value& par) const override;
};

class IJsonDownloadContactsRequest : public IJsonRequest {
public:
    // Group 16, command 2: the same group as the add, modify and delete requests.
    IJsonDownloadContactsRequest(std::string version, std::string acc)
        : IJsonRequest(HTTP_REQ_JSON_CONTACTS, 16, 2, std::move(version), std::move(acc)) {}

protected:
    bool BuildPar(Json::Value& par) const override;
};

// Add (cmd 3), modify (cmd 4, every contact field written) and delete (cmd 5).
class IJsonContactsChange : public IJsonRequest {
public:
    IJsonContactsChange(int cmd, std::string version, std::string acc,
                        std::vector<ContactGroupRecord> groups);
    // Written as "grps" by BuildPar.
    std::vector<ContactGroupRecord> groups;

protected:
    bool BuildPar(Json::Value& par) const override;
};

class IJsonAddContact : public IJsonContactsChange {
public:
    IJsonAddContact(std::string version, std::string acc, std::vector<ContactGroupRecord> g)
        : IJsonContactsChange(3, std::move(version), std::move(acc), std::move(g)) {}
};

class IJsonModifyContact : public IJsonContactsChange {
public:
    IJsonModifyContact(std::string version, std::string acc, std::vector<ContactGroupRecord> g)
        : IJsonContactsChange(4, std::move(version), std::move(acc), std::move(g)) {}
};

class IJsonDeleteContact : public IJsonContactsChange {
public:
    IJsonDeleteContact(std::string version, std::string acc, std::vector<ContactGroupRecord> g)
        : IJsonContactsChange(5, std::move(version), std::move(acc), std::move(g)) {}
};

class IJsonGetProvince : public IJsonRequest {
public:
    // Group 17 carries the weather requests: command 1 asks for provinces, 2 for the cities of a
    // province and 3 for a briefing, and each reply's subType repeats its command.
    IJsonGetProvince(std::string version, std::string acc)
        : IJsonRequest(HTTP_REQ_JSON_WEATHER, 17, 1, std::move(version), std::move(acc)) {}

protected:
    bool BuildPar(Json::Value& par) const override;
};

class IJsonGetCityViaProvince : public IJsonRequest {
public:
    IJsonGetCityViaProvince(std::string version, std::string acc, std::string province)
        : IJsonRequest(HTTP_REQ_JSON_WEATHER, 17, 2, std::move(version), std::move(acc)),
          name(std::move(province)) {}
    std::string name;

protected:
    bool BuildPar(Json::Value& par) const override;
};

class IJsonGetWeatherBriefing : public IJsonRequest {
public:
    IJsonGetWeatherBriefing(std::string version, std::string acc, std::string city)
        : IJsonRequest(HTTP_REQ_JSON_WEATHER, 17, 3, std::move(version), std::move(acc)),
          name(std::move(city)) {}
    // Sent as the only element of the "cs" array, with "days" fixed at 3.
    std::string name;

protected:
    bool BuildPar(Json::Value& par) const override;
};

class IJsonGetChannelDetails : public IJsonRequest {
public:
    explicit IJsonGetChannelDetails(std::string version)
        : IJsonRequest(HTTP_REQ_JSON_CHANNEL_INFO, 20, 1, std::move(version), std::string()) {}

protected:
    // Returns false because this request has no par and no acc; it sends only bt, cmd, cv and sv.
    bool BuildPar(Json::Value&) const override { return false; }
};

class IJsonGetADPictures : public IJsonRequest {
public:
    IJsonGetADPictures(std::string version, const std::vector<AdSpaceRecord>& spaces);
    // Copied in order from each space's adspaceid; an empty list sends no par.
    std::vector<std::string> adspaceIds;

protected:
    bool BuildPar(Json::Value& par) const override;
};

class IJsonGetFriendList : public IJsonRequest {
public:
    IJsonGetFriendList(std::string version, std::string acc, int page)
        : IJsonRequest(HTTP_REQ_JSON_GET_FRIEND, 21, 1, std::move(version), std::move(acc)), cpag(page) {}
    // Sent as "rnum"; it is 20 unless changed before Build.
    int rnum = 20;
    // The page asked for, sent as "cpag".
    int cpag;

protected:
    bool BuildPar(Json::Value& par) const override;
};

}  // namespace WEB_INTERFACE
