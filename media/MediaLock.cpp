// The media lock.
#include "media/MediaLock.h"

std::recursive_mutex g_mediaLock;
