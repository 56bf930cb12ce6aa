// A NUL-terminated string whose storage is a block of the SIP string pool.
//
// A text too long for the pool's largest block (the long Via and Record-Route sets of a message
// near the size bound) takes a block of its own from the heap instead, up to kMaxLength: such
// messages are rare, and a shortened header set is never an acceptable answer.
// When no block can be had (the pool's class is exhausted, or the text is over kMaxLength), the
// operation fails (returns false) and the string is left empty; nothing is ever written through a
// missing block. The failure holds until a new text is begun (Assign, Erase, Clear): appends to a
// failed string fail too, so a text built in several steps is either whole or empty, never its
// later pieces without the first. Texts may hold NUL bytes (bodies); the length is what counts.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

class PooledString {
public:
    PooledString() = default;
    explicit PooledString(std::string_view text) { Assign(text); }
    // A copy of a failed string is failed too: the text it stands for is missing, not empty.
    PooledString(const PooledString& other) { CopyFrom(other); }
    PooledString(PooledString&& other) noexcept;
    PooledString& operator=(const PooledString& other);
    PooledString& operator=(PooledString&& other) noexcept;
    PooledString& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    ~PooledString() { Clear(); }

    // The longest text a string holds: every text of the largest message the stack sends (its
    // 16384-byte buffer, twice the longest message it takes in) fits.
    static constexpr int kMaxLength = 16383;

    // Capacity given to a constructed or assigned text of `length` characters.
    static int CapacityFor(int length);

    bool Assign(std::string_view text) {
        // Records reused message after message keep their block: most assignments only copy.
        const std::size_t n = text.size();
        if (n != 0 && n < static_cast<std::size_t>(capacity_)) {
            std::memmove(data_, text.data(), n);
            data_[n] = '\0';
            length_ = static_cast<int>(n);
            return true;
        }
        return AssignSlow(text);
    }
    bool Assign(const PooledString& other) { return Assign(other.View()); }
    bool AssignInt(long long value);
    bool Append(std::string_view text) {
        if (text.empty()) {
            return !failed_;
        }
        const std::size_t total = static_cast<std::size_t>(length_) + text.size();
        if (total < static_cast<std::size_t>(capacity_)) {
            std::memmove(data_ + length_, text.data(), text.size());
            length_ = static_cast<int>(total);
            data_[length_] = '\0';
            return true;
        }
        return AppendSlow(text);
    }
    bool Append(const PooledString& other) { return Append(other.View()); }
    bool AppendInt(long long value);
    // Releases the block: the string has no data and capacity 0.
    void Clear() {
        ReleaseBlock();
        capacity_ = 0;
        length_ = 0;
        failed_ = false;
    }
    // Empties the string but keeps its block for the next text (records reused message after
    // message then need no allocation).
    void Erase() {
        if (data_ != nullptr) {
            data_[0] = '\0';
        }
        length_ = 0;
        failed_ = false;
    }

    // True when `text` was found (and removed).
    bool RemoveFirst(std::string_view text);
    // Number of occurrences removed.
    int RemoveAll(std::string_view text);
    // Every run of repeated `text` becomes one `text` (used with a single blank).
    void CollapseRuns(std::string_view text);
    // The last n characters (all of them when n is longer than the text).
    PooledString Right(int n) const;
    // ASCII a-z only.
    void MakeUpper();

    bool operator==(const PooledString& other) const { return View() == other.View(); }
    bool operator==(std::string_view text) const { return View() == text; }
    bool ContainsNoCase(std::string_view text) const;
    // 0 when equal ignoring ASCII case, <0 / >0 otherwise; the second form compares at most n.
    static int CompareNoCase(std::string_view a, std::string_view b);
    static int CompareNoCase(std::string_view a, std::string_view b, std::size_t n);

    const char* c_str() const { return data_ ? data_ : ""; }
    const char* Data() const { return data_; }
    int Length() const { return length_; }
    int Capacity() const { return capacity_; }
    bool Empty() const { return length_ == 0; }
    // An operation since the text was begun found no block: the text is missing, not empty.
    bool Failed() const { return failed_; }
    std::string_view View() const { return data_ ? std::string_view(data_, length_) : std::string_view(); }
    std::string Str() const { return std::string(View()); }

private:
    bool AssignSlow(std::string_view text);
    bool AppendSlow(std::string_view text);
    bool Reallocate(int capacity, std::string_view keep, std::string_view add);
    // Capacity of the block a text of `length` characters grows into by appending.
    static int GrownCapacityFor(int length);
    void ReleaseBlock();
    // Empties the string and marks it failed; returns false for the caller to pass on.
    bool Fail();
    void CopyFrom(const PooledString& other) {
        if (other.failed_) {
            Fail();
        } else {
            Assign(other.View());
        }
    }

    char* data_ = nullptr;
    int capacity_ = 0;
    int length_ = 0;
    bool onHeap_ = false;  // the block is the string's own, not the pool's
    bool failed_ = false;  // an operation found no block since the text was begun
};
