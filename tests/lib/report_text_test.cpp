/*
 * Checks how the bytes of a saved report become UTF-8 text. The first test runs a table of short
 * byte strings through decode_report_text, covering marks, declared charsets, zero bytes and
 * guesses from the letters alone. The other two take a whole Russian report from the fixtures
 * folder and compare its readings in other encodings with the reading of its UTF-16LE file. The
 * helpers at the top build the big-endian and windows-1251 bytes, so the expected text stays in
 * UTF-8 throughout.
 */
#include "lib/report_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "lib/text_codec.h"

using lrv::decode_report_text;

namespace {

using B = std::string;

// "Отчёт №1 €" in windows-1251.
const B russian_1251 =
    "\xCE\xF2\xF7\xB8\xF2 \xB9"
    "1 \x88";
// The UTF-8 reading of russian_1251. The comparisons hold only while this source is compiled with
// UTF-8 literals.
const B russian = "Отчёт №1 €";

// Swaps the two bytes of each little-endian unit, so 3C 00 for "<" becomes 00 3C. No mark is
// added: a case that wants one puts FE FF in front.
B utf16be(const B& text) {
  B le = lrv::encode_utf16le(text);
  for (std::size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
  return le;
}

// The project's Russian MetaTrader 4 report as the terminal saves it in its own code page:
// the text re-encoded to windows-1251 and the declaration changed to match.
B windows1251_of(const B& utf8) {
  B out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(utf8[i++]);
      continue;
    }
    // A two-byte sequence gives five bits and then six: D0 9E is 0x10 << 6 | 0x1E = U+041E, which
    // the range below maps to 0xC0 + 0x0E = 0xCE. The lead of a three-byte sequence gives at most
    // 0x3FF this way, so it ends in the failure below.
    char32_t c = ((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
    i += 2;
    if (c >= 0x0410 && c <= 0x044F) {
      out.push_back(static_cast<char>(0xC0 + (c - 0x0410)));
    } else if (c == 0x0401 || c == 0x0451) {
      // These two letters lie outside the unbroken run U+0410 to U+044F, so each needs its own
      // byte.
      out.push_back(c == 0x0401 ? '\xA8' : '\xB8');
    } else {
      ADD_FAILURE() << "no windows-1251 byte for U+" << std::hex << static_cast<unsigned>(c);
    }
  }
  return out;
}

}  // namespace

// Where two signs disagree the earlier one wins: a UTF-16 mark beats a declared windows-1251, and
// bytes that are valid UTF-8 beat that declaration too.
TEST(ReportText, DecodesByMarkThenZeroBytesThenUtf8ThenDeclarationThenLetters) {
  struct Case {
    const char* name;
    B bytes;
    // No value means the bytes are refused, as for a UTF-16 mark followed by the lone surrogate
    // D800.
    std::optional<B> text;
  };
  // Literals are split after an escape such as \xFF when the next character is a hex digit, which
  // the escape would swallow. The last case passes its length, because its zero byte would
  // otherwise end the string.
  const std::vector<Case> cases = {
      {"UTF-8 mark", "\xEF\xBB\xBF" + russian, russian},
      {"UTF-16LE mark", "\xFF\xFE" + lrv::encode_utf16le(russian), russian},
      {"UTF-16BE mark", "\xFE\xFF" + utf16be(russian), russian},
      {"UTF-16LE mark over a declared windows-1251",
       "\xFF\xFE" + lrv::encode_utf16le("<meta charset=windows-1251>" + russian),
       "<meta charset=windows-1251>" + russian},
      {"declared windows-1251", "<meta charset=\"windows-1251\">" + russian_1251,
       "<meta charset=\"windows-1251\">" + russian},
      {"declared in content, upper case",
       "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=Windows-1251\">" + russian_1251,
       "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=Windows-1251\">" + russian},
      {"declared cp1251", "<meta charset='cp1251'>" + russian_1251, "<meta charset='cp1251'>" + russian},
      {"declared UTF-8", "<meta charset=utf-8>" + russian, "<meta charset=utf-8>" + russian},
      {"declared UTF-16LE without a mark", lrv::encode_utf16le("<meta charset=utf-16le>" + russian),
       "<meta charset=utf-16le>" + russian},
      {"declared UTF-16BE without a mark", utf16be("<meta charset=utf-16be>" + russian),
       "<meta charset=utf-16be>" + russian},
      {"declared UTF-16 in a file of one byte per character", "<meta charset=utf-16>" + russian,
       "<meta charset=utf-16>" + russian},
      {"an unknown declaration", "<meta charset=koi8-u>abc", "<meta charset=koi8-u>abc"},
      {"UTF-16LE without a mark or a declaration", lrv::encode_utf16le("<p>" + russian + "</p>"),
       "<p>" + russian + "</p>"},
      {"UTF-16BE without a mark or a declaration", utf16be("<p>" + russian + "</p>"),
       "<p>" + russian + "</p>"},
      {"UTF-8 declared windows-1251", "<meta charset=windows-1251>" + russian,
       "<meta charset=windows-1251>" + russian},
      {"UTF-8 cut short at the end", "<p>" + russian + "\xD0", "<p>" + russian + "\xEF\xBF\xBD"},
      {"declared UTF-8 with a bad byte",
       "<meta charset=utf-8>a\xFF"
       "b",
       "<meta charset=utf-8>a\xEF\xBF\xBD"
       "b"},
      {"declared windows-1252", "<meta charset=windows-1252>\xC0\xC1\xC2 \x80",
       "<meta charset=windows-1252>ÀÁÂ €"},
      {"declared ISO-8859-1 reads as windows-1252", "<meta charset=iso-8859-1>caf\xE9 \x93x\x94",
       "<meta charset=iso-8859-1>café “x”"},
      {"nothing declared, Cyrillic words: windows-1251", "<td>" + russian_1251 + "</td>",
       "<td>" + russian + "</td>"},
      {"nothing declared, accented Western words: windows-1252",
       "<td>Modellierungsqualit\xE4t</td><td>M\xFCnchen \xE0 Gro\xDF</td>",
       "<td>Modellierungsqualität</td><td>München à Groß</td>"},
      {"nothing declared, a lone bad byte: windows-1252",
       "a\xFF"
       "b",
       "aÿb"},
      {"trimmed", "  \n<p>x</p>\r\n", "<p>x</p>"},
      {"UTF-16LE mark with a lone surrogate", B("\xFF\xFE\x00\xD8", 4), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_report_text(c.bytes), c.text) << c.name;
}

TEST(ReportText, RussianMt4ReportInWindows1251ReadsAsTheUtf16One) {
  // Binary mode keeps the zero bytes and line ends as they are in the file.
  std::ifstream in(LRV_PAGE_FIXTURES "/mt4-ru-utf16le.html", std::ios::binary);
  B utf16(std::istreambuf_iterator<char>(in), {});
  auto text = decode_report_text(utf16);
  ASSERT_TRUE(text);
  B declared = "charset=utf-16";
  auto at = text->find(declared);
  ASSERT_NE(at, B::npos);
  B local = *text;
  // The declaration has to name the new code page before the text is re-encoded; local is then
  // both the source of the bytes and the expected reading.
  local.replace(at, declared.size(), "charset=windows-1251");
  EXPECT_EQ(decode_report_text(windows1251_of(local)), local);
  // read as UTF-8 the way it was before, the Russian labels are lost
  EXPECT_NE(lrv::utf8_lossy(windows1251_of(local)), local);
}

// The project's Russian MetaTrader 4 report saved three more ways: in windows-1251 with no charset
// in its head (as the terminal writes it), in UTF-16LE without a mark, and in UTF-8 labelled
// windows-1251. Each reads as the UTF-16 one, from its body on.
TEST(ReportText, RussianMt4ReportReadsAlikeInEveryEncoding) {
  auto read = [](const char* name) {
    std::ifstream in(std::string(LRV_PAGE_FIXTURES "/") + name, std::ios::binary);
    return B(std::istreambuf_iterator<char>(in), {});
  };
  // Gives an empty string both for a refused text and for one without a body tag.
  auto body = [](const std::optional<B>& text) {
    return text && text->find("<body") != B::npos ? text->substr(text->find("<body")) : B();
  };
  auto original = decode_report_text(read("mt4-ru-utf16le.html"));
  // Without this check two empty bodies would compare equal below and the test would pass on
  // nothing.
  ASSERT_NE(body(original).find("Начальный депозит"), B::npos);
  for (const char* name :
       {"mt4-ru-1251.html", "mt4-ru-utf16le-nomark.html", "mt4-ru-utf8-labelled-1251.html"}) {
    EXPECT_EQ(body(decode_report_text(read(name))), body(original)) << name;
  }
}
