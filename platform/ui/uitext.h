// The language of the texts on the screen. The program's texts are its own (Japanese) and
// are shown as they are to a Japanese user; for anyone else they go through the catalogue of
// the user's language, English when there is none for it. Applied where a text reaches a
// widget or a painter; what the program stores and reads back stays its own text.
#pragma once

#include <QString>
#include <string>

// The user's first language ("ja", "en", "de", ...) from the first set one of LANGUAGE (its
// first entry), LC_ALL, LC_MESSAGES, LANG; "en" for the C and POSIX locales and for none.
std::string FirstLanguage(const char* language, const char* lcAll, const char* lcMessages, const char* lang);

// The language the texts are shown in, decided once from the environment: "ja" (the program's
// own texts), a language with a catalogue linked into the program, else "en".
const std::string& UiLanguage();

// A text of the program's own as the user reads it: the catalogue's translation, or the text
// itself when the catalogue has none (or the language is Japanese).
QString UiText(const wchar_t* text);
QString UiText(const QString& text);

// A display method's name as the user reads it: the catalogue knows the names of the methods
// that come with the program; any other plug-in keeps its own name.
QString UiMethodName(const wchar_t* name);
