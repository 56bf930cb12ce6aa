// The test backend's microphone ("quillotonesrc"): a live sine tone, 8 kHz mono S16, in 20 ms
// buffers, served from one second of precomputed samples.
#pragma once

// Registers "quillotonesrc" (properties "freq" in Hz and "volume" from 0 to 1; both may change
// while it plays).
void RegisterSonarelToneSource();
