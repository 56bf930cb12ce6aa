// The local file name for a picture whose address a server gave: the text after the address's
// last '/', which may never lead out of the folder it is stored in.
#pragma once

#include <optional>
#include <string>

namespace WEB_INTERFACE {

// The last path segment of an http(s) address (query and fragment removed), when it is a plain
// file name: not empty, not "." or "..", no '\\', no control characters, at most 255 bytes.
std::optional<std::string> PlainFileNameFromUrl(const std::string& url);

}  // namespace WEB_INTERFACE
