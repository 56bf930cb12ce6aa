// g_mediaLock: the one lock over every media stream and every voice-engine call. Recursive,
// because manager operations call each other. Never taken by a GStreamer callback, and never
// held across the NAT pinhole or a STUN exchange.
#pragma once

#include <mutex>

extern std::recursive_mutex g_mediaLock;

using MediaLockGuard = std::lock_guard<std::recursive_mutex>;
