// The byte layout of "Hist.dat".
#include "core/dial/HistFile.h"

#include <cstdint>

#include "Common/ArchiveString.h"
#include "Common/TextConversion.h"

namespace {

// Strict GBK conversion is tried first; the lenient one lets a record with bad bytes still load
// instead of stopping the whole decode.
std::string FromFile(std::string_view gbk) {
    if (auto utf8 = GbkToUtf8(gbk)) {
        return *utf8;
    }
    return GbkToUtf8Lenient(gbk);
}

}  // namespace

std::string EncodeHistFile(const std::vector<CallRecord>& records) {
    std::string out;
    // Layout: the version text, an int32 record count, then three strings per record (number,
    // start time, end time).
    AppendArchiveString(out, kHistVersionText);
    AppendArchiveInt32(out, static_cast<int32_t>(records.size()));
    for (const CallRecord& r : records) {
        for (const std::string* text : {&r.number, &r.startTime, &r.endTime}) {
            // Fields are written as GBK with the lenient conversion, so encoding a record does not
            // fail on text GBK cannot hold.
            AppendArchiveString(out, Utf8ToGbkLenient(*text));
        }
    }
    return out;
}

HistDecodeResult DecodeHistFile(std::string_view bytes) {
    HistDecodeResult result;
    ArchiveReader in(bytes);
    std::string version;
    if (!in.ReadString(version)) {
        // The version text only has to be present; its content is not compared.
        result.error = "no version text";
        return result;
    }
    int32_t storedCount = 0;
    if (!in.ReadInt32(storedCount)) {
        result.error = "no record count";
        return result;
    }
    // A negative stored count becomes a large unsigned count; reading then ends at the first
    // record that runs out of bytes.
    const auto count = static_cast<std::uint32_t>(storedCount);
    // The count is not trusted for allocation: records are read one by one until it is reached.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string fields[3];
        for (auto& f : fields) {
            if (!in.ReadString(f)) {
                // Records decoded before the short one stay in result.records alongside the error.
                result.error =
                    "record " + std::to_string(i + 1) + " of " + std::to_string(count) + " is cut short";
                return result;
            }
        }
        result.records.push_back(CallRecord{FromFile(fields[0]), FromFile(fields[1]), FromFile(fields[2])});
    }
    // Trailing bytes set an error, but every record already read is still returned.
    if (!in.AtEnd()) {
        result.error = "bytes after the last record";
    }
    return result;
}
