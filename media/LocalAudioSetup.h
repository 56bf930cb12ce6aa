// The local audio description (what our SDP offers) and the audio-port STUN step.
//
// InitialAudioPort runs a STUN exchange (about a second when the server is silent): run it off
// the UI thread (the dial panel has a worker for it) and never with g_mediaLock held.
#pragma once

#include "media/MediaManager.h"
#include "stun/LocalSetup.h"

// Builds the basic audio template: sendrecv, G.729, PCMU, PCMA (20 ms each; only the codecs the
// engine has), at the public address and mapped audio port when StunOption is set and both are
// known, else at the local address and AudioPort; then EnsureTelephoneEvent. Also publishes the
// addresses for the SDP "a=alt:" lines.
void SetLocalAudioMediaDes(MediaManager& manager, const LocalSetup& setup);

// Draws a new audio port and maps it through STUN; the template follows on success. On failure
// the port stays the one the template already advertises (built now when there is none).
bool InitialAudioPort(MediaManager& manager, LocalSetup& setup);
