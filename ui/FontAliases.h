// Font names of the Chinese desktop ("宋体", "黑体", "Courier New", ...) mapped to installed fonts.
#pragma once

// Idempotent; call after the application object exists (SharedResources does).
void InstallFontAliases();
