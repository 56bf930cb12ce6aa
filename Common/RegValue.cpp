// RegValue over the per-user value store; the contract lines are those the messages always carried.
#include "Common/RegValue.h"

#include <cerrno>
#include <utility>

#include "Common/Contract.h"
#include "Common/TextConversion.h"

namespace {

constexpr unsigned long kCurrentUserRoot = 0x80000001UL;

// The function names as the messages spell them.
#define REGVALUE_CLASS                                                                 \
    "RegValue<class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class " \
    "std::allocator<wchar_t> > >"
constexpr const char* kCtorName = REGVALUE_CLASS "::RegValue";
constexpr const char* kInvariantName = REGVALUE_CLASS "::CheckInvariant";
constexpr const char* kAssignName = REGVALUE_CLASS "::operator =";
constexpr const char* kWriteName = REGVALUE_CLASS "::WriteValue";
constexpr const char* kDeleteName = REGVALUE_CLASS "::Delete";
#undef REGVALUE_CLASS

}  // namespace

// Always false on this build, so the constructor always stores zero extra flags.
bool Is64BitOperatingSystem() {
    return false;
}

RegValue<std::wstring>::RegValue(const std::wstring& keyPath, const std::wstring& valueName,
                                 unsigned extraFlags)
    : RegValue(keyPath, valueName, extraFlags, platform::RegistryStore()) {}

RegValue<std::wstring>::RegValue(const std::wstring& keyPath, const std::wstring& valueName,
                                 unsigned extraFlags, platform::RegistryStore store)
    : store_(std::move(store)) {
    // The limit is kMaxPath (1023) characters, so a 1024-character key path or value name is
    // refused. The size checks run before the empty check.
    if (keyPath.size() > kMaxPath) {
        COMM::ThrowPrecondition(kCtorName, 304);
    }
    if (valueName.size() > kMaxPath) {
        COMM::ThrowPrecondition(kCtorName, 306);
    }
    if (keyPath.empty()) {
        COMM::ThrowPrecondition(kCtorName, 307);
    }
    // Set before CheckInvariant, which requires a nonzero root.
    rootKey_ = kCurrentUserRoot;
    keyPath_ = keyPath;
    valueName_ = valueName;
    // Whatever the caller passes, extraFlags_ ends up 0 here because Is64BitOperatingSystem
    // returns false.
    extraFlags_ = Is64BitOperatingSystem() ? extraFlags : 0;
    CheckInvariant();
    if (keyPath_.empty()) {
        COMM::ThrowPostcondition(kCtorName, 320);
    }
}

void RegValue<std::wstring>::CheckInvariant() const {
    if (rootKey_ == 0) {
        COMM::ThrowInvariant(kInvariantName, 226);
    }
}

// The key is created first, and the write below creates it again while setting the value. A
// failure to create the key is therefore reported apart from a failure to write.
RegValue<std::wstring>& RegValue<std::wstring>::operator=(const std::wstring& text) {
    CheckInvariant();
    // Paths and text are stored as UTF-8. WideToAnsi stops at the first zero character, so nothing
    // after an embedded L'\0' is kept.
    if (!store_.CreateKey(WideToAnsi(keyPath_))) {
        COMM::ThrowCheck(COMM::kRegValueHeader, kAssignName, COMM_CODE_ADDRESS(), 508);
    }
    WriteValue(text);
    CheckInvariant();
    return *this;
}

void RegValue<std::wstring>::WriteValue(const std::wstring& text) {
    if (!store_.CreateKeyAndSetValue(WideToAnsi(keyPath_), WideToAnsi(valueName_), WideToAnsi(text))) {
        // Raised as contract_check, which operator= lets pass to its caller.
        COMM::ThrowCheck(COMM::kRegValueHeader, kWriteName, COMM_CODE_ADDRESS(), 707);
    }
}

void RegValue<std::wstring>::Delete() {
    // Only contract_check from the store step is swallowed below; a broken invariant still throws.
    CheckInvariant();
    try {
        // Any store failure, including a key that does not exist, lands in the catch, so Delete
        // returns normally.
        if (!store_.OpenKeyAndDeleteValue(WideToAnsi(keyPath_), WideToAnsi(valueName_))) {
            COMM::ThrowCheck(COMM::kRegValueHeader, kDeleteName, COMM_CODE_ADDRESS(), 135);
        }
    } catch (const COMM::contract_check&) {
        // A key that cannot be opened has no value to delete.
    }
    CheckInvariant();
}
