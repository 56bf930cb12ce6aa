// Pooled strings of the SIP stack.
#include "sip/message/PooledString.h"

#include <charconv>
#include <cstring>
#include <new>

#include "sip/message/SipMemoryPool.h"

namespace {
// Upper-cases ASCII letters only and leaves every other byte, including non-ASCII ones, as it is,
// whatever the locale; MakeUpper and CompareNoCase rely on this.
inline char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

// Takes over the other string's block and leaves the source with a null block, zero length and no
// failed mark, so the block has a single owner.
PooledString::PooledString(PooledString&& other) noexcept
    : data_(other.data_),
      capacity_(other.capacity_),
      length_(other.length_),
      onHeap_(other.onHeap_),
      failed_(other.failed_) {
    other.data_ = nullptr;
    other.capacity_ = 0;
    other.length_ = 0;
    other.onHeap_ = false;
    other.failed_ = false;
}

// Skips CopyFrom when a string is assigned to itself.
PooledString& PooledString::operator=(const PooledString& other) {
    if (this != &other) {
        CopyFrom(other);
    }
    return *this;
}

// Clear runs before the fields are overwritten, while data_ still points at this string's own
// block; the source is then emptied so the taken block has one owner.
PooledString& PooledString::operator=(PooledString&& other) noexcept {
    if (this != &other) {
        Clear();
        data_ = other.data_;
        capacity_ = other.capacity_;
        length_ = other.length_;
        onHeap_ = other.onHeap_;
        failed_ = other.failed_;
        other.data_ = nullptr;
        other.capacity_ = 0;
        other.length_ = 0;
        other.onHeap_ = false;
        other.failed_ = false;
    }
    return *this;
}

namespace {
// Blocks of the heap grow in these steps, so a long set built line by line is copied a few times,
// not once a line.
constexpr int kHeapStep = 4096;

// Rounds a heap request up to a multiple of kHeapStep and caps it at kMaxLength + 1, e.g. 5000
// becomes 8192 and 4096 stays 4096.
int HeapCapacityFor(int capacity) {
    const int stepped = (capacity + kHeapStep - 1) / kHeapStep * kHeapStep;
    return stepped > PooledString::kMaxLength + 1 ? PooledString::kMaxLength + 1 : stepped;
}
}  // namespace

// Leaves at least 9 spare bytes, so there is always room for the NUL; the smallest block is 32.
// E.g. length 20 gives 21/8*8+16 = 32, and length 40 gives 40+16 = 56.
int PooledString::CapacityFor(int length) {
    const int capacity = (length + 1) / 8 * 8 + 16;
    return capacity < 32 ? 32 : capacity;
}

// Has no 32-byte floor, but still leaves 9 to 16 spare bytes for the NUL: length 100 gives 96+16 =
// 112.
int PooledString::GrownCapacityFor(int length) {
    return length / 8 * 8 + 16;
}

// Blocks larger than the pool's largest come from the heap in kHeapStep steps; the others come
// from the pool. If allocation fails, Fail empties the string and marks it failed.
bool PooledString::Reallocate(int capacity, std::string_view keep, std::string_view add) {
    const bool onHeap = capacity > SipMemoryPool::kLargestBlock;
    if (onHeap) {
        capacity = HeapCapacityFor(capacity);
    }
    char* block = onHeap ? new (std::nothrow) char[static_cast<std::size_t>(capacity)]
                         : SipMemoryPool::Instance().Allocate(static_cast<std::size_t>(capacity));
    if (block == nullptr) {
        return Fail();
    }
    // `keep` and `add` may point into the old block: copy before releasing it.
    if (!keep.empty()) {
        std::memcpy(block, keep.data(), keep.size());
    }
    if (!add.empty()) {
        std::memcpy(block + keep.size(), add.data(), add.size());
    }
    const int length = static_cast<int>(keep.size() + add.size());
    block[length] = '\0';
    ReleaseBlock();
    data_ = block;
    capacity_ = capacity;
    length_ = length;
    onHeap_ = onHeap;
    return true;
}

// Each block goes back to where it came from, as onHeap_ records, and data_ is nulled so a second
// release does nothing.
void PooledString::ReleaseBlock() {
    if (data_ == nullptr) {
        return;
    }
    if (onHeap_) {
        delete[] data_;
    } else {
        SipMemoryPool::Instance().Release(data_);
    }
    data_ = nullptr;
    onHeap_ = false;
}

// A failed string refuses every later append (AppendSlow) until an assignment of non-empty text
// clears the mark.
bool PooledString::Fail() {
    Clear();
    failed_ = true;
    return false;
}

// Text longer than kMaxLength fails the whole string. The old block is reused only when n <
// capacity_, which keeps a byte for the NUL. memmove is used because `text` may lie inside this
// string.
bool PooledString::AssignSlow(std::string_view text) {
    if (text.empty()) {
        Clear();
        return true;
    }
    if (text.size() > static_cast<std::size_t>(kMaxLength)) {
        return Fail();
    }
    failed_ = false;  // a new text
    const int n = static_cast<int>(text.size());
    if (data_ != nullptr && n < capacity_) {
        std::memmove(data_, text.data(), text.size());
        data_[n] = '\0';
        length_ = n;
        return true;
    }
    return Reallocate(CapacityFor(n), text, {});
}

// 24 bytes hold any long long in decimal, which is at most 20 characters with the sign, so
// to_chars cannot run out of room.
bool PooledString::AssignInt(long long value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Assign(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// A failed string stays failed and empty. An append that would pass kMaxLength discards the
// earlier content too, so a partly built header is never kept.
bool PooledString::AppendSlow(std::string_view text) {
    if (failed_) {
        return false;
    }
    if (text.empty()) {
        return true;
    }
    const std::size_t total = static_cast<std::size_t>(length_) + text.size();
    if (total > static_cast<std::size_t>(kMaxLength)) {
        return Fail();
    }
    // The strict < keeps a byte for the NUL; memmove is used because `text` may point into this
    // string.
    if (data_ != nullptr && total < static_cast<std::size_t>(capacity_)) {
        std::memmove(data_ + length_, text.data(), text.size());
        length_ = static_cast<int>(total);
        data_[length_] = '\0';
        return true;
    }
    return Reallocate(GrownCapacityFor(static_cast<int>(total)), View(), text);
}

bool PooledString::AppendInt(long long value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

bool PooledString::RemoveFirst(std::string_view text) {
    if (text.empty() || data_ == nullptr) {
        return false;
    }
    const std::size_t at = View().find(text);
    if (at == std::string_view::npos) {
        return false;
    }
    // The count includes the terminating NUL (+1), so the shortened text stays terminated; e.g.
    // "a;b;c" without ";" becomes "ab;c".
    std::memmove(data_ + at, data_ + at + text.size(), length_ - at - text.size() + 1);
    length_ -= static_cast<int>(text.size());
    if (length_ == 0) {
        Clear();
    }
    return true;
}

// Each search starts again from the front, so a match formed by a removal is removed too: "aabb"
// without "ab" becomes "ab" and then "", and 2 is returned.
int PooledString::RemoveAll(std::string_view text) {
    int removed = 0;
    while (RemoveFirst(text)) {
        ++removed;
    }
    return removed;
}

// Works in place, since out never passes in. A run of back-to-back copies of `text` is cut to one
// copy, e.g. with ";" the text "a;;;b" becomes "a;b".
void PooledString::CollapseRuns(std::string_view text) {
    if (text.empty() || data_ == nullptr) {
        return;
    }
    const std::size_t n = text.size();
    std::size_t out = 0;
    std::size_t in = 0;
    bool previousWasText = false;
    const std::size_t len = static_cast<std::size_t>(length_);
    while (in < len) {
        if (in + n <= len && std::memcmp(data_ + in, text.data(), n) == 0) {
            if (!previousWasText) {
                std::memmove(data_ + out, data_ + in, n);
                out += n;
            }
            previousWasText = true;
            in += n;
        } else {
            data_[out++] = data_[in++];
            previousWasText = false;
        }
    }
    length_ = static_cast<int>(out);
    data_[length_] = '\0';
}

// n <= 0 gives an empty string; n >= length gives a copy of the whole string.
PooledString PooledString::Right(int n) const {
    if (n <= 0) {
        return PooledString();
    }
    const std::string_view v = View();
    return PooledString(n >= length_ ? v : v.substr(static_cast<std::size_t>(length_ - n)));
}

void PooledString::MakeUpper() {
    for (int i = 0; i < length_; ++i) {
        data_[i] = UpperAscii(data_[i]);
    }
}

// An empty `text` is found in any string; otherwise every window of text.size() bytes is compared,
// one start position after another.
bool PooledString::ContainsNoCase(std::string_view text) const {
    const std::string_view v = View();
    if (text.empty()) {
        return true;
    }
    if (text.size() > v.size()) {
        return false;
    }
    for (std::size_t i = 0; i + text.size() <= v.size(); ++i) {
        if (CompareNoCase(v.substr(i, text.size()), text) == 0) {
            return true;
        }
    }
    return false;
}

// Compares the upper-cased bytes as unsigned values, so "abc" < "ABD". When one string is a prefix
// of the other, the shorter one is smaller: "ab" < "ABC".
int PooledString::CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char x = UpperAscii(a[i]);
        const char y = UpperAscii(b[i]);
        if (x != y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

// Compares only the first n bytes of each side: "SIP/2.0" and "sip/3" compare equal for n = 4.
int PooledString::CompareNoCase(std::string_view a, std::string_view b, std::size_t n) {
    return CompareNoCase(a.substr(0, n < a.size() ? n : a.size()), b.substr(0, n < b.size() ? n : b.size()));
}
