// The non-protocol resources of the simulated back end: the release catalog and files, the
// advert pictures and the pages of the service's web site.
#include "tools/opsim/AdvertPictures.h"
#include "tools/opsim/Backends.h"
#include "tools/opsim/SimCodec.h"

namespace opsim {

namespace {

// The title is used both as the page title and as its heading. The title and `extra` are inserted
// without escaping.
BackendReply Page(const std::string& op, const std::string& title, const std::string& extra = {}) {
    BackendReply r;
    r.op = op;
    r.contentType = "text/html; charset=utf-8";
    r.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
             "</title></head><body><h1>" + title + "</h1><p>Quillo 模拟运营商页面</p>" + extra +
             "</body></html>\n";
    return r;
}

}  // namespace

BackendReply HandleGet(SimState& state, const std::string& path, const std::string& self) {
    // All matching is done on a lowercased copy, so "/REL/ReleaseCatalog.xml" and
    // "/rel/releasecatalog.xml" give the same reply.
    const std::string lower = LowerAscii(path);
    if (lower == "/rel/releasecatalog.xml") {
        BackendReply r;
        r.op = "get:catalog";
        r.contentType = "application/xml; charset=utf-8";
        r.body = state.Catalog();
        return r;
    }
    if (lower.rfind("/rel/", 0) == 0) {
        // Dropping "/rel/" leaves "<packagelink>/<name>" in lower case, the key form
        // LoadReleaseFolder stores. A name not in the map falls through to the later checks and
        // ends as a 404.
        const auto it = state.release.fileBodies.find(lower.substr(5));
        if (it != state.release.fileBodies.end()) {
            BackendReply r;
            r.op = "get:release";
            r.contentType = "application/octet-stream";
            r.body = it->second;
            return r;
        }
    }
    // Requiring a size above 8 leaves at least one character between "/ad/" and ".gif".
    if (lower.rfind("/ad/", 0) == 0 && lower.size() > 8 && lower.substr(lower.size() - 4) == ".gif") {
        BackendReply r;
        r.op = "get:ad";
        r.contentType = "image/gif";
        // "/ad/ad<n>.gif" is banner n (0 the still one); any other name the first.
        const std::string name = lower.substr(4, lower.size() - 8);
        // "/ad/ad2.gif" gives the name "ad2" and banner 2, and "/ad/ad0.gif" gives the still
        // banner. In "/ad/adx.gif", 'x' - '0' is a number that AdvertBanner maps to banner 1, as
        // it does any name that is not three characters long.
        r.body = AdvertBanner(name.size() == 3 && name.rfind("ad", 0) == 0 ? name[2] - '0' : 1);
        return r;
    }
    if (lower == "/interface.do") {
        return Page("page:interface", "账户服务");
    }
    if (lower == "/login.do") {
        return Page("page:login", "找回密码");
    }
    if (lower == "/dftrate.do") {
        return Page("page:rates", "资费标准");
    }
    if (lower == "/gg218a/" || lower == "/plm.jar") {
        return Page("page:link", "Quillo");
    }
    (void)self;
    // Every other path gets a plain-text 404 whose op is "get:missing".
    BackendReply r;
    r.op = "get:missing";
    r.status = 404;
    r.body = "not found\n";
    return r;
}

}  // namespace opsim
