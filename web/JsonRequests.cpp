// The requests of the JSON protocol.
#include "web/JsonRequests.h"

#include "web/ContactsJson.h"
#include "web/JsonRead.h"
#include "web/TextProtocol.h"

namespace WEB_INTERFACE {

IJsonRequest::IJsonRequest(HttpReqType t, int b, int c, std::string s, std::string acc)
    : bt(b), cmd(c), sv(std::move(s)), acc_(std::move(acc)) {
    // type belongs to the base HttpReq, so it is assigned here rather than in the initializer
    // list.
    type = t;
}

void IJsonRequest::Build() {
    Json::Value root(Json::objectValue);
    root["bt"] = bt;
    root["cmd"] = cmd;
    root["cv"] = cv;
    root["sv"] = sv;
    Json::Value par(Json::objectValue);
    // The par object is built first and kept only when BuildPar returns true, so the
    // channel-details request and an ad-pictures request without spaces send no "par" key at all.
    if (BuildPar(par)) {
        root["par"] = par;
    }
    // Build writes body only; postData stays as it was until CopyBodyToPostData is called.
    body = WriteJson(root);
}

// An lw of 1 hex-encodes the account with the password, and any other value the phone; for
// example, account "a" and password "p" give the hex form of "a,p".
IJsonLogin::IJsonLogin(std::string s, int way, const std::string& account, const std::string& phone,
                       const std::string& password)
    : IJsonRequest(HTTP_REQ_JSON_LOGIN, 1, 2, std::move(s),
                   textproto::HexEncode((way == 1 ? account : phone) + "," + password)),
      lw(way) {}

bool IJsonLogin::BuildPar(Json::Value& par) const {
    par["acc"] = acc_;
    par["lw"] = lw;
    return true;
}

bool IJsonDownloadContactsRequest::BuildPar(Json::Value& par) const {
    par["acc"] = acc_;
    par["mode"] = 1;
    par["rnum"] = 0;
    par["cpag"] = 1;
    return true;
}

IJsonContactsChange::IJsonContactsChange(int c, std::string s, std::string acc,
                                         std::vector<ContactGroupRecord> g)
    : IJsonRequest(HTTP_REQ_JSON_CONTACTS, 16, c, std::move(s), std::move(acc)), groups(std::move(g)) {}

bool IJsonContactsChange::BuildPar(Json::Value& par) const {
    par["acc"] = acc_;
    par["cpag"] = 1;
    par["tpag"] = 1;
    // WriteContactGroups gets true only when cmd is 4, which is the IJsonModifyContact case.
    par["grps"] = WriteContactGroups(groups, cmd == 4);
    return true;
}

bool IJsonGetProvince::BuildPar(Json::Value& par) const {
    par["acc"] = acc_;
    return true;
}

bool IJsonGetCityViaProvince::BuildPar(Json::Value& par) const {
    par["acc"] = acc_;
    par["pr"] = name;
    par["typ"] = 1;
    return true;
}

bool IJsonGetWeatherBriefing::BuildPar(Json::Value& par) const {
    par["acc"] = acc_;
    par["typ"] = 1;
    Json::Value cities(Json::arrayValue);
    cities.append(name);
    par["cs"] = cities;
    par["days"] = 3;
    return true;
}

IJsonGetADPictures::IJsonGetADPictures(std::string s, const std::vector<AdSpaceRecord>& spaces)
    : IJsonRequest(HTTP_REQ_JSON_ADVER_DETAIL, 19, 1, std::move(s), std::string()) {
    for (const AdSpaceRecord& space : spaces) {
        adspaceIds.push_back(space.adspaceid);
    }
}

bool IJsonGetADPictures::BuildPar(Json::Value& par) const {
    // With no ad spaces there is nothing to ask for, so the body carries no "par".
    if (adspaceIds.empty()) {
        return false;
    }
    Json::Value ids(Json::arrayValue);
    for (const std::string& id : adspaceIds) {
        ids.append(id);
    }
    par["adspaces"] = ids;
    return true;
}

bool IJsonGetFriendList::BuildPar(Json::Value& par) const {
    par["acc"] = acc_;
    par["rnum"] = rnum;
    par["cpag"] = cpag;
    return true;
}

}  // namespace WEB_INTERFACE
