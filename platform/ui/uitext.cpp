#include "uitext.h"

#include <QFile>
#include <QTranslator>
#include <cstdlib>
#include <memory>

namespace {

// Contexts of the catalogue: the program's texts, and the names of display methods (kept
// apart so that a plug-in's name never matches one of the program's texts by chance).
constexpr char kTextContext[] = "OrvaneMovieScreenSaver";
constexpr char kMethodContext[] = "DisplayMethod";

// The catalogues are compiled from translations/*.ts at build time and linked in as Qt resources.
QString CatalogueOf(const std::string& language) {
  return QStringLiteral(":/translations/OrvaneMovieScreenSaver_%1.qm").arg(QString::fromStdString(language));
}

const QTranslator* Catalogue() {
  static const std::unique_ptr<QTranslator> catalogue = [] {
    const std::string& language = UiLanguage();
    auto translator = std::make_unique<QTranslator>();
    if (language == "ja" || !translator->load(CatalogueOf(language))) translator.reset();
    return translator;
  }();
  return catalogue.get();
}

QString Translate(const char* context, const QString& text) {
  const QTranslator* catalogue = Catalogue();
  if (!catalogue || text.isEmpty()) return text;
  const QString translated = catalogue->translate(context, text.toUtf8().constData());
  return translated.isEmpty() ? text : translated;
}

}  // namespace

std::string FirstLanguage(const char* language, const char* lcAll, const char* lcMessages, const char* lang) {
  std::string value;
  for (const char* v : {language, lcAll, lcMessages, lang}) {
    if (v && *v) {
      value = v;
      break;
    }
  }
  // LANGUAGE lists languages by preference ("fr:ja"): the first one counts.
  value = value.substr(0, value.find(':'));
  // "ja_JP.UTF-8@euro" names the language "ja".
  const std::string code = value.substr(0, value.find_first_of("_.@"));
  if (code.empty() || code == "C" || code == "POSIX") return "en";
  std::string lower;
  for (char c : code) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

const std::string& UiLanguage() {
  static const std::string language = [] {
    std::string first = FirstLanguage(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                      std::getenv("LANG"));
    if (first != "ja" && !QFile::exists(CatalogueOf(first))) first = "en";
    return first;
  }();
  return language;
}

QString UiText(const QString& text) { return Translate(kTextContext, text); }

QString UiText(const wchar_t* text) { return UiText(QString::fromWCharArray(text ? text : L"")); }

QString UiMethodName(const wchar_t* name) { return Translate(kMethodContext, QString::fromWCharArray(name ? name : L"")); }
