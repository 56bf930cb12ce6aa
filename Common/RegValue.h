// A typed value of the current user's settings store (in place of the registry), with contracts.
//
// Preconditions, the invariant and failed store operations raise the COMM contract exceptions with
// the source lines that callers and logs know. Delete never throws for store errors.
#pragma once

#include <string>

#include "platform/RegistryStore.h"

// Extra access flag that selects the 32-bit registry view on a 64-bit system.
inline constexpr unsigned KEY_WOW64_32KEY = 0x200;

// True when a 32-bit process runs on a 64-bit system. Never the case for a native Linux build.
bool Is64BitOperatingSystem();

template <typename T>
class RegValue;

template <>
class RegValue<std::wstring> {
public:
    static constexpr std::size_t kMaxPath = 1023;

    // Throws COMM::contract_precondition for a key path over 1023 characters (line 304), a value
    // name of 1024 characters or more (line 306) or an empty key path (line 307).
    RegValue(const std::wstring& keyPath, const std::wstring& valueName, unsigned extraFlags);
    RegValue(const std::wstring& keyPath, const std::wstring& valueName, unsigned extraFlags,
             platform::RegistryStore store);
    virtual ~RegValue() = default;

    // Creates the key when missing and stores the text; COMM::contract_check when the key cannot
    // be created (line 508) or the value cannot be written (line 707).
    RegValue& operator=(const std::wstring& text);
    // Removes the value; a missing key or value is not an error.
    void Delete();

    virtual void CheckInvariant() const;

    const std::wstring& KeyPath() const { return keyPath_; }
    const std::wstring& ValueName() const { return valueName_; }
    unsigned ExtraFlags() const { return extraFlags_; }

private:
    void WriteValue(const std::wstring& text);

    unsigned long rootKey_ = 0;
    std::wstring keyPath_;
    std::wstring valueName_;
    unsigned extraFlags_ = 0;
    platform::RegistryStore store_;
};
