// Qt's own texts in Chinese: the standard context menus of text boxes (copy, select all ...),
// the buttons of standard dialogs and the file dialog speak the program's language. Qt's
// translation catalogue is loaded once at start, whatever the desktop's language; without it
// (a system without the translations installed) Qt's English texts stay and nothing is said.
#pragma once

#include <QString>

// The folder Qt's own translation files are installed in.
QString QtTranslationsFolder();

// Loads "qtbase_zh_CN.qm" from folder and installs it on the application (UI thread, after the
// QApplication exists). False when the file is missing or unreadable; the application is then
// left as it was.
bool InstallQtTranslations(const QString& folder = QtTranslationsFolder());
