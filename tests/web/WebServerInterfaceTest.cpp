// The queued operations end to end against the simulator: the exact request each one sends,
// the reply each receiver gets, delivery order, failures and shutdown.
#include <thread>

#include "tests/web/WebFixture.h"
#include "web/TextProtocol.h"

namespace {

using webtest::Copied;
using webtest::WebFixture;

// Every text request starts with this path and fixed query. The tests append each operation's own
// keys and compare the whole target.
const std::string kPrefix = "/gprs/mc.asp?n=&f=00001002&v=721102000";
// This is the p value of every text request made with the fixture's credentials;
// GetEncodedCredentials is checked against it below.
const std::string kP = "03103003003003003003003102c07107506906c06c06f031";  // "10000001,quillo1"

// The four requests go out in call order, so log[i] matches golden[i]. body holds the listener
// address followed by the target, and target holds only the path and query.
TEST_F(WebFixture, TextRequestsSendTheirExactUrlAndAreRead) {
    web->QueryBalance();
    web->QueryRechargeCardInfo();
    web->SendSms("13900000001,02088886666", "你好 a-b");
    web->RequestCallback("13900000009");
    const auto replies = receiver->WaitFor(4);
    ASSERT_EQ(replies.size(), 4u);
    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 4u);
    // The callback encodes the credentials, then an empty field, then the number, so its p differs
    // from kP and is computed here.
    const std::string cbP = web->HexEncode("10000001,quillo1,,13900000009");
    // The SMS text is escaped with EscapeText rules (%u for the Chinese characters, %20 for the
    // space, %2d for the dash), while the recipient list keeps its comma.
    const std::string golden[] = {
        kPrefix + "&t=1&c=7&p=" + kP,
        kPrefix + "&c=3&i=&t=1&p=" + kP,
        kPrefix + "&t=15&i=&z=1&p=" + kP + "&c=2&c1=13900000001,02088886666&c2=%u4f60%u597d%20a%2db",
        kPrefix + "&t=0&c=0&p=" + cbP,
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log[i].body, Primary() + golden[i]);
        EXPECT_EQ(log[i].target, golden[i]);
    }
    EXPECT_EQ(replies[0].type, HTTP_REQ_QUERY_BALANCE);
    EXPECT_TRUE(replies[0].ok);
    EXPECT_EQ(replies[0].balance, "本金余额：12.50，赠送金额：3.00，总余额：15.50");
    EXPECT_EQ(replies[1].type, HTTP_REQ_QUERY_RECHARGE_CARD_INFO);
    ASSERT_EQ(replies[1].channels.size(), 5u);
    EXPECT_EQ(replies[1].channels[1].name, "QQ卡");
    EXPECT_EQ(replies[2].type, HTTP_REQ_SMS);
    EXPECT_TRUE(replies[2].ok);
    EXPECT_EQ(replies[2].errorText, "");
    EXPECT_EQ(replies[3].type, HTTP_REQ_CALLBACK);
    EXPECT_TRUE(replies[3].ok);
    // The simulator's account logs show that the operations were carried out, not only answered.
    const opsim::SimAccount account = Account("10000001");
    EXPECT_EQ(account.smsLog, std::vector<std::string>{"13900000001,02088886666|你好 a-b"});
    EXPECT_EQ(account.callbackLog, std::vector<std::string>{"|13900000009"});
}

// The number carries &t=1&c=7. Unescaped, it would give the simulator a second t key, so the test
// counts t keys among the parsed fields and checks that the operation is still sms.
TEST_F(WebFixture, UserValuesCannotAddQueryKeys) {
    web->SendSms("139&t=1&c=7", "x");
    ASSERT_EQ(receiver->WaitFor(1).size(), 1u);
    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 1u);
    int ts = 0;
    for (const auto& [k, v] : log[0].fields) {
        // The bool adds as 0 or 1, so ts counts the keys named t.
        ts += k == "t";
    }
    EXPECT_EQ(ts, 1);
    EXPECT_EQ(log[0].op, "sms");
}

