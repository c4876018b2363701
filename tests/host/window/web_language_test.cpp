// The web view's languages come from the session's locale names, and a session
// on "C" or "POSIX" still gets a tag that Intl accepts.
#include "host/window/web_language.h"

#include <gtest/gtest.h>

using namespace lrv::host;

TEST(WebLanguage, ALocaleNameBecomesALanguageTag) {
  struct Case {
    const char* name;
    const char* tag;
  };
  // The codeset after "." and the modifier after "@" are dropped, and letter case is normalized,
  // so "EN_us" gives "en-US". A region must be two letters or three digits: "es_419" keeps it,
  // while "en_GBR" and "en_1" fall back to "en". A malformed language such as "e1" yields an empty
  // tag, as do "C" and "POSIX".
  for (const Case& c : std::vector<Case>{{"de_DE.UTF-8", "de-DE"},
                                         {"ru_RU", "ru-RU"},
                                         {"pt_BR.utf8", "pt-BR"},
                                         {"sr_RS@latin", "sr-RS"},
                                         {"es_419", "es-419"},
                                         {"fil_PH.UTF-8", "fil-PH"},
                                         {"EN_us", "en-US"},
                                         {"de", "de"},
                                         {"uk.UTF-8", "uk"},
                                         {"C", ""},
                                         {"C.UTF-8", ""},
                                         {"C.utf8", ""},
                                         {"POSIX", ""},
                                         {"", ""},
                                         {"e1_GB", ""},
                                         {"en_GBR", "en"},
                                         {"en_1", "en"}})
    EXPECT_EQ(language_tag(c.name), c.tag) << c.name;
}

TEST(WebLanguage, TheSessionsNamesGiveTagsMostSpecificFirstAndEnglishWhenNoneNamesALanguage) {
  // Four names collapse into two tags, because duplicates are dropped and the first occurrence
  // keeps its place.
  EXPECT_EQ(web_languages({"de_DE.UTF-8", "de_DE", "de.UTF-8", "de"}),
            (std::vector<std::string>{"de-DE", "de"}));
  EXPECT_EQ(web_languages({"C.UTF-8", "C"}), std::vector<std::string>{"en-US"});
  EXPECT_EQ(web_languages({"POSIX"}), std::vector<std::string>{"en-US"});
  // An empty list also gets the English fallback, so the result is not empty.
  EXPECT_EQ(web_languages({}), std::vector<std::string>{"en-US"});
  // "C" is skipped without adding English, since a later name does give a language.
  EXPECT_EQ(web_languages({"C", "ru_RU.UTF-8"}), std::vector<std::string>{"ru-RU"});
}
