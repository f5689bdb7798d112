// The user's first language, from the variables Linux programs read, in their order.
#include <gtest/gtest.h>

#include "uitext.h"

namespace {

TEST(FirstLanguageTest, TheFirstSetVariableNamesTheLanguage) {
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
      {nullptr, nullptr, nullptr, "C", "en"},
      {nullptr, nullptr, nullptr, "C.UTF-8", "en"},
      {nullptr, nullptr, nullptr, "POSIX", "en"},
      {nullptr, nullptr, nullptr, nullptr, "en"},
      {"", "", "", "", "en"},
      // LANGUAGE first, its first entry only; an empty variable counts as unset.
      {"ja:en", "C", nullptr, "en_US.UTF-8", "ja"},
      {"fr:ja", nullptr, nullptr, "ja_JP.UTF-8", "fr"},
      {"", nullptr, nullptr, "ja_JP.UTF-8", "ja"},
      // LC_ALL over LC_MESSAGES over LANG.
      {nullptr, "C", "ja_JP.UTF-8", "ja_JP.UTF-8", "en"},
      {nullptr, "", "ja_JP.UTF-8", "en_US.UTF-8", "ja"},
      {nullptr, nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", "en"},
      {nullptr, nullptr, nullptr, "JA_JP", "ja"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lcAll ? c.lcAll : "-") + " " +
                 (c.lcMessages ? c.lcMessages : "-") + " " + (c.lang ? c.lang : "-"));
    EXPECT_EQ(FirstLanguage(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
  }
}

}  // namespace
