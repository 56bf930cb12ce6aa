// Texts a hostile server or peer sends, for the tables of reader tests: deep nesting, long
// texts, empty, binary and cut-off input, DOCTYPEs.
#pragma once

#include <cstddef>
#include <string>

namespace hostile {

// `levels` nested elements (or the same element name opened `levels` times) and their ends.
inline std::string NestedXml(std::size_t levels, const std::string& name = "a") {
    std::string open = "<" + name + ">";
    std::string close = "</" + name + ">";
    std::string xml;
    xml.reserve(levels * (open.size() + close.size()));
    for (std::size_t i = 0; i < levels; ++i) {
        xml += open;
    }
    for (std::size_t i = 0; i < levels; ++i) {
        xml += close;
    }
    return xml;
}

// The release catalog that crashed the login: a valid root around `levels` nested elements.
inline std::string DeepCatalog(std::size_t levels) {
    return "<releases Version=\"9.0.0.1\" PackageLink=\"x\">" + NestedXml(levels) + "</releases>\n";
}

// `levels` nested JSON arrays.
inline std::string NestedJsonArrays(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// A JSON object whose member `key` holds `levels` nested objects.
inline std::string NestedJsonObject(const std::string& key, std::size_t levels) {
    std::string json = "{\"" + key + "\":";
    for (std::size_t i = 0; i < levels; ++i) {
        json += "{\"a\":";
    }
    json += "1";
    json += std::string(levels, '}');
    return json + "}";
}

// Bytes that are no text in any encoding: an ELF header with zero bytes and invalid UTF-8.
inline std::string Binary() {
    return std::string(
        "\x7f"
        "ELF\x02\x01\x01\0\0\0\xff\xfe\xc0\x80",
        14);
}

}  // namespace hostile
