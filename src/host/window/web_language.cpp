/*
 * Turns the session's locale names into the language tags given to the web view, dropping names
 * without a language and repeats while keeping their order.
 */
#include "host/window/web_language.h"

#include <algorithm>
#include <cctype>

namespace lrv::host {

namespace {

bool all_of_kind(std::string_view s, int (*kind)(int)) {
  return std::all_of(s.begin(), s.end(), [kind](char c) { return kind(static_cast<unsigned char>(c)) != 0; });
}

std::string cased(std::string_view s, int (*change)(int)) {
  std::string out;
  for (char c : s) out += static_cast<char>(change(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string language_tag(std::string_view locale_name) {
  // For "sr_RS@latin" this leaves "sr_RS", which splits into "sr" and "RS" and ends as "sr-RS".
  std::string_view name = locale_name.substr(0, locale_name.find_first_of(".@"));
  std::string_view language = name.substr(0, name.find('_'));
  // Without an underscore the sizes are equal, and substr past the end would throw.
  std::string_view region = language.size() < name.size() ? name.substr(language.size() + 1) : "";
  if (language.size() < 2 || language.size() > 3 || !all_of_kind(language, std::isalpha)) return {};
  // "C" and "POSIX" fail the test above: one letter, five letters
  std::string tag = cased(language, std::tolower);
  // A region of any other form is dropped but the language kept: "es_419" gives "es-419", "de_XYZ"
  // gives "de".
  if ((region.size() == 2 && all_of_kind(region, std::isalpha)) ||
      (region.size() == 3 && all_of_kind(region, std::isdigit)))
    tag.append("-").append(cased(region, std::toupper));
  return tag;
}

std::vector<std::string> web_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> tags;
  for (const std::string& name : locale_names) {
    std::string tag = language_tag(name);
    // "de_DE.UTF-8", "de_DE", "de", "C" give "de-DE" and "de".
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  }
  if (tags.empty()) tags.push_back("en-US");
  return tags;
}

}  // namespace lrv::host
