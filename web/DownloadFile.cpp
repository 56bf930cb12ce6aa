// Downloading a URL into a file: streamed in pieces, stored only when complete.
#include "web/DownloadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/WriteAll.h"

namespace Utility {

// The body is streamed into a temporary file created beside `path`, checked against maxBytes and
// Content-Length, flushed to disk, and only then renamed over `path`.
int DownloadFile(const Url& url, const std::string& path, const DownloadOptions& options) {
    HTTP http(url, HTTP::e_get);
    http.SetReadTimeout(options.readTimeout);
    http.SetDeadline(options.deadline);
    http.SetAbortFlag(options.abortFlag);
    // This is 0 when the server gives no length, so the bound check below only catches declared
    // lengths. An undeclared or chunked body is counted while it streams.
    const long long length = http.SendAndGetContentLength();
    if (http.LastError() != HTTP_OK) {
        return http.LastError();
    }
    const int status = http.StatusCode();
    if (status < 200 || status > 299) {
        return ERROR_HTTP_STATUS_NOT_OK;
    }
    const bool bounded = options.maxBytes > 0;
    if (bounded && length > static_cast<long long>(options.maxBytes)) {
        return ERROR_HTTP_ANSWER_TOO_LARGE;
    }
    // Named as the atomic writes name theirs, so that a copy left by a killed run is found and
    // removed at the next start.
    std::string temp = platform::TemporaryCopyTemplate(path);
    // mkstemp replaces the template's trailing characters in place, so it needs a writable,
    // zero-terminated copy. temp takes the chosen name so that the later rename and unlink act on
    // the file actually created.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return ERROR_FILE_WRITE;
    }
    temp.assign(name.data());
    ::fchmod(fd, 0600);
    // A chunkBytes of 0 falls back to a 1-byte buffer, so ReadChunk always has room.
    std::vector<char> buffer(options.chunkBytes == 0 ? 1 : options.chunkBytes);
    long long received = 0;
    int error = HTTP_OK;
    for (;;) {
        std::size_t size = buffer.size();
        error = http.ReadChunk(size, buffer.data());
        if (error != HTTP_OK || size == 0) {
            break;
        }
        received += static_cast<long long>(size);
        // Bytes are counted before they are written, so a piece that crosses the bound never
        // reaches the file. Example: with maxBytes 1000, 900 bytes received and a 200-byte piece,
        // the total becomes 1100 and the download fails.
        if (bounded && received > static_cast<long long>(options.maxBytes)) {
            error = ERROR_HTTP_ANSWER_TOO_LARGE;
            break;
        }
        if (!platform::WriteAll(fd, std::string_view(buffer.data(), size))) {
            error = ERROR_FILE_WRITE;
            break;
        }
    }
    // When a Content-Length header was present, a short body is treated as a dropped connection.
    // Example: the header says 1000 and the connection closes after 600 bytes.
    if (error == HTTP_OK && !http.GetContentLength().empty() && received != length) {
        error = ERROR_INTERNET_CONNECTION_ABORTED;
    }
    // fsync comes before the rename, so the file that replaces `path` already has its data on
    // disk.
    if (error == HTTP_OK && ::fsync(fd) != 0) {
        error = ERROR_FILE_WRITE;
    }
    // close always runs, but its failure only counts when nothing failed before it.
    if (::close(fd) != 0 && error == HTTP_OK) {
        error = ERROR_FILE_WRITE;
    }
    if (error == HTTP_OK && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = ERROR_FILE_WRITE;
    }
    // The rename is the only step that touches `path`, so after any failure the old file is still
    // there.
    if (error != HTTP_OK) {
        ::unlink(temp.c_str());
    }
    return error;
}

}  // namespace Utility
