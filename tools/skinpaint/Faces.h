// The chat faces: numbered animated GIFs (1.gif, 2.gif, ...) for the program's "faces" folder.
#pragma once

#include <QString>

inline constexpr int kFaceCount = 40;

// Writes every face into the folder (made when missing); 0 on success.
int PaintFaces(const QString& folder);
