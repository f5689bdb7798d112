#include "uitext.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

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

// "ja_JP.UTF-8@euro" names the language "ja"; "C.UTF-8" none (empty).
std::string LanguageCode(std::string_view value) {
  const std::string_view code = value.substr(0, value.find_first_of("_.@"));
  if (code == "C" || code == "POSIX") return {};
  std::string lower;
  for (char c : code) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

bool HasCatalogue(const std::string& code) { return QFile::exists(CatalogueOf(code)); }

}  // namespace

std::string ChooseLanguage(const char* language, const char* lcAll, const char* lcMessages, const char* lang,
                           bool (*hasTranslation)(const std::string& code)) {
  const auto translated = [hasTranslation](const std::string& code) {
    return code == "ja" || (!code.empty() && hasTranslation(code));
  };
  std::string_view locale = "C";
  for (const char* v : {lcAll, lcMessages, lang}) {
    if (v && *v) {
      locale = v;
      break;
    }
  }
  // The C locale's texts are the untranslated ones, whatever LANGUAGE says.
  if (locale == "C" || locale == "POSIX") return "en";
  if (!language || !*language) {
    const std::string code = LanguageCode(locale);
    return translated(code) ? code : "en";
  }
  for (std::string_view list = language; !list.empty();) {
    const std::string_view entry = list.substr(0, list.find(':'));
    list.remove_prefix(std::min(list.size(), entry.size() + 1));
    if (entry == "C" || entry == "POSIX") break;
    const std::string code = LanguageCode(entry);
    if (translated(code)) return code;
  }
  return "en";
}

const std::string& UiLanguage() {
  static const std::string language = ChooseLanguage(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                                     std::getenv("LC_MESSAGES"), std::getenv("LANG"), HasCatalogue);
  return language;
}

void LoadQtCatalogue() {
  static bool loaded = false;
  if (loaded || !QCoreApplication::instance()) return;
  loaded = true;
  auto* catalogue = new QTranslator(QCoreApplication::instance());
  // English is Qt's own language; any other has a catalogue where Qt's translations are installed.
  if (UiLanguage() == "en" ||
      !catalogue->load(QStringLiteral("qtbase_") + QString::fromStdString(UiLanguage()),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete catalogue;
    return;
  }
  QCoreApplication::installTranslator(catalogue);
}

QString UiText(const QString& text) { return Translate(kTextContext, text); }

QString UiText(const wchar_t* text) { return UiText(QString::fromWCharArray(text ? text : L"")); }

QString UiMethodName(const wchar_t* name) { return Translate(kMethodContext, QString::fromWCharArray(name ? name : L"")); }
