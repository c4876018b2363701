#pragma once

// The MQL5 types, constants and functions the scripts in mql5/ use, for their C++ text
// (mql5_to_cpp.h). The functions act on the terminal state of model_terminal.h; each one's
// comment in the model's sources quotes the MQL5 reference passage it follows.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lrv::mql5 {

using mql_long = std::int64_t;
using ulong = std::uint64_t;
using uint = std::uint32_t;
using ushort = std::uint16_t;
using uchar = std::uint8_t;
using datetime = std::int64_t;

// Text of a number joined to a string: integers in decimal, doubles with up to 16 significant
// digits, bools as true or false.
std::string number_text(mql_long v);
std::string number_text(double v);

// An MQL5 string, held as UTF-8. Numbers join it as text, as in MQL5.
class string : public std::string {
 public:
  using std::string::string;
  string() = default;
  string(const std::string& s) : std::string(s) {}
  string(std::string&& s) : std::string(std::move(s)) {}
};

inline string operator+(const string& a, const string& b) {
  return string(static_cast<const std::string&>(a) + static_cast<const std::string&>(b));
}
template <class T>
requires std::is_arithmetic_v<T> string operator+(const string& a, T v) {
  if constexpr (std::is_floating_point_v<T>)
    return a + string(number_text(static_cast<double>(v)));
  else if constexpr (std::is_same_v<T, bool>)
    return a + string(v ? "true" : "false");
  else
    return a + string(number_text(static_cast<mql_long>(v)));
}
template <class T>
requires std::is_arithmetic_v<T> string operator+(T v, const string& b) { return string() + v + b; }

// Raised when the script does what ends it in a terminal (an array index out of range) or the
// terminal ends it (3 seconds after a stop, or at TerminalClose's end of the terminal).
struct ScriptEnded {
  std::string why;
};

// A dynamic array (`T name[]`); an index outside it ends the script, as the terminal's
// "array out of range" critical error does. `items` hold the elements in their order in memory;
// an array set as a series (ArraySetAsSeries) indexes them from the end.
template <class T>
class array {
 public:
  T& operator[](mql_long i) {
    if (i < 0 || static_cast<size_t>(i) >= items.size()) throw ScriptEnded{"array out of range"};
    return items[series ? items.size() - 1 - static_cast<size_t>(i) : static_cast<size_t>(i)];
  }
  const T& operator[](mql_long i) const { return const_cast<array&>(*this)[i]; }

  std::vector<T> items;
  size_t reserved = 0;
  bool series = false;
};

struct MqlRates {
  datetime time = 0;
  double open = 0, high = 0, low = 0, close = 0;
  mql_long tick_volume = 0;
  int spread = 0;
  mql_long real_volume = 0;
};

struct MqlTick {
  datetime time = 0;
  double bid = 0, ask = 0, last = 0;
  ulong volume = 0;
  mql_long time_msc = 0;
  uint flags = 0;
  double volume_real = 0;
};

enum ENUM_TIMEFRAMES { PERIOD_CURRENT = 0, PERIOD_M1 = 1, PERIOD_H1 = 16385 };
enum ENUM_SERIES_INFO_INTEGER {
  SERIES_BARS_COUNT,
  SERIES_FIRSTDATE,
  SERIES_LASTBAR_DATE,
  SERIES_SERVER_FIRSTDATE,
  SERIES_TERMINAL_FIRSTDATE,
  SERIES_SYNCHRONIZED
};
enum ENUM_TERMINAL_INFO_INTEGER { TERMINAL_CONNECTED, TERMINAL_MAXBARS };
enum ENUM_ACCOUNT_INFO_INTEGER { ACCOUNT_LOGIN };
enum ENUM_ACCOUNT_INFO_STRING { ACCOUNT_SERVER };
enum ENUM_SYMBOL_INFO_INTEGER { SYMBOL_SELECT, SYMBOL_CUSTOM, SYMBOL_DIGITS, SYMBOL_EXIST };
enum ENUM_SYMBOL_INFO_DOUBLE { SYMBOL_POINT };
enum ENUM_SYMBOL_INFO_STRING { SYMBOL_PATH };