// Each failed reply arrives once. The SMS failure carries the text from the reply, while the
// balance failure shows only in the worker's last error.
TEST_F(WebFixture, FailedTextRepliesAreDeliveredOnceWithTheirTexts) {
    Override("sms", "=-=-=-=-=-余额不足，发送失败^~~^");
    Override("balance", "=-=-=-=-=-1~^~^x");
    web->SendSms("13900000001", "hi");
    web->QueryBalance();
    const auto replies = receiver->WaitFor(2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_FALSE(replies[0].ok);
    EXPECT_EQ(replies[0].errorText, "余额不足，发送失败");
    EXPECT_FALSE(replies[1].ok);
    EXPECT_EQ(replies[1].balance, "");
    EXPECT_EQ(replies[1].lastErrorOnWorker, "操作失败，服务器返回错误！");

    // With the primary listener down, the request never reaches the simulator. The reply comes
    // with an empty body and the no-response message.
    sim.SetListenerUp(0, false);
    web->QueryBalance();
    const auto down = receiver->WaitFor(3);
    ASSERT_EQ(down.size(), 3u);
    EXPECT_FALSE(down[2].ok);
    EXPECT_EQ(down[2].body, "");
    EXPECT_EQ(down[2].lastErrorOnWorker, "服务器无响应。");
    EXPECT_EQ(sim.Log().size(), 2u);  // nothing retried
}

TEST_F(WebFixture, PhoneBookOperationsChangeTheServersBook) {
    web->DownloadContacts();
    auto replies = receiver->WaitFor(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type, HTTP_REQ_JSON_CONTACTS);
    EXPECT_EQ(replies[0].subType, 2);
    ASSERT_TRUE(replies[0].ok);
    ASSERT_EQ(replies[0].groups.size(), 3u);
    EXPECT_EQ(replies[0].groups[1].grpid, 2);
    EXPECT_EQ(replies[0].groups[1].cons[0].email, "lisi@example.com");
    // The id is read from the server's book rather than assumed, so the modify below targets the
    // second contact of group 2.
    const int wangwu = replies[0].groups[1].cons[1].id;

    ContactRecord added;
    added.name = "新朋友";
    added.phone = "13911112222";
    ContactGroupRecord toFriends;
    toFriends.grpid = 4;
    toFriends.cons = {added};
    // Adding to group 4 returns the stored contact with a server id above zero, and the delete
    // below uses that id.
    web->AddContacts({toFriends});
    replies = receiver->WaitFor(2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].subType, 3);
    ASSERT_EQ(replies[1].groups.size(), 1u);
    EXPECT_EQ(replies[1].groups[0].grpid, 4);
    ASSERT_EQ(replies[1].groups[0].cons.size(), 1u);
    EXPECT_GT(replies[1].groups[0].cons[0].id, 0);

    ContactRecord moved;
    moved.id = wangwu;
    moved.name = "王五";
    moved.phone = "02088887777";
    ContactGroupRecord toColleagues;
    toColleagues.grpid = 3;
    toColleagues.cons = {moved};
    // The modify moves the contact to group 3 with a new phone. The delete needs only the id, so
    // its group is left default.
    web->ModifyContacts({toColleagues});
    ContactRecord gone;
    gone.id = replies[1].groups[0].cons[0].id;
    ContactGroupRecord anyGroup;
    anyGroup.cons = {gone};
    web->DeleteContacts({anyGroup});
    replies = receiver->WaitFor(4);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_TRUE(replies[2].ok);
    EXPECT_EQ(replies[2].subType, 0);
    EXPECT_TRUE(replies[3].ok);

    // Group 2 lost the moved contact, and group 3 gained it as its second entry. The added contact
    // is gone from group 4, whether that group was erased or left empty.
    const opsim::SimAccount account = Account("10000001");
    EXPECT_EQ(account.groups.at(2).size(), 1u);
    ASSERT_EQ(account.groups.at(3).size(), 2u);
    EXPECT_EQ(account.groups.at(3)[1].phone, "02088887777");
    EXPECT_TRUE(account.groups.count(4) == 0 || account.groups.at(4).empty());
}

