// The JSON protocol: golden request bodies (keys sorted, raw UTF-8) and every reply reader with
// its type checks.
#include <gtest/gtest.h>

#include "tests/support/HostileInput.h"
#include "web/ContactsJson.h"
#include "web/JsonRead.h"
#include "web/JsonRequests.h"
#include "web/JsonResponses.h"
#include "web/ReplyBounds.h"

namespace {

using namespace WEB_INTERFACE;

const std::string kSv = "721102000";
const std::string kAcc = "03103003003003003003003102c07107506906c06c06f031";

// Runs a request through the two steps a caller needs before sending, Build and then
// CopyBodyToPostData, and checks that postData ends up identical to body. It takes an rvalue so
// each case can pass a freshly built temporary.
std::string BodyOf(IJsonRequest&& request) {
    request.Build();
    request.CopyBodyToPostData();
    EXPECT_EQ(request.postData, request.body);
    return request.body;
}

TEST(JsonRequest, GoldenBodies) {
    ContactRecord c;
    c.name = "李四";
    c.phone = "139";
    c.qq = "10000002";
    ContactGroupRecord g;
    g.grpid = 2;
    g.cons = {c};
    AdSpaceRecord space;
    space.adspaceid = "1";

    // The second argument of IJsonLogin becomes "lw". Adding contacts writes only name, phone and
    // qq, while modifying also writes email and msn as empty strings. Deleting a default group
    // writes it as "{}".
    const struct {
        std::string body;
        const char* golden;
    } cases[] = {
        {BodyOf(IJsonLogin(kSv, 1, "10000001", "13800000001", "quillo1")),
         R"({"bt":1,"cmd":2,"cv":32,"par":{"acc":"03103003003003003003003102c07107506906c06c06f031","lw":1},"sv":"721102000"})"},
        {BodyOf(IJsonLogin(kSv, 2, "", "1", "a")),
         R"({"bt":1,"cmd":2,"cv":32,"par":{"acc":"03102c061","lw":2},"sv":"721102000"})"},
        {BodyOf(IJsonDownloadContactsRequest(kSv, kAcc)),
         R"({"bt":16,"cmd":2,"cv":32,"par":{"acc":"03103003003003003003003102c07107506906c06c06f031","cpag":1,"mode":1,"rnum":0},"sv":"721102000"})"},
        {BodyOf(IJsonAddContact(kSv, "a", {g})),
         R"({"bt":16,"cmd":3,"cv":32,"par":{"acc":"a","cpag":1,"grps":[{"cons":[{"name":"李四","phone":"139","qq":"10000002"}],"grpid":2}],"tpag":1},"sv":"721102000"})"},
        {BodyOf(IJsonModifyContact(kSv, "a", {g})),
         R"({"bt":16,"cmd":4,"cv":32,"par":{"acc":"a","cpag":1,"grps":[{"cons":[{"email":"","msn":"","name":"李四","phone":"139","qq":"10000002"}],"grpid":2}],"tpag":1},"sv":"721102000"})"},
        {BodyOf(IJsonDeleteContact(kSv, "a", {ContactGroupRecord{}})),
         R"({"bt":16,"cmd":5,"cv":32,"par":{"acc":"a","cpag":1,"grps":[{}],"tpag":1},"sv":"721102000"})"},
        {BodyOf(IJsonGetProvince(kSv, "a")),
         R"({"bt":17,"cmd":1,"cv":32,"par":{"acc":"a"},"sv":"721102000"})"},
        {BodyOf(IJsonGetCityViaProvince(kSv, "a", "广东")),
         R"({"bt":17,"cmd":2,"cv":32,"par":{"acc":"a","pr":"广东","typ":1},"sv":"721102000"})"},
        {BodyOf(IJsonGetWeatherBriefing(kSv, "a", "深圳")),
         R"({"bt":17,"cmd":3,"cv":32,"par":{"acc":"a","cs":["深圳"],"days":3,"typ":1},"sv":"721102000"})"},
        {BodyOf(IJsonGetChannelDetails(kSv)), R"({"bt":20,"cmd":1,"cv":32,"sv":"721102000"})"},
        {BodyOf(IJsonGetADPictures(kSv, {space})),
         R"({"bt":19,"cmd":1,"cv":32,"par":{"adspaces":["1"]},"sv":"721102000"})"},
        {BodyOf(IJsonGetADPictures(kSv, {})), R"({"bt":19,"cmd":1,"cv":32,"sv":"721102000"})"},
        {BodyOf(IJsonGetFriendList(kSv, "a", 3)),
         R"({"bt":21,"cmd":1,"cv":32,"par":{"acc":"a","cpag":3,"rnum":20},"sv":"721102000"})"},
    };
    // Each body is its golden plus exactly one trailing newline, so that newline from the writer
    // is part of what is compared.
    for (const auto& item : cases) {
        EXPECT_EQ(item.body, std::string(item.golden) + "\n");
    }
}

// fname is set but never appears in either output, so the writer does not emit it.
TEST(ContactsJson, WriterLeavesOutWhatIsNotMeaningful) {
    ContactRecord c;
    c.qq = "12345";
    c.fname = "never";
    ContactGroupRecord g;
    g.cons = {c};
    // With the flag false, name, phone and qq are written even when empty. grpid is absent because
    // the group leaves it unset.
    EXPECT_EQ(WriteJson(WriteContactGroups({g}, false)),
              "[{\"cons\":[{\"name\":\"\",\"phone\":\"\",\"qq\":\"12345\"}]}]\n");
    // With the flag true, email and msn are added as empty strings. This is the same shape the
    // modify golden shows.
    EXPECT_EQ(WriteJson(WriteContactGroups({g}, true)),
              "[{\"cons\":[{\"email\":\"\",\"msn\":\"\",\"name\":\"\",\"phone\":\"\",\"qq\":\"12345\"}]}]\n");
    // A default group with no grpid and no contacts writes neither key, leaving an empty object.
    EXPECT_EQ(WriteJson(WriteContactGroups({ContactGroupRecord{}}, false)), "[{}]\n");
}

// Only an integer ret of 0, or no ret at all, counts as success. A string "0", a boolean, any
// other number, text after the object, an empty body or non-JSON all fail.
TEST(JsonResponse, ReturnCodeRules) {
    const struct {
        const char* body;
        bool ok;
    } cases[] = {{R"({"ret":0})", true},    {R"({"ret":"0"})", false}, {R"({})", true},
                 {R"({"ret":1})", false},   {"not json", false},       {"", false},
                 {R"({"ret":0} x)", false}, {R"({"ret":true})", false}};
    for (const auto& c : cases) {
        // HTTP_REQ_JSON_CONTACTS names the reply kind for the generic reader, so the ret rule is
        // checked on its own, without any list reading.
        IJsonResponse rsp(c.body, HTTP_REQ_JSON_CONTACTS);
        rsp.Parse();
        EXPECT_EQ(rsp.ok, c.ok) << c.body;
    }
    // A successful reply with no province list is not an error; the list just stays empty.
    IJsonQueryProvinceResponse empty(R"({"ret":0})");
    empty.Parse();
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.provinces.empty());
}

