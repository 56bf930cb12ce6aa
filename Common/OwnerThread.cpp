// The owner-thread check's failure: a message on standard error, then abort (debug builds).
#include "Common/OwnerThread.h"

#include <cstdio>
#include <cstdlib>

namespace COMM {

void OwnerThread::Fail(const char* where) {
    std::fprintf(stderr, "%s ran on a thread that does not own it\n", where ? where : "?");
    std::fflush(stderr);
    std::abort();
}

}  // namespace COMM
