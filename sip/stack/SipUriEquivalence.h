// Whether two SIP URIs name the same resource, by the comparison rules of RFC 3261 19.1.4.
#pragma once

#include <string_view>

// sip and sips URIs: the same scheme; the user part equal with case (escapes read as the
// characters they stand for); the host equal without case; the same port, where an absent port
// never equals an explicit one; every URI parameter present in both equal without case, and a
// user, ttl, method or maddr parameter present in only one makes them differ (others present in
// only one are ignored); the same headers with equal values. URIs of other schemes, and texts
// that are no URI, are the same only when their texts are.
bool SameSipUri(std::string_view a, std::string_view b);