TEST_F(WebFixture, WeatherChannelsAdvertsFriendsAndAsyncLogin) {
    web->GetProvinces();
    web->GetCities("广东");
    web->GetWeatherBriefing("深圳");
    web->GetChannelDetails();
    AdSpaceRecord space;
    space.adspaceid = "1";
    web->GetAdPictures({space});
    web->GetFriendList(1);
    web->GetFriendList(2);
    web->JsonLoginAsync();
    // All eight requests are queued in order, so r[i] answers the i-th call, and every one must
    // succeed.
    const auto r = receiver->WaitFor(8);
    ASSERT_EQ(r.size(), 8u);
    for (const Copied& c : r) {
        EXPECT_TRUE(c.ok) << c.type << " " << c.body;
    }
    EXPECT_EQ(r[0].subType, 1);
    EXPECT_EQ(r[0].names.size(), 6u);
    EXPECT_EQ(r[1].subType, 2);
    EXPECT_EQ(r[1].names, (std::vector<std::string>{"深圳", "广州", "珠海"}));
    EXPECT_EQ(r[2].subType, 3);
    ASSERT_EQ(r[2].weather.size(), 1u);
    EXPECT_EQ(r[2].weather[0].cn, "深圳");
    ASSERT_EQ(r[2].weather[0].wea.size(), 3u);
    // Each day's weather code stays within 1..32, and the low is never above the high.
    for (const DayWeatherRecord& day : r[2].weather[0].wea) {
        EXPECT_GE(day.wc, 1);
        EXPECT_LE(day.wc, 32);
        EXPECT_LE(day.lt, day.ht);
    }
    EXPECT_EQ(r[3].type, HTTP_REQ_JSON_CHANNEL_INFO);
    ASSERT_EQ(r[3].tabs.size(), 2u);
    EXPECT_EQ(r[3].tabs[0].seq, 4);
    // Channel URLs come back absolute, pointing at the primary listener.
    EXPECT_EQ(r[3].tabs[0].channalurl, Primary() + "/community.html");
    ASSERT_EQ(r[4].adspaces.size(), 1u);
    EXPECT_EQ(r[4].adspaces[0].resources[0].resourceid, "1");
    EXPECT_EQ(r[5].friends.size(), 20u);
    EXPECT_EQ(r[6].friends.size(), 5u);
    EXPECT_EQ(r[7].type, HTTP_REQ_JSON_LOGIN);
    EXPECT_EQ(r[7].accid, "10000001");
    EXPECT_EQ(r[7].lastErrorOnWorker, "");  // a good JSON answer is no failure
    // Requests sent before login carry no "par".
    EXPECT_EQ(sim.Log()[3].body, "{\"bt\":20,\"cmd\":1,\"cv\":32,\"sv\":\"721102000\"}\n");
}

// Each override breaks a reply a different way: a group id given as a string, ret given as a
// string, and HTML in place of JSON. The cities request runs after the password changes and is
// refused with ret 2 in its body.
TEST_F(WebFixture, WrongTypesAndRefusalsAreFailedReplies) {
    Override("json:16:2", R"({"ret":0,"grps":[{"grpid":"2"}]})");
    Override("json:17:1", R"({"ret":"0","pro":[]})");
    Override("json:21:1", "<html>oops</html>");
    web->DownloadContacts();
    web->GetProvinces();
    web->GetFriendList(1);
    web->SetCredentials("", "", "wrong");
    web->GetCities("广东");
    const auto r = receiver->WaitFor(4);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_FALSE(r[0].ok);
    EXPECT_EQ(r[0].errorText, "解码出错");
    EXPECT_FALSE(r[1].ok);
    EXPECT_FALSE(r[2].ok);
    EXPECT_FALSE(r[3].ok);
    EXPECT_NE(r[3].body.find("\"ret\":2"), std::string::npos);
}

// The receiver attached twice still gets one call per reply. Its 100 ms sleep would let the second
// receiver run first if calls overlapped, yet the order stays 1 then 2 for each reply.
TEST_F(WebFixture, OneAtATimeInOrderToEveryReceiverInAttachOrder) {
    webtest::RecordingReceiver second(*web, &sim);
    web->Attach(&second);
    web->Attach(receiver.get());  // attached twice: still one entry
    std::vector<int> order;
    std::mutex orderLock;
    receiver->onReply = [&](const Copied&) {
        std::lock_guard<std::mutex> lock(orderLock);
        order.push_back(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    second.onReply = [&](const Copied&) {
        std::lock_guard<std::mutex> lock(orderLock);
        order.push_back(2);
    };
    web->QueryBalance();
    web->GetProvinces();
    web->QueryRechargeCardInfo();
    const auto r = second.WaitFor(3);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(receiver->Replies().size(), 3u);
    EXPECT_EQ(r[0].type, HTTP_REQ_QUERY_BALANCE);
    // The provinces request reports the weather request type.
    EXPECT_EQ(r[1].type, HTTP_REQ_JSON_WEATHER);
    EXPECT_EQ(r[2].type, HTTP_REQ_QUERY_RECHARGE_CARD_INFO);
    // The next request went out only after every receiver had the previous reply.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].requestsSeenByServer, i + 1);
    }
    std::lock_guard<std::mutex> lock(orderLock);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2, 1, 2}));
}

