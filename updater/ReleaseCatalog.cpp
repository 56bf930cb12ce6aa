// Parsing and checking the release catalog.
#include "updater/ReleaseCatalog.h"

#include "Common/TextConversion.h"
#include "Common/WebUpdate.h"
#include "Common/XmlBounds.h"

#include <tinyxml.h>

#include <charconv>
#include <set>

namespace updater {
namespace {

// Only the document's top-level nodes are scanned, skipping the declaration and comments. The
// first element named "releases" is the root, and any other top-level element is ignored.
const TiXmlElement* FindRoot(const TiXmlDocument& doc) {
    for (const TiXmlNode* node = doc.FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (node->Type() == TiXmlNode::TINYXML_ELEMENT && node->ValueStr() == "releases") {
            return node->ToElement();
        }
    }
    return nullptr;
}

// A missing attribute and an empty one both give "", so later checks treat them alike.
std::string AttributeOrEmpty(const TiXmlElement& element, const char* name) {
    const std::string* value = element.Attribute(std::string(name));
    return value != nullptr ? *value : std::string();
}

bool ParseSize(const std::string& text, std::uint64_t& size) {
    // The limit is 20 characters, the digit count of the largest 64-bit value, and from_chars
    // refuses anything larger. The size cap then keeps 4294967296 (4 GiB) but refuses 4294967297.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    return ec == std::errc() && end == text.data() + text.size() && size <= kMaxReleaseFileSize;
}

// Returns 0..15 for a hex digit of either case, and -1 for anything else.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool IsPlainSegment(std::string_view name) {
    // An empty name, "." and ".." are refused, so a name can never stand for the folder itself or
    // its parent.
    if (name.empty() || name == "." || name == ".." || !IsValidUtf8(name)) {
        return false;
    }
    for (unsigned char c : name) {
        // Bytes from 0x80 up pass here, since they have already passed the UTF-8 check above.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

bool ParseSha256Hex(std::string_view hex, std::array<unsigned char, 32>& out) {
    if (hex.size() != 64) {
        return false;
    }
    for (std::size_t i = 0; i < 32; ++i) {
        int hi = HexValue(hex[2 * i]);
        int lo = HexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        // Two digits make each byte, the high one first: "a0" gives 10*16+0 = 160. On a bad digit,
        // the bytes already written stay in out.
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}

std::string Sha256Hex(const std::array<unsigned char, 32>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (unsigned char b : digest) {
        // The output is lower case: the byte 0xA7 gives "a7".
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

CatalogResult ParseReleaseCatalog(std::string_view xml) {
    CatalogResult result;
    // Zero bytes, broken UTF-8 (TinyXML 2.6.2 reads past its buffer on it), DOCTYPEs, size and
    // nesting are all refused before TinyXML, which recurses once per nested element.
    const XmlBoundsResult bounds = CheckXmlBounds(xml, WebUpdate::kCatalogLimits);
    if (bounds != XmlBoundsResult::ok) {
        result.problem = std::string("catalog ") + XmlBoundsText(bounds);
        return result;
    }
    TiXmlDocument doc;
    // TinyXML parses a zero-terminated string, so the view is turned into a std::string first.
    const std::string text(xml);
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
        result.problem = doc.ErrorDesc() != nullptr ? doc.ErrorDesc() : "XML error";
        return result;
    }
    const TiXmlElement* root = FindRoot(doc);
    if (root == nullptr) {
        result.problem = "no releases element";
        return result;
    }

    ReleaseCatalog& catalog = result.catalog;
    catalog.version = AttributeOrEmpty(*root, "Version");
    catalog.packageLink = AttributeOrEmpty(*root, "PackageLink");
    catalog.description = AttributeOrEmpty(*root, "Description");

    // Every return from here to the end reports unsafe. The returns above keep the default,
    // unreadable.
    result.status = CatalogStatus::unsafe;
    if (!IsPlainSegment(catalog.packageLink)) {
        result.problem = "PackageLink is not a plain path segment";
        return result;
    }
    std::set<std::string> seen;
    // Only direct children named "files" are read; other child elements are ignored.
    for (const TiXmlElement* files = root->FirstChildElement("files"); files != nullptr;
         files = files->NextSiblingElement("files")) {
        CatalogEntry entry;
        entry.name = AttributeOrEmpty(*files, "Name");
        if (entry.name.empty()) {
            // A missing or empty Name ends the list. Later elements are only counted, never
            // checked, and never reach the file list.
            catalog.endedAtNamelessEntry = true;
            for (const TiXmlElement* later = files->NextSiblingElement("files"); later != nullptr;
                 later = later->NextSiblingElement("files")) {
                catalog.namedAfterEnd += AttributeOrEmpty(*later, "Name").empty() ? 0 : 1;
            }
            break;
        }
        if (!IsPlainSegment(entry.name)) {
            result.problem = "file name is not a plain name: " + entry.name;
            return result;
        }
        // Names are compared byte for byte, so "Quillo" and "quillo" are two different entries.
        if (!seen.insert(entry.name).second) {
            result.problem = "file listed twice: " + entry.name;
            return result;
        }
        if (!ParseSize(AttributeOrEmpty(*files, "Size"), entry.size)) {
            result.problem = "missing or invalid Size for " + entry.name;
            return result;
        }
        if (!ParseSha256Hex(AttributeOrEmpty(*files, "SHA256"), entry.sha256)) {
            result.problem = "missing or invalid SHA256 for " + entry.name;
            return result;
        }
        catalog.files.push_back(std::move(entry));
    }
    result.status = CatalogStatus::ok;
    // The problem text is cleared, so a successful parse carries none.
    result.problem.clear();
    return result;
}

}  // namespace updater
