// Random local ports and bound UDP sockets for SIP, audio and the STUN tests.
#pragma once

#include <cstdint>

// A port from 16384 to 32767: 0x4000 + (random & 0x3FFF). The generator is seeded once.
uint16_t RandomPort();

// A UDP socket bound to interface:port (host order; 0 = any address, port 0 = any port),
// or -1. The caller closes it.
int OpenUdpPort(uint16_t port, uint32_t interfaceIp);

// How many ports a caller draws before giving up on finding a free one.
inline constexpr int kMaxPortDraws = 64;

// Draws RandomPort until it and the port above it can be bound on interfaceIp (the sockets are
// closed again); 0 after kMaxPortDraws failures.
uint16_t DrawFreePort(uint32_t interfaceIp);
