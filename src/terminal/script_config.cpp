#include "terminal/script_config.h"

#include "lib/text_codec.h"

namespace lrv {

std::string script_startup_config(std::string_view symbol, std::string_view period, std::string_view script,
                                  std::string_view login, std::string_view server) {
  std::string text = "[StartUp]\r\nSymbol=";
  text.append(symbol)
      .append("\r\nPeriod=")
      .append(period)
      .append("\r\nScript=")
      .append(script)
      .append("\r\n");
  std::string trimmed_login = trim_white_space(login);
  std::string trimmed_server = trim_white_space(server);
  if (!trimmed_login.empty()) {
    text += "[Common]\r\nLogin=" + trimmed_login + "\r\n";
    if (!trimmed_server.empty()) text += "Server=" + trimmed_server + "\r\n";
  }
  return text;
}

}  // namespace lrv