// onReply runs on the web worker. Queuing a follow-up from there must not block, and that
// follow-up arrives as the second reply.
TEST_F(WebFixture, ReceiversMayQueueFollowUpsFromTheWorker) {
    receiver->onReply = [&](const Copied& c) {
        if (c.type == HTTP_REQ_JSON_GET_FRIEND && c.friends.size() == 20) {
            web->GetFriendList(2);
        }
    };
    web->GetFriendList(1);
    const auto r = receiver->WaitFor(2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].friends.size(), 5u);
}

// e_hang keeps every exchange open, so the first request is in flight while two wait in the queue.
// Shutdown has to abort the exchange, drop both queued requests, deliver nothing, and queue
// nothing afterwards.
TEST_F(WebFixture, ShutdownAbortsAStalledExchangeAndDropsTheQueue) {
    Override("*", "", -1, opsim::Override::e_hang);
    web->QueryBalance();
    web->QueryBalance();
    web->QueryBalance();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The test polls until the first request is logged, so the queue count is read only after the
    // worker has taken that request.
    while (sim.Log().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(sim.Log().empty()) << "the first request never reached the server";
    EXPECT_EQ(web->QueuedCount(), 2u);
    web->Shutdown();
    EXPECT_EQ(web->QueuedCount(), 0u);
    EXPECT_TRUE(receiver->Replies().empty());
    web->QueryBalance();  // after shutdown nothing is queued any more
    EXPECT_EQ(web->QueuedCount(), 0u);
}

TEST_F(WebFixture, CredentialsOffersAndLevels) {
    // An empty account or password keeps the earlier value, since the account and the encoded
    // credentials are unchanged; only the number is replaced.
    web->SetCredentials("", "13800000001", "");
    EXPECT_EQ(web->GetAccount(), "10000001");
    EXPECT_EQ(web->GetNumber(), "13800000001");
    EXPECT_EQ(web->GetEncodedCredentials(), kP);
    web->SetCredentials("", "", "new");
    EXPECT_EQ(web->GetEncodedCredentials(), web->HexEncode("10000001,new"));

    std::string offer;
    // TakeNewOffer returns true once for the current offer, even an empty one, and false on the
    // next call.
    EXPECT_TRUE(web->TakeNewOffer(offer));  // the empty offer counts once
    EXPECT_EQ(offer, "");
    EXPECT_FALSE(web->TakeNewOffer(offer));

    const struct {
        int level;
        const char* name;
    } levels[] = {{0, "普通用户"},     {1, "普通用户"},  {2, "黄金贵宾用户"}, {3, "白金贵宾用户"},
                  {4, "钻石贵宾用户"}, {-1, "体验用户"}, {9, "体验用户"}};
    // Levels 0 and 1 share a name, and 2 to 4 each have their own. A value outside 0..4, such as
    // -1 or 9, gets the fallback name.
    for (const auto& l : levels) {
        web->SetUserLevel(l.level);
        EXPECT_EQ(web->GetUserLevelName(), l.name);
    }
}

// Four threads queue five requests each, twenty in all. The odd threads also change the number and
// level between requests. The synchronous logins on another thread add no reply for the fixture's
// receiver, which must see exactly twenty.
TEST_F(WebFixture, ManyThreadsQueueWhileReceiversComeAndGo) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                if (t % 2 == 0) {
                    web->QueryBalance();
                } else {
                    web->GetProvinces();
                    web->SetCredentials("", "1380000000" + std::to_string(t), "");
                    web->SetUserLevel(i);
                    (void)web->GetUserLevelName();
                }
                // This receiver keeps no simulator pointer. Its destructor detaches it at the end
                // of each iteration, so receivers join and leave while replies are being
                // delivered.
                webtest::RecordingReceiver passing(*web, nullptr);
                web->Attach(&passing);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    std::thread syncCaller([&] {
        std::string body;
        for (int i = 0; i < 3; ++i) {
            web->JsonLogin(1, body);
        }
    });
    for (auto& t : threads) {
        t.join();
    }
    syncCaller.join();
    EXPECT_EQ(receiver->WaitFor(20).size(), 20u);
}

}  // namespace
