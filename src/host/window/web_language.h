#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lrv::host {

// A POSIX locale name ("de_DE.UTF-8", "pt_BR", "sr_RS@latin") as a language
// tag ("de-DE", "pt-BR", "sr-RS"); empty for "C", "POSIX" and anything that
// names no language.
std::string language_tag(std::string_view locale_name);

// The tags of the session's locale names, most specific first, without
// repeats; "en-US" when none names a language, so the web view never reports
// a tag that Intl refuses.
std::vector<std::string> web_languages(const std::vector<std::string>& locale_names);

}  // namespace lrv::host
