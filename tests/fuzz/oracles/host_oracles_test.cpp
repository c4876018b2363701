// The oracles of the host's network, signature, SQL and argument readers refuse each wrong answer
// their reader could give.
#include <gtest/gtest.h>

#include "command_args_oracle.h"
#include "http_answer_oracle.h"
#include "oracle_cases.h"
#include "serve_head_oracle.h"
#include "signature_oracle.h"
#include "sql_values_oracle.h"

using lrv::fuzzing::expect_verdicts;

namespace {

lrv::host::HttpReply reply(long status, lrv::host::HeaderList headers, std::string body) {
  lrv::host::HttpReply r;
  r.status = status;
  r.headers = std::move(headers);
  r.body = std::move(body);
  return r;
}

lrv::host::HttpReply failure(std::string error) {
  lrv::host::HttpReply r;
  r.error = std::move(error);
  return r;
}

}  // namespace

TEST(NetOracles, RefuseEachWrongAnswer) {
  using lrv::fuzzing::http_answer_breach;
  const std::string plain = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  // 109 bytes of gzip that a correct reader unpacks to 10,000 bytes, within the cap.
  const std::string gzip_answer = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + std::string(109, 'z');
  expect_verdicts({
      {"http: a plain answer", http_answer_breach(plain, reply(200, {{"content-length", "2"}}, "ok"), 16384),
       ""},
      {"http: an encoded answer unpacked within the cap",
       http_answer_breach(gzip_answer, reply(200, {{"content-encoding", "gzip"}}, std::string(10'000, 'a')),
                          16384),
       ""},
      {"http: too large", http_answer_breach(gzip_answer, failure("answer too large"), 16384), ""},
      {"http: an encoded body past the cap",
       http_answer_breach(gzip_answer, reply(200, {{"content-encoding", "gzip"}}, std::string(20'000, 'a')),
                          16384),
       "within the cap"},
      {"http: a plain body past the cap",
       http_answer_breach(std::string(20'100, 'a'), reply(200, {}, std::string(20'000, 'a')), 16384),
       "within the cap"},
      {"http: a plain body not from the answer",
       http_answer_breach(plain, reply(200, {}, std::string(100, 'a')), 16384), "comes from the answer"},
      {"http: a status of two digits", http_answer_breach(plain, reply(20, {}, "ok"), 16384), "three digits"},
      {"http: a name in capitals",
       http_answer_breach(plain, reply(200, {{"Content-Length", "2"}}, "ok"), 16384), "lowercase"},
      {"http: a header not from the answer",
       http_answer_breach(plain, reply(200, {{"x", std::string(100, 'v')}}, "ok"), 16384),
       "come from the answer"},
  });
  using lrv::fuzzing::serve_head_breach;
  const std::string nul_head("GET /ipc/x HTTP/1.1\r\nHost: 127.0.0.1\0:1\r\n\r\n", 43);
  expect_verdicts({
      {"serve: a refused NUL", serve_head_breach(nul_head, "HTTP/1.1 400 Bad Request\r\n\r\n"), ""},
      {"serve: no answer", serve_head_breach(nul_head, ""), ""},
      {"serve: a NUL answered 200", serve_head_breach(nul_head, "HTTP/1.1 200 OK\r\n\r\n"),
       "never answered 200"},
      {"serve: an answer not HTTP", serve_head_breach("GET / HTTP/1.1\r\n\r\n", "hello"), "is HTTP"},
  });
}

TEST(HostReaderOracles, RefuseEachWrongAnswer) {
  using lrv::fuzzing::minisign_breach;
  expect_verdicts({
      {"minisign: refused", minisign_breach("bad signature", "untouched", "untouched", "not Base64"), ""},
      {"minisign: passed", minisign_breach("", "untouched", "untouched", "not Base64"),
       "no signature passes"},
      {"minisign: a comment handed back", minisign_breach("bad", "untouched", "timestamp:1", "no"),
       "no trusted comment"},
      {"minisign: raw bytes passed", minisign_breach("bad", "untouched", "untouched", ""),
       "not Base64 is refused"},
  });
  using lrv::fuzzing::sql_values_breach;
  expect_verdicts({
      {"sql: rows", sql_values_breach(std::nullopt, {{true, R"({"a":1})"}, {false, ""}}, 64), ""},
      {"sql: refused", sql_values_breach(std::string("2 values for 1 placeholder"), {}, 64), ""},
      {"sql: refused without a reason", sql_values_breach(std::string(), {}, 64), "give a reason"},
      {"sql: refused with rows", sql_values_breach(std::string("no"), {{true, "{}"}}, 64), "no rows"},
      {"sql: a row not JSON", sql_values_breach(std::nullopt, {{true, R"({"a":)"}}, 64), "is JSON"},
      {"sql: a row past the cap", sql_values_breach(std::nullopt, {{false, std::string(65, 'a')}}, 64),
       "cap"},
  });
  using lrv::Error;
  using lrv::Result;
  using lrv::fuzzing::command_arg_breach;
  using nlohmann::json;
  const std::string refusal = std::string(lrv::fuzzing::command_arg_refusal) + "invalid type";
  expect_verdicts({
      {"args: a text", command_arg_breach(json("a"), Result<std::string>(std::string("a"))), ""},
      {"args: a refusal", command_arg_breach(json(1), Result<std::string>(Error{refusal})), ""},
      {"args: another refusal", command_arg_breach(json(1), Result<std::string>(Error{"bad"})),
       "reader's own"},
      {"args: a number read as text", command_arg_breach(json(1), Result<std::string>(std::string("1"))),
       "value given"},
      {"args: a text changed", command_arg_breach(json("a"), Result<std::string>(std::string("b"))),
       "value given"},
      {"args: a number", command_arg_breach(json(-5), Result<std::int32_t>(-5)), ""},
      {"args: a number wrapped", command_arg_breach(json(4'294'967'297u), Result<std::uint32_t>(1u)),
       "value given"},
      {"args: a sign dropped", command_arg_breach(json(-1), Result<std::uint64_t>(std::uint64_t{1})),
       "value given"},
      {"args: a fraction cut", command_arg_breach(json(1.5), Result<std::int64_t>(std::int64_t{1})),
       "value given"},
      {"args: a text read as a number", command_arg_breach(json("7"), Result<std::int64_t>(std::int64_t{7})),
       "value given"},
      {"args: a real", command_arg_breach(json(1.5), Result<double>(1.5)), ""},
      {"args: a boolean from a number", command_arg_breach(json(1), Result<bool>(true)), "value given"},
      {"args: null as none",
       command_arg_breach(json(nullptr), Result<std::optional<std::string>>(std::nullopt)), ""},
      {"args: a text as none",
       command_arg_breach(json("a"), Result<std::optional<std::string>>(std::nullopt)), "value given"},
      {"args: texts",
       command_arg_breach(json{"a", "b"},
                          Result<std::vector<std::string>>(std::vector<std::string>{"a", "b"})),
       ""},
      {"args: texts lost",
       command_arg_breach(json{"a", "b"}, Result<std::vector<std::string>>(std::vector<std::string>{"a"})),
       "value given"},
  });
}
