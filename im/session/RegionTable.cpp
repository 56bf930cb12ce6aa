// The fixed table of provinces and cities that the profile and the user search choose from.
#include "im/session/RegionTable.h"

#include <algorithm>
#include <string_view>

namespace {

// One province and its cities in table order. "盘锦 " keeps its trailing blank: it is stored
// and sent that way.
struct ProvinceRow {
    const char* province;
    const char* cities;  // separated by "|"
};

// Row i becomes province index i: the constructor numbers provinces and tags cities by position in
// this array, so "北京" is 0 and "河北" is 4, and reordering rows renumbers every province.
const ProvinceRow kRows[] = {
    {"北京", "北京"},
    {"上海", "上海"},
    {"天津", "天津"},
    {"重庆", "重庆"},
    {"河北", "石家庄|唐山|秦皇岛|邯郸|邢台|保定|张家口|承德|沧州|廊坊|衡水"},
    {"山西", "太原|大同|阳泉|长治|晋城|朔州|晋中|运城|忻州|临汾|吕梁"},
    {"内蒙古", "呼和浩特|包头|乌海|赤峰|通辽|鄂尔多斯|呼伦贝尔|巴彦淖尔|乌兰察布|兴安|锡林郭勒|阿拉善"},
    {"辽宁", "沈阳|大连|鞍山|抚顺|本溪|丹东|锦州|营口|阜新|辽阳|盘锦 |铁岭|朝阳|葫芦岛"},
    {"吉林", "长春|吉林|四平|辽源|通化|白山|松原|白城|延边"},
    {"黑龙江", "哈尔滨|齐齐哈尔|鸡西|鹤岗|双鸭山|大庆|伊春|佳木斯|七台河|牡丹江|黑河|绥化|大兴安岭"},
    {"江苏", "南京|无锡|徐州|常州|苏州|南通|连云港|淮安|盐城|扬州|镇江|泰州|宿迁"},
    {"浙江", "杭州|宁波|温州|嘉兴|湖州|绍兴|金华|衢州|舟山|台州|丽水"},
    {"安徽", "合肥|芜湖|蚌埠|淮南|马鞍山|淮北|铜陵|安庆|黄山|滁州|阜阳|宿州|巢湖|六安|亳州|池州|宣城"},
    {"福建", "福州|厦门|莆田|三明|泉州|漳州|南平|龙岩|宁德"},
    {"江西", "南昌|景德镇|萍乡|九江|新余|鹰潭|赣州|吉安|宜春|抚州|上饶"},
    {"山东", "济南|青岛|淄博|枣庄|东营|烟台|潍坊|威海|济宁|泰安|日照|莱芜|临沂|德州|聊城|滨州|菏泽"},
    {"河南", "郑州|开封|洛阳|平顶山|焦作|鹤壁|新乡|安阳|南阳|商丘|漯河|三门峡|东营|信阳|周口|驻马店"},
    {"湖北", "武汉|黄石|襄樊|十堰|荆州|宜昌|荆门|鄂州|孝感|黄冈|咸宁|随州|恩施"},
    {"湖南", "长沙|株洲|湘潭|衡阳|邵阳|岳阳|常德|张家界|益阳|郴州|永州|怀化|娄底|湘西"},
    {"广东",
     "广州|深圳|珠海|汕头|韶关|佛山|江门|湛江|茂名|肇庆|惠州|梅州|汕尾|河源|阳江|清远|东莞|中山|潮州|揭阳|"
     "云浮"},
    {"广西", "南宁|柳州|桂林|梧州|北海|防城港|钦州|贵港|玉林|百色|贺州|河池|来宾|崇左"},
    {"海南", "海口|三亚"},
    {"四川",
     "成都|自贡|攀枝花|泸州|德阳|绵阳|广元|遂宁|内江|乐山|南充|宜宾|广安|达州|眉山|雅安|巴中|资阳|阿坝|甘孜|"
     "凉山"},
    {"贵州", "贵阳|六盘水|遵义|安顺|铜仁|毕节|黔西南|黔东南|黔南"},
    {"云南",
     "昆明|曲靖|玉溪|保山|昭通|丽江|普洱|临沧|文山|红河|西双版纳|楚雄|大理|德宏|怒江|迪庆|铜仁|毕节|黔西南|"
     "黔东南"},
    {"西藏", "拉萨|昌都|山南|日喀则|那曲|阿里|林芝"},
    {"陕西", "西安|铜川|宝鸡|咸阳|渭南|延安|汉中|榆林|安康|商洛"},
    {"甘肃", "兰州|嘉峪关|金昌|白银|天水|武威|张掖|平凉|酒泉|庆阳|定西|陇南|临夏|甘南"},
    {"青海", "西宁|海东|海北|黄南|海南|果洛|玉树|海西"},
    {"宁夏", "银川|石嘴山|吴忠|固原|中卫"},
    {"新疆",
     "乌鲁木齐|克拉玛依|吐鲁番|哈密|和田|阿克苏|喀什|克孜勒苏柯尔克孜|巴音郭楞蒙古|昌吉|博尔塔拉蒙古|"
     "伊犁哈萨克|塔城|阿勒泰"},
};

}  // namespace