constexpr int INVALID_HANDLE = -1;
constexpr int WHOLE_ARRAY = -1;
constexpr int FILE_READ = 1, FILE_WRITE = 2, FILE_BIN = 4, FILE_CSV = 8, FILE_TXT = 16, FILE_ANSI = 32,
              FILE_UNICODE = 64, FILE_SHARE_READ = 128, FILE_SHARE_WRITE = 256, FILE_REWRITE = 512,
              FILE_COMMON = 4096;
constexpr uint CP_ACP = 0, CP_UTF8 = 65001;
constexpr int COPY_TICKS_INFO = 1, COPY_TICKS_TRADE = 2, COPY_TICKS_ALL = -1;
constexpr uint TICK_FLAG_BID = 2, TICK_FLAG_ASK = 4, TICK_FLAG_LAST = 8, TICK_FLAG_VOLUME = 16;
constexpr int TIME_DATE = 1, TIME_MINUTES = 2, TIME_SECONDS = 4;

constexpr int ERR_NOT_ENOUGH_MEMORY = 4004, ERR_MARKET_UNKNOWN_SYMBOL = 4301, ERR_HISTORY_NOT_FOUND = 4401,
              ERR_HISTORY_TIMEOUT = 4403, ERR_WRONG_FILENAME = 5002, ERR_CANNOT_OPEN_FILE = 5004,
              ERR_FILE_BINSTRINGSIZE = 5016, ERR_FILE_NOT_EXIST = 5019, ERR_NOT_CUSTOM_SYMBOL = 5300,
              ERR_CUSTOM_SYMBOL_WRONG_NAME = 5301, ERR_CUSTOM_SYMBOL_NAME_LONG = 5302,
              ERR_CUSTOM_SYMBOL_PATH_LONG = 5303, ERR_CUSTOM_SYMBOL_EXIST = 5304,
              ERR_CUSTOM_SYMBOL_ERROR = 5305, ERR_CUSTOM_SYMBOL_SELECTED = 5306,
              ERR_CUSTOM_SYMBOL_PROPERTY_WRONG = 5307, ERR_CUSTOM_SYMBOL_PARAMETER_ERROR = 5308,
              ERR_CUSTOM_SYMBOL_PARAMETER_LONG = 5309, ERR_CUSTOM_TICKS_WRONG_ORDER = 5310;

// Arrays
template <class T>
int ArraySize(const array<T>& a) {
  return static_cast<int>(a.items.size());
}
// ArraySetAsSeries: "The function sets the AS_SERIES flag to a selected object of a dynamic array,
// and elements will be indexed like in timeseries ... Return Value: The function returns true on
// success, otherwise - false." The copy functions fill the memory order oldest first, so a series
// answers its newest element at index 0.
template <class T>
bool ArraySetAsSeries(array<T>& a, bool flag) {
  a.series = flag;
  return true;
}
bool array_resize_fails();
template <class T>
int ArrayResize(array<T>& a, int new_size, int reserve_size = 0) {
  if (new_size < 0 || array_resize_fails()) return -1;
  a.items.resize(static_cast<size_t>(new_size));
  a.reserved = static_cast<size_t>(new_size + (reserve_size > 0 ? reserve_size : 0));
  return new_size;
}

// Strings and numbers
string IntegerToString(mql_long number, int str_len = 0, ushort fill_symbol = ' ');
string DoubleToString(double value, int digits = 8);
string TimeToString(datetime value, int mode = TIME_DATE | TIME_MINUTES);
mql_long StringToInteger(const string& value);
double StringToDouble(const string& value);
int StringSplit(const string& text, ushort separator, array<string>& result);
int StringFind(const string& text, const string& match, int start_pos = 0);
string StringSubstr(const string& text, int start_pos, int length = -1);
int StringLen(const string& text);
double NormalizeDouble(double value, int digits);
double MathPow(double base, double exponent);
double MathAbs(double value);
double MathCeil(double value);
double MathRound(double value);
template <class A, class B>
std::common_type_t<A, B> MathMax(A a, B b) {
  return a > b ? a : b;
}
template <class A, class B>
std::common_type_t<A, B> MathMin(A a, B b) {
  return a < b ? a : b;
}

