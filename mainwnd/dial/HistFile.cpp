// The byte layout of "Hist.dat".
#include "mainwnd/dial/HistFile.h"

#include <cstdint>
#include <optional>

#include "Common/TextConversion.h"

namespace {

// Writes `bytes` bytes with the lowest first; for example, 0x012C with 2 bytes gives 2C 01.
void AppendLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool Le(std::uint32_t& value, int size) {
        // pos_ never passes the end, so this subtraction cannot wrap; on a short read pos_ and
        // value stay unchanged.
        if (bytes_.size() - pos_ < static_cast<std::size_t>(size)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < size; ++i) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        }
        pos_ += size;
        return true;
    }

    // An archive string's bytes; nullopt when the prefix or the text runs past the end or the
    // prefix announces a wide string, which this file never holds.
    std::optional<std::string_view> ArchiveString() {
        std::uint32_t length = 0;
        if (!Le(length, 1)) {
            return std::nullopt;
        }
        // 0xFF escapes to a 2-byte length; 0xFFFE there marks a wide string and is refused, and
        // 0xFFFF escapes again to a 4-byte length.
        if (length == 0xFF) {
            if (!Le(length, 2) || length == 0xFFFE) {
                return std::nullopt;
            }
            if (length == 0xFFFF && !Le(length, 4)) {
                return std::nullopt;
            }
        }
        if (bytes_.size() - pos_ < length) {
            return std::nullopt;
        }
        std::string_view text = bytes_.substr(pos_, length);
        pos_ += length;
        return text;
    }

    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Strict GBK conversion comes first, and only when it fails is the lenient one used.
std::string FromFile(std::string_view gbk) {
    if (auto utf8 = GbkToUtf8(gbk)) {
        return *utf8;
    }
    return GbkToUtf8Lenient(gbk);
}

}  // namespace

// The length prefix mirrors ArchiveString; for example, 300 bytes give FF 2C 01 and then the text.
// 0xFFFE is never written as a 2-byte length, so the reader cannot take it for the wide marker.
void AppendArchiveString(std::string& out, std::string_view bytes) {
    const std::size_t n = bytes.size();
    if (n < 0xFF) {
        AppendLe(out, n, 1);
    } else if (n < 0xFFFE) {
        AppendLe(out, 0xFF, 1);
        AppendLe(out, n, 2);
    } else {
        AppendLe(out, 0xFF, 1);
        AppendLe(out, 0xFFFF, 2);
        AppendLe(out, n, 4);
    }
    out.append(bytes);
}

// The layout is the version text, a 4-byte little-endian record count, then for each record its
// number, start time and end time as GBK archive strings.
std::string EncodeHistFile(const std::vector<CallRecord>& records) {
    std::string out;
    AppendArchiveString(out, kHistVersionText);
    AppendLe(out, records.size(), 4);
    for (const CallRecord& r : records) {
        for (const std::string* text : {&r.number, &r.startTime, &r.endTime}) {
            AppendArchiveString(out, Utf8ToGbkLenient(*text));
        }
    }
    return out;
}

HistDecodeResult DecodeHistFile(std::string_view bytes) {
    HistDecodeResult result;
    Reader in(bytes);
    std::uint32_t count = 0;
    // The version text only has to be present; its content is not compared.
    if (!in.ArchiveString()) {
        result.error = "no version text";
        return result;
    }
    if (!in.Le(count, 4)) {
        result.error = "no record count";
        return result;
    }
    // The count is not trusted for allocation: records are read one by one until it is reached.
    for (std::uint32_t i = 0; i < count; ++i) {
        // All three fields are read before the record is added, so a cut-short record is left out
        // while the ones before it stay in the result.
        std::optional<std::string_view> fields[3];
        for (auto& f : fields) {
            f = in.ArchiveString();
            if (!f) {
                result.error =
                    "record " + std::to_string(i + 1) + " of " + std::to_string(count) + " is cut short";
                return result;
            }
        }
        result.records.push_back(
            CallRecord{FromFile(*fields[0]), FromFile(*fields[1]), FromFile(*fields[2])});
    }
    // Trailing bytes set the error but keep the decoded records.
    if (!in.AtEnd()) {
        result.error = "bytes after the last record";
    }
    return result;
}
