// The receive path's reordering element ("quilloreorder"): RtpReorder as a GStreamer element
// that works in the upstream thread, so the receive pipeline needs no jitter-buffer threads.
#pragma once

// Registers "quilloreorder" (property "depth": packets held while a gap is waited for).
void RegisterSonarelReorder();