// A hostile back end's JSON meets the reply bounds before (size) or at the first level past
// (nesting) what jsoncpp would otherwise read; every reader then fails the reply cleanly.
TEST(JsonResponse, HostileRepliesAreBounded) {
    // The parses column records what ParseJson alone decides. Six nested "grps" levels parse,
    // while kJsonStackLimit + 1 levels and 100000 nested arrays do not. A string of
    // kMaxJsonReplyBytes characters plus its wrapper exceeds the size bound.
    const struct {
        const char* label;
        std::string body;
        bool parses;
    } cases[] = {
        {"as deep as the contacts JSON", hostile::NestedJsonObject("grps", 6), true},
        {"deep arrays", R"({"ret":0,"channals":)" + hostile::NestedJsonArrays(100000) + "}", false},
        {"deep objects", hostile::NestedJsonObject("grps", kJsonStackLimit + 1), false},
        {"longer than the reply bound", R"({"ret":0,"x":")" + std::string(kMaxJsonReplyBytes, 'x') + "\"}",
         false},
        {"empty", "", false},
        {"binary", hostile::Binary(), false},
        {"truncated", R"({"ret":0,"grps":[{"grpid":1,)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Json::Value value;
        // ParseJson is checked directly so the bound is pinned at the parse step, apart from the
        // two readers below.
        EXPECT_EQ(ParseJson(c.body, value), c.parses);
        IJsonDownloadContactsResponse contacts(c.body);
        contacts.Parse();
        IJsonChannelInfoResponse channels(c.body);
        channels.Parse();
        // Where parsing succeeds, ok is left unchecked, because the nested "grps" object need not
        // match either reader's shape.
        if (!c.parses) {
            EXPECT_FALSE(contacts.ok);
            EXPECT_FALSE(channels.ok);
        }
    }
}

