// The test backend's sound devices, 8 kHz mono S16. The microphone ("quillotonesrc") plays a live
// sine tone in 20 ms buffers from one second of precomputed samples; the speaker
// ("quillopcmsink") hands every buffer that reaches it to a function.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>

typedef struct _GstElement GstElement;

// Registers "quillotonesrc" (properties "freq" in Hz and "volume" from 0 to 1; both may change
// while it plays) and "quillopcmsink".
void RegisterSonarelTestDevices();

// A speaker that calls handler(samples, count, user) on the streaming thread for each buffer;
// release(user), when given, runs when the element goes.
using SonarelPcmHandler = void (*)(const int16_t* samples, size_t count, void* user);
GstElement* MakeSonarelPcmSink(SonarelPcmHandler handler, void* user, GDestroyNotify release);
