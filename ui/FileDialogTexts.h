// The Chinese texts of Qt's own file dialog in the program's wording. Qt's Chinese catalogue
// (loaded at start, app/qt/QtTranslations.h) translates most of Qt; this translator is installed
// later, so Qt asks it first: the dialog's labels and buttons read as the program's other windows
// do (tool tips, the view's column headers, the context menu, the overwrite question and its
// buttons), and they still read Chinese where the catalogue is missing.
//
// It is installed once, before the first file dialog, and stays: removing a translator makes Qt
// retranslate every open window's standard buttons back to English.
#pragma once

#include <QString>

// Installs the translator on the application (UI thread; once per process, later calls do nothing).
void InstallFileDialogTexts();

// The Chinese text for Qt's (context, source text), or an empty string when there is none.
QString FileDialogText(const char* context, const char* sourceText);
