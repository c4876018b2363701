#pragma once

#include <string>
#include <string_view>

namespace lrv {

// Bytes of windows-1251 (Cyrillic) as UTF-8.
std::string windows1251_text(std::string_view bytes);

// Bytes of windows-1252 (Western) as UTF-8; the five bytes it leaves undefined become the C1
// controls of the same value.
std::string windows1252_text(std::string_view bytes);

// Whether single-byte text reads as Cyrillic: more of its letters above 0x7F stand in words made
// of such letters alone (as windows-1251 words do) than in words that mix them with ASCII letters
// (as accented Western words do). Words of one letter are not counted.
bool cyrillic_dominates(std::string_view bytes);

}  // namespace lrv
