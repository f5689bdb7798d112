// The language of the texts on the screen. The program's texts are its own (Japanese) and
// are shown as they are to a Japanese user; for anyone else they go through the catalogue of
// the user's language, English when there is none for it. Applied where a text reaches a
// widget or a painter; what the program stores and reads back stays its own text.
#pragma once

#include <QString>
#include <string>

// The language the user reads, chosen as the desktop's programs choose it (gettext's rule): the
// locale of messages is the first set one of LC_ALL, LC_MESSAGES, LANG; when it is C or POSIX
// (or none is set) the texts are English and LANGUAGE is not looked at. Otherwise LANGUAGE, when
// set, is a colon-separated list by preference: its first language with a translation wins (an
// entry C or POSIX ends the list), English when none has one; without LANGUAGE the locale's
// language counts, if it has a translation. Japanese, the program's own texts, always has one;
// hasTranslation tells of the others ("en", "de", ...).
std::string ChooseLanguage(const char* language, const char* lcAll, const char* lcMessages, const char* lang,
                           bool (*hasTranslation)(const std::string& code));

// The language the texts are shown in, decided once from the environment: "ja" (the program's
// own texts), a language with a catalogue linked into the program, else "en".
const std::string& UiLanguage();

// Qt's own texts (the file dialog's labels and buttons, a message box's buttons, an edit
// field's menu) in that language, from Qt's catalogue of it (package qt6-translations-l10n).
// Called with the Qt application made; once is enough, later calls do nothing.
void LoadQtCatalogue();

// A text of the program's own as the user reads it: the catalogue's translation, or the text
// itself when the catalogue has none (or the language is Japanese).
QString UiText(const wchar_t* text);
QString UiText(const QString& text);

// A display method's name as the user reads it: the catalogue knows the names of the methods
// that come with the program; any other plug-in keeps its own name.
QString UiMethodName(const wchar_t* name);
