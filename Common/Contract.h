// Design-by-contract exceptions of the COMM library and the functions that raise them.
#pragma once

#include <stdexcept>
#include <string>

namespace COMM {

class contract_precondition : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
class contract_check : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
class contract_postcondition : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
class contract_invariant : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The file named in messages raised by RegValue's inline code.
inline constexpr const char* kRegValueHeader = "e:\\project\\vs\\IM\\Common\\RegValue.h";

// "<Kind> exception: <file> (<line>), <function>, addr = 0x<address>, last error = <error>",
// cut to 1023 characters. The last error is the calling thread's errno.
std::string FormatContractMessage(const char* kind, const char* sourceFile, int line, const char* function,
                                  const void* codeAddress);

[[noreturn]] void ThrowPrecondition(const char* function, int line, const char* sourceFile = kRegValueHeader);
[[noreturn]] void ThrowPostcondition(const char* function, int line,
                                     const char* sourceFile = kRegValueHeader);
[[noreturn]] void ThrowInvariant(const char* function, int line, const char* sourceFile = kRegValueHeader);
[[noreturn]] void ThrowCheck(const char* sourceFile, const char* functionName, const void* codeAddress,
                             int line);

}  // namespace COMM

// The address of the code that detected the failure, as the messages report it.
#define COMM_CODE_ADDRESS() __builtin_return_address(0)
