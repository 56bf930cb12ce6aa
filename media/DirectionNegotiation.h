// The direction rules of SDP negotiation, shared by the audio and the video streams.
#pragma once

#include <optional>

bool Sends(int direction);     // sendonly or sendrecv
bool Receives(int direction);  // recvonly or sendrecv

// Our direction for a peer's `remoteDirection` against our template's:
//   peer sendonly  + we receive -> recvonly      peer recvonly + we send -> sendonly
//   peer inactive               -> inactive      peer sendrecv           -> the template's
// A sendrecv peer facing a one-way or inactive template is taken as its mirror image
// (`remoteDirection` is changed to it). nullopt: no pairing fits (the stream is refused).
std::optional<int> NegotiateDirection(int templateDirection, int& remoteDirection);
