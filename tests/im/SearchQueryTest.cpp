// The extended search on the wire: the request built from the form, and results read back.
#include <gtest/gtest.h>

#include <gloox/parser.h>
#include <gloox/taghandler.h>

#include <memory>

#include "im/session/IMSearchCriteria.h"
#include "im/session/Search.h"

namespace {

// Parses one XML element into a Tag the test owns.
class TagReader : public gloox::TagHandler {
public:
    // Parses one complete XML element and hands the parsed Tag to the caller; returns null if the
    // text held no complete element. Moving tag_ out leaves it empty, so the same reader can be
    // used again for the next Read.
    std::unique_ptr<gloox::Tag> Read(std::string xml) {
        // The false keeps the parser from deleting each Tag after handleTag, so ownership passes
        // to tag_.
        gloox::Parser parser(this, false);
        parser.feed(xml);
        return std::move(tag_);
    }
    // If the input held more than one top-level element, reset keeps only the last one and frees
    // the ones before it.
    void handleTag(gloox::Tag* tag) override { tag_.reset(tag); }

private:
    std::unique_ptr<gloox::Tag> tag_;
};

// tag() builds a new Tag that the caller owns; the unique_ptr frees it once it has been
// serialized.
std::string Xml(const gloox::StanzaExtension& ext) {
    std::unique_ptr<gloox::Tag> tag(ext.tag());
    return tag->xml();
}

// Each case builds the request from a form and checks the serialized query. All eleven children
// always appear, in the fixed order first, last, nick, email, name, region, localcity, sex, ageid,
// page, capacity.
TEST(SearchQueryTest, RequestCarriesAllElevenElements) {
    struct Case {
        const char* what;
        IMSearchCriteria criteria;
        std::string xml;
    };
    // The "any" choices, 不限 for places and -1 for sex and age, come out as empty elements, while
    // page and capacity still carry 0 and 10.
    IMSearchCriteria any;
    any.region = "不限";
    any.localcity = "不限";
    any.sex = "-1";
    any.ageid = "-1";
    IMSearchCriteria some;
    some.nick = "小明";
    some.name = "Ming";
    some.region = "辽宁";
    // The trailing space is kept on purpose: the expected XML shows texts are not trimmed.
    some.localcity = "盘锦 ";
    some.email = "m@x.org";
    some.page = "2";
    some.capacity = "5";
    const Case cases[] = {
        {"every criterion at any", any,
         "<query "
         "xmlns='jabber:iq:search'><first/><last/><nick/><email/><name/><region/><localcity/><sex/><ageid/>"
         "<page>0</page><capacity>10</capacity></query>"},
        {"defaults of a new form", IMSearchCriteria{},
         "<query "
         "xmlns='jabber:iq:search'><first/><last/><nick/><email/><name/><region/><localcity/><sex>0</sex>"
         "<ageid>0</ageid><page>0</page><capacity>10</capacity></query>"},
        {"texts pass as they are", some,
         "<query "
         "xmlns='jabber:iq:search'><first/><last/><nick>小明</nick><email>m@x.org</email><name>Ming</name>"
         "<region>辽宁</region><localcity>盘锦 </localcity><sex>0</sex><ageid>0</ageid><page>2</page>"
         "<capacity>5</capacity></query>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Xml(quillo::Search::Query(BuildSearchValues(c.criteria))), c.xml);
    }
    // A query built without values serializes as a bare, empty query element.
    EXPECT_EQ(Xml(quillo::Search::Query()), "<query xmlns='jabber:iq:search'/>");
}

// The top-level empty nick and sex elements set the field mask. Each item element becomes one
// record, including one without a jid and one with no children, and unknown children such as photo
// are skipped.
TEST(SearchQueryTest, ReadsResultItems) {
    TagReader reader;
    auto tag = reader.Read(
        "<query xmlns='jabber:iq:search'>"
        "<instructions>fill in</instructions><nick/><sex/>"
        "<item jid='1001@127.0.0.1'><nick>小明</nick><name>Ming</name><sex>1</sex><ageid>2</ageid>"
        "<region>辽宁</region><localcity>盘锦 "
        "</localcity><email>m@x.org</email><first>M</first><last>L</last>"
        "<page>0</page><capacity>3</capacity><photo>ignored</photo></item>"
        "<item><nick>no jid</nick></item>"
        "<item jid='1002@127.0.0.1'/>"
        "</query>");
    ASSERT_TRUE(tag);
    const quillo::Search::Query query(tag.get());
    EXPECT_EQ(query.instructions(), "fill in");
    EXPECT_EQ(query.fields(), quillo::SearchFieldNick | quillo::SearchFieldSex);
    ASSERT_EQ(query.result().size(), 3u);

    // front() is the first item in document order, the one with a jid and every child filled in.
    const quillo::SearchFieldStruct& first = *query.result().front();
    EXPECT_EQ(first.jid().bare(), "1001@127.0.0.1");
    EXPECT_EQ(first.nick(), "小明");
    EXPECT_EQ(first.name(), "Ming");
    EXPECT_EQ(first.sex(), "1");
    EXPECT_EQ(first.ageid(), "2");
    EXPECT_EQ(first.region(), "辽宁");
    EXPECT_EQ(first.localcity(), "盘锦 ");
    EXPECT_EQ(first.email(), "m@x.org");
    EXPECT_EQ(first.first(), "M");
    EXPECT_EQ(first.last(), "L");
    EXPECT_EQ(first.page(), "0");
    EXPECT_EQ(first.capacity(), "3");

    // Even though this item has a nick child, a record without a jid keeps none of it.
    const quillo::SearchFieldStruct& noJid = **std::next(query.result().begin());
    EXPECT_FALSE(noJid.jid());
    EXPECT_EQ(noJid.nick(), "");  // an item without jid is an empty record

    // Written back: jid and always all eleven children, in the item order.
    std::unique_ptr<gloox::Tag> item(first.tag());
    // The item is written back in its own fixed order, which differs from the request order: page
    // and capacity come before region and localcity.
    EXPECT_EQ(
        item->xml(),
        "<item jid='1001@127.0.0.1'><first>M</first><last>L</last><nick>小明</nick><email>m@x.org</email>"
        "<name>Ming</name><sex>1</sex><ageid>2</ageid><page>0</page><capacity>3</capacity>"
        "<region>辽宁</region><localcity>盘锦 </localcity></item>");

    // A clone owns its own copies.
    std::unique_ptr<gloox::StanzaExtension> copy(query.clone());
    EXPECT_EQ(Xml(*copy), Xml(query));
}

// An empty search query gives no items and a zero field mask. A query in another namespace gives
// no items even though it has item children.
TEST(SearchQueryTest, ZeroItemsAndForeignElements) {
    TagReader reader;
    auto empty = reader.Read("<query xmlns='jabber:iq:search'/>");
    const quillo::Search::Query none(empty.get());
    EXPECT_TRUE(none.result().empty());
    EXPECT_EQ(none.fields(), 0);

    auto other = reader.Read("<query xmlns='jabber:iq:roster'><item jid='a@b'/></query>");
    EXPECT_TRUE(quillo::Search::Query(other.get()).result().empty());

    // A data form inside the query is kept as form(), and a clone keeps its own copy of it.
    auto form = reader.Read(
        "<query xmlns='jabber:iq:search'><x xmlns='jabber:x:data' type='form'><field "
        "var='nick'/></x></query>");
    const quillo::Search::Query withForm(form.get());
    ASSERT_NE(withForm.form(), nullptr);
    std::unique_ptr<gloox::StanzaExtension> copy(withForm.clone());
    EXPECT_NE(static_cast<quillo::Search::Query*>(copy.get())->form(), nullptr);
    EXPECT_EQ(Xml(*copy), Xml(withForm));
}

}  // namespace
