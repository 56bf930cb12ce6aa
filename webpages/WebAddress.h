// The one rule for which addresses the embedded browser may ever load, and where one comes from.
#pragma once

#include <string>

// True for an absolute http or https address with a host and without blanks or control
// characters. Nothing else (file, data, javascript, relative or empty addresses) is ever loaded.
bool IsWebAddress(const std::string& url);

// The host and port of an http(s) address, lower case, with the port made explicit
// ("example.org:80"); empty when the address is not one.
std::string WebAddressAuthority(const std::string& url);
