// The Chinese texts of Qt's own file dialog. Debian packages no Qt 6 translations, so the
// non-native QFileDialog would speak English around the program's Chinese titles: its labels
// and buttons are set by the file dialog service, and this translator gives every other text the
// dialog asks for (tool tips, the view's column headers, the context menu, the overwrite question
// and its buttons).
//
// It is installed once, before the first file dialog, and stays: removing a translator makes Qt
// retranslate every open window's standard buttons back to English.
#pragma once

#include <QString>

// Installs the translator on the application (UI thread; once per process, later calls do nothing).
void InstallFileDialogTexts();

// The Chinese text for Qt's (context, source text), or an empty string when there is none.
QString FileDialogText(const char* context, const char* sourceText);