TEST(JsonResponse, ContactsReplies) {
    // The first group carries grpname "x" and ret is 1, yet the expectations below show grpname is
    // not taken and ok stays true.
    IJsonDownloadContactsResponse two(
        R"({"ret":1,"grps":[{"grpid":1,"grpname":"x","cons":[{"id":1,"name":"a"},{"id":2},{"id":3,"qq":"9"}]},)"
        R"({"grpid":5,"cons":[{"id":4},{"id":5},{"id":6,"fname":"f","lname":"l","msn":"m","email":"e"}]}]})");
    two.Parse();
    EXPECT_TRUE(two.ok);  // readable body: success whatever "ret" says
    ASSERT_EQ(two.groups.size(), 2u);
    EXPECT_EQ(two.groups[0].grpid, 1);
    EXPECT_EQ(two.groups[0].grpname, "");
    EXPECT_EQ(two.groups[1].cons.size(), 3u);
    EXPECT_EQ(two.groups[1].cons[2].lname, "l");
    // subType 2 here and 3 for the add reply below match the cmd values of the download and add
    // request goldens.
    EXPECT_EQ(two.subType, 2);

    // One contact id given as a string instead of a number fails the whole reply, with the
    // contacts readers' decode error text.
    IJsonAddContactResponse wrongType(R"({"ret":0,"grps":[{"grpid":2,"cons":[{"id":"5"}]}]})");
    wrongType.Parse();
    EXPECT_FALSE(wrongType.ok);
    EXPECT_EQ(wrongType.errorText, "解码出错");
    EXPECT_EQ(wrongType.subType, 3);

    // A non-JSON body fails and leaves groups empty rather than partly filled.
    IJsonDownloadContactsResponse notJson("<html>");
    notJson.Parse();
    EXPECT_FALSE(notJson.ok);
    EXPECT_TRUE(notJson.groups.empty());
}

TEST(JsonResponse, LoginReply) {
    // One addition entry with a master and two slaves yields three servers. The master comes first
    // with master 1, and each slave follows with master 0 and the entry's type 1, since slaves
    // carry no type of their own.
    IJsonLoginResponse rsp(
        R"({"ret":0,"accinfo":{"accid":"10000001","phone":"138","cname":"张三","level":2,"usetype":0},)"
        R"("addition":[{"servers":{"md":"127.0.0.1","mp":5060,"type":1,"slaves":[{"sd":"127.0.0.2","sp":5062},)"
        R"({"sd":"127.0.0.3","sp":5064}]}}],"useroffer":"充值送话费"})");
    rsp.Parse();
    ASSERT_TRUE(rsp.ok);
    EXPECT_EQ(rsp.accid, "10000001");
    EXPECT_EQ(rsp.level, 2);
    EXPECT_EQ(rsp.useroffer, "充值送话费");
    ASSERT_EQ(rsp.servers.size(), 3u);
    EXPECT_EQ(rsp.servers[0].master, 1);
    EXPECT_EQ(rsp.servers[2].host, "127.0.0.3");
    EXPECT_EQ(rsp.servers[2].type, 1);
    EXPECT_EQ(rsp.servers[2].master, 0);

    // A level given as a string fails the login reply with "parse error", a different text from
    // the contacts readers.
    IJsonLoginResponse wrong(R"({"ret":0,"accinfo":{"level":"2"}})");
    wrong.Parse();
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.errorText, "parse error");

    // A refusal is not a parse failure. ok is false, but the return code is recorded as present
    // along with its value, and msg is copied into message.
    IJsonLoginResponse refused(R"({"ret":2,"msg":"账号或密码错误"})");
    refused.Parse();
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.hasReturnCode);
    EXPECT_EQ(refused.returnCode, 2);
    EXPECT_EQ(refused.message, "账号或密码错误");
}

