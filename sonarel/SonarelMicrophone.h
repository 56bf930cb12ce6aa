// The microphone ("quillomicsrc"): PulseAudio capture read on the pipeline's own streaming thread.
#pragma once

// Registers "quillomicsrc" (property "device": the source's name, empty for the default; property
// "buffer-ms": the audio in each buffer, 10 to 100 ms).
void RegisterSonarelMicrophone();