// Two passes. The first adds every province, so provinces_ follows row order with indexes 0, 1, 2
// and so on. The second splits each row's city string and tags each city with that row's position.
RegionTable::RegionTable() {
    for (const ProvinceRow& row : kRows) {
        AddProvince(row.province);
    }
    int index = 0;
    for (const ProvinceRow& row : kRows) {
        const std::string_view all = row.cities;
        // The condition is "<=" so that the segment after the last bar is still added. A string
        // without a bar gives one city, and an empty string or a trailing bar would add an empty
        // name. For "海口|三亚" (13 bytes): the bar is at 6, so 海口 is added and start becomes 7. No
        // bar follows, so 三亚 is added and start becomes 14, which ends the loop.
        for (std::size_t start = 0; start <= all.size();) {
            // find returns npos when no bar follows. Clamping it to the size makes the last
            // segment run to the end of the string.
            const std::size_t bar = std::min(all.find('|', start), all.size());
            AddCity(index, std::string(all.substr(start, bar - start)));
            start = bar + 1;
        }
        // This counter advances once per row, in the same order as the first loop, so it equals
        // the index AddProvince gave that row.
        ++index;
    }
}

// Each province takes the current count as its index, so provinces added after the constructor
// continue the numbering.
void RegionTable::AddProvince(const std::string& name) {
    provinces_.push_back({provinceCount_, name});
    ++provinceCount_;
}

// The province index is stored as given and is not checked against the provinces.
void RegionTable::AddCity(int provinceIndex, const std::string& name) {
    cities_.push_back({provinceIndex, name});
}

// Scans every city in insertion order and keeps those whose province index matches. An unknown
// index gives an empty list.
std::vector<std::string> RegionTable::CitiesOf(int provinceIndex) const {
    std::vector<std::string> names;
    for (const RegionItem& city : cities_) {
        if (city.index == provinceIndex) {
            names.push_back(city.name);
        }
    }
    return names;
}

// "不限" takes position 0, so entry n of this list is province n - 1. SearchCityChoices undoes that
// shift.
std::vector<std::string> RegionTable::SearchProvinceChoices() const {
    std::vector<std::string> names{kRegionAnyText};
    for (const RegionItem& p : provinces_) {
        names.push_back(p.name);
    }
    return names;
}

// Zero or a negative selection means "不限" was chosen (or nothing), which offers only "不限" again.
// Otherwise the selection is shifted back by one. For example, selection 5 gives province 4, 河北,
// and its eleven cities. A selection past the last province yields an empty list through CitiesOf.
std::vector<std::string> RegionTable::SearchCityChoices(int selection) const {
    if (selection <= 0) {
        return {kRegionAnyText};
    }
    return CitiesOf(selection - 1);
}
