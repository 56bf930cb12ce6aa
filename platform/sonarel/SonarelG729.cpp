// The G.729 encoder element over libbcg729 (decoding uses libav's avdec_g729).
#include "platform/sonarel/SonarelCodecs.h"

void RegisterSonarelElements() {}
