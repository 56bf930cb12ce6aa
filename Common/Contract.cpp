// Formatting and raising of the contract exceptions.
#include "Common/Contract.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace COMM {

std::string FormatContractMessage(const char* kind, const char* sourceFile, int line, const char* function,
                                  const void* codeAddress) {
    // Captured first, before snprintf or the string allocation can change errno.
    const int lastError = errno;
    // The address is zero-padded to two hex digits per pointer byte, 16 on a 64-bit build.
    // snprintf cuts anything past 1023 characters and still terminates the text.
    char buffer[1024];
    // %p would add its own "0x" here; the address is printed as fixed-width hex digits instead.
    std::snprintf(buffer, sizeof buffer, "%s exception: %s (%d), %s, %s%0*" PRIXPTR ", last error = %d", kind,
                  sourceFile, line, function, "addr = 0x", static_cast<int>(sizeof(void*) * 2),
                  reinterpret_cast<std::uintptr_t>(codeAddress), lastError);
    return buffer;
}

void ThrowPrecondition(const char* function, int line, const char* sourceFile) {
    // COMM_CODE_ADDRESS here is the return address out of this function. The message therefore
    // points into the code that called it, and the same holds for the two functions below.
    throw contract_precondition(
        FormatContractMessage("Precondition", sourceFile, line, function, COMM_CODE_ADDRESS()));
}

void ThrowPostcondition(const char* function, int line, const char* sourceFile) {
    throw contract_postcondition(
        FormatContractMessage("Postcondition", sourceFile, line, function, COMM_CODE_ADDRESS()));
}

void ThrowInvariant(const char* function, int line, const char* sourceFile) {
    throw contract_invariant(
        FormatContractMessage("ClassInvariant", sourceFile, line, function, COMM_CODE_ADDRESS()));
}

// Unlike the other three, this takes the caller's own address. Its arguments also come in another
// order: file first, line last.
void ThrowCheck(const char* sourceFile, const char* functionName, const void* codeAddress, int line) {
    throw contract_check(FormatContractMessage("Check", sourceFile, line, functionName, codeAddress));
}

}  // namespace COMM