TEST(JsonResponse, WeatherChannelsAdvertsFriends) {
    // The second city has no def, date or succ, yet it reads fine. Absent members are optional,
    // while a present member must have the expected type.
    IJsonWeatherBriefingResponse weather(
        R"({"ret":0,"weas":[{"cn":"深圳","def":1,"wea":[{"date":"d1","succ":true,"wc":3,"lt":-3,"ht":5}]},)"
        R"({"cn":"广州","wea":[{"wc":1},{"wc":2}]}]})");
    weather.Parse();
    ASSERT_TRUE(weather.ok);
    ASSERT_EQ(weather.weather.size(), 2u);
    EXPECT_EQ(weather.weather[0].wea.size(), 1u);
    EXPECT_EQ(weather.weather[0].wea[0].lt, -3);
    EXPECT_TRUE(weather.weather[0].wea[0].succ);
    EXPECT_EQ(weather.weather[1].wea.size(), 2u);

    // succ given as the integer 1 rather than a boolean fails the reply.
    IJsonWeatherBriefingResponse badSucc(R"({"ret":0,"weas":[{"wea":[{"succ":1}]}]})");
    badSucc.Parse();
    EXPECT_FALSE(badSucc.ok);

    IJsonChannelInfoResponse channels(
        R"({"ret":0,"channals":[{"channalname":"a","seq":4,"type":0,"channalurl":"http://x/"},)"
        R"({"channalname":"b","seq":4,"type":1,"channalurl":5}]})");
    channels.Parse();
    ASSERT_TRUE(channels.ok);  // the url of a type-1 channel is not read, whatever its type
    EXPECT_EQ(channels.channels[0].channalurl, "http://x/");
    // The integer url of the type-1 channel is skipped, so channalurl stays empty instead of
    // failing the reply.
    EXPECT_EQ(channels.channels[1].channalurl, "");

    // The second ad space gives adspaceid as a number rather than a string. That fails the reply
    // after the first space has already been read.
    IJsonAdverDetailResponse adverts(
        R"({"ret":0,"adspaces":[{"adspaceid":"1","adresources":[{"resourceid":"1","resource":"http://h/a.gif",)"
        R"("statmode":2}],"playcontrol":{"mode":1}},{"adspaceid":2}]})");
    adverts.Parse();
    EXPECT_FALSE(adverts.ok);
    EXPECT_EQ(adverts.errorText, "解码错误");
    ASSERT_EQ(adverts.adspaces.size(), 1u);  // what was read before the bad member stays
    EXPECT_EQ(adverts.adspaces[0].resources[0].statmode, 2);
    EXPECT_EQ(adverts.adspaces[0].mode, 1);

    // An empty object is accepted as a friend with empty fields, but a bare number in the list is
    // rejected.
    IJsonGetFriendResponse friends(R"({"ret":0,"contacts":[{"nickname":"n","account":"a","phone":"p"},{}]})");
    friends.Parse();
    ASSERT_TRUE(friends.ok);
    ASSERT_EQ(friends.friends.size(), 2u);
    EXPECT_EQ(friends.friends[0].account, "a");
    IJsonGetFriendResponse badFriend(R"({"ret":0,"contacts":[5]})");
    badFriend.Parse();
    EXPECT_FALSE(badFriend.ok);
    EXPECT_EQ(badFriend.errorText, "解码错误");
}

// A nonzero ret makes this reader fail, unlike the contacts download, yet the city list is still
// filled from the body.
TEST(JsonResponse, RetNonZeroStillFillsLists) {
    IJsonQueryCitiesResponse cities(R"({"ret":3,"city":[{"name":"深圳"}]})");
    cities.Parse();
    EXPECT_FALSE(cities.ok);
    EXPECT_EQ(cities.cities, std::vector<std::string>{"深圳"});
}

}  // namespace
