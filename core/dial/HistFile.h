// The byte layout of "Hist.dat": an archive of the version text, a 32-bit record count and, for
// each record, its number, start time and end time. Every text is an archive string: a length
// prefix (one byte below 255; else 0xFF and a 16-bit length below 0xFFFE; else 0xFF, 0xFFFF and a
// 32-bit length) and the GBK bytes without a terminating zero. Little-endian throughout.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/dial/CallRecord.h"

inline constexpr const char* kHistVersionText = "2.0.112.1810";

// The file's bytes for the records (UTF-8 in memory, GBK in the file).
std::string EncodeHistFile(const std::vector<CallRecord>& records);

struct HistDecodeResult {
    // Every record read whole before the end or the damage, oldest first.
    std::vector<CallRecord> records;
    // Empty when the file was read to its end as the count said; otherwise why it stopped.
    std::string error;
    bool ok() const { return error.empty(); }
};

HistDecodeResult DecodeHistFile(std::string_view bytes);
