// The language the user reads, chosen from the variables Linux programs read, by gettext's rule.
#include <gtest/gtest.h>

#include "uitext.h"

namespace {

// The languages with a translation here besides Japanese (the program's own texts).
bool EnglishOrGerman(const std::string& code) { return code == "en" || code == "de"; }

TEST(ChooseLanguageTest, TheDesktopsRule) {
  const struct {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", "ja"},
      {nullptr, nullptr, nullptr, "ja_JP.eucJP@x", "ja"},
      {nullptr, nullptr, nullptr, "ja", "ja"},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "de"},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", "en"},  // no translation: English
      {nullptr, nullptr, nullptr, "C", "en"},
      {nullptr, nullptr, nullptr, "C.UTF-8", "en"},
      {nullptr, nullptr, nullptr, "POSIX", "en"},
      {nullptr, nullptr, nullptr, nullptr, "en"},
      {"", "", "", "", "en"},
      {nullptr, nullptr, nullptr, "JA_JP", "ja"},
      // LC_ALL over LC_MESSAGES over LANG; an empty variable counts as unset.
      {nullptr, "C.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", "en"},
      {nullptr, "", "ja_JP.UTF-8", "en_US.UTF-8", "ja"},
      {nullptr, nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", "en"},
      // LANGUAGE: the first language of the list that has a translation.
      {"fr:ja", nullptr, nullptr, "en_US.UTF-8", "ja"},
      {"ja:en", nullptr, nullptr, "en_US.UTF-8", "ja"},
      {"fr_FR:de_AT:ja", nullptr, nullptr, "ja_JP.UTF-8", "de"},
      {":ja", nullptr, nullptr, "en_US.UTF-8", "ja"},
      {"fr:it", nullptr, nullptr, "ja_JP.UTF-8", "en"},  // none has one: untranslated, English
      {"", nullptr, nullptr, "ja_JP.UTF-8", "ja"},
      // An entry C ends the list; C.UTF-8 is only a language without a translation.
      {"C:ja", nullptr, nullptr, "en_US.UTF-8", "en"},
      {"C.UTF-8:ja", nullptr, nullptr, "en_US.UTF-8", "ja"},
      // LANGUAGE is not looked at when the locale is C or POSIX (or none is set), but is with C.UTF-8.
      {"ja", nullptr, nullptr, "C", "en"},
      {"ja", nullptr, nullptr, "POSIX", "en"},
      {"ja", nullptr, nullptr, nullptr, "en"},
      {"ja", "C", nullptr, "ja_JP.UTF-8", "en"},
      {"ja", nullptr, "C", "en_US.UTF-8", "en"},
      {"ja", nullptr, nullptr, "C.UTF-8", "ja"},
      {"de", nullptr, nullptr, "ja_JP.UTF-8", "de"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lcAll ? c.lcAll : "-") + " " +
                 (c.lcMessages ? c.lcMessages : "-") + " " + (c.lang ? c.lang : "-"));
    EXPECT_EQ(ChooseLanguage(c.language, c.lcAll, c.lcMessages, c.lang, EnglishOrGerman), c.expected);
  }
}

}  // namespace