// State of the program and the terminal
int GetLastError();
void ResetLastError();
bool IsStopped();
void Sleep(int milliseconds);
bool TerminalClose(int ret_code);
int TerminalInfoInteger(ENUM_TERMINAL_INFO_INTEGER property);
mql_long AccountInfoInteger(ENUM_ACCOUNT_INFO_INTEGER property);
string AccountInfoString(ENUM_ACCOUNT_INFO_STRING property);
datetime TimeCurrent();

// Symbols
int SymbolsTotal(bool selected);
string SymbolName(int pos, bool selected);
bool SymbolSelect(const string& name, bool select);
bool SymbolExist(const string& name, bool& is_custom);
mql_long SymbolInfoInteger(const string& name, ENUM_SYMBOL_INFO_INTEGER property);
double SymbolInfoDouble(const string& name, ENUM_SYMBOL_INFO_DOUBLE property);
string SymbolInfoString(const string& name, ENUM_SYMBOL_INFO_STRING property);

// Custom symbols
bool CustomSymbolCreate(const string& symbol_name, const string& symbol_path = string(),
                        const string& symbol_origin = string());
bool CustomSymbolSetInteger(const string& symbol_name, ENUM_SYMBOL_INFO_INTEGER property, mql_long value);
bool CustomSymbolSetDouble(const string& symbol_name, ENUM_SYMBOL_INFO_DOUBLE property, double value);
int CustomTicksAdd(const string& symbol, const array<MqlTick>& ticks, uint count = WHOLE_ARRAY);
int CustomTicksReplace(const string& symbol, mql_long from_msc, mql_long to_msc, const array<MqlTick>& ticks,
                       uint count = WHOLE_ARRAY);
int CustomTicksDelete(const string& symbol, mql_long from_msc, mql_long to_msc);
int CustomRatesDelete(const string& symbol, datetime from, datetime to);

// Charts
mql_long ChartOpen(const string& symbol, ENUM_TIMEFRAMES period);
bool ChartClose(mql_long chart_id = 0);
void ChartRedraw(mql_long chart_id = 0);

// Series
mql_long SeriesInfoInteger(const string& symbol_name, ENUM_TIMEFRAMES timeframe,
                           ENUM_SERIES_INFO_INTEGER prop_id);
int Bars(const string& symbol_name, ENUM_TIMEFRAMES timeframe);
int CopyRates(const string& symbol_name, ENUM_TIMEFRAMES timeframe, datetime start_time, datetime stop_time,
              array<MqlRates>& rates_array);
int CopyRates(const string& symbol_name, ENUM_TIMEFRAMES timeframe, int start_pos, int count,
              array<MqlRates>& rates_array);
int CopyTicks(const string& symbol_name, array<MqlTick>& ticks_array, uint flags = COPY_TICKS_ALL,
              ulong from = 0, uint count = 0);
int CopyTicksRange(const string& symbol_name, array<MqlTick>& ticks_array, uint flags = COPY_TICKS_ALL,
                   ulong from_msc = 0, ulong to_msc = 0);

// Files
int FileOpen(const string& file_name, int open_flags, ushort delimiter = '\t', uint codepage = CP_ACP);
void FileClose(int file_handle);
void FileFlush(int file_handle);
bool FileIsEnding(int file_handle);
string FileReadString(int file_handle, int length = -1);
uint FileWriteString(int file_handle, const string& text_string, int length = -1);
bool FileMove(const string& src_file_name, int common_flag, const string& dst_file_name, int mode_flags);
bool FileDelete(const string& file_name, int common_flag = 0);

}  // namespace lrv::mql5

namespace lrv::mql5::scripts {

// The scripts of mql5/, each run as the terminal runs it: its OnStart; and each one's text.
void export_history();
void export_symbols();
void import_history();
std::string_view export_history_source();
std::string_view export_symbols_source();
std::string_view import_history_source();

}  // namespace lrv::mql5::scripts
