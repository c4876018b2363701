#include <fstream>
#include <map>

#include "tests/fake_terminal/code_page.h"
#include "tests/mql5_model/model_internal.h"
#include "tests/mql5_model/replace_file.h"

namespace lrv::mql5 {

namespace {

namespace fs = std::filesystem;
using fake::CodePage;

struct OpenFile {
  fs::path path;
  bool write = false;
  CodePage page = CodePage::utf8;
  std::string text;  // what a read sees, in the script's UTF-8
  size_t pos = 0;
};

std::map<int, OpenFile> files;
int next_handle = 1;

// A file name in the sandbox or the common folder; "\" separates folders. None for a name that
// leaves its folder.
std::optional<fs::path> file_path(const string& name, bool common) {
  Terminal& t = terminal();
  std::string relative = name;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  fs::path path = fs::path(relative).lexically_normal();
  if (relative.empty() || path.is_absolute() || (!path.empty() && *path.begin() == "..")) {
    set_error(ERR_WRONG_FILENAME);
    return std::nullopt;
  }
  return (common ? t.common_dir : t.sandbox_dir) / path;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool append_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
  return static_cast<bool>(out);
}

OpenFile* open_file(int handle) {
  ended_check();
  auto it = files.find(handle);
  return it == files.end() ? nullptr : &it->second;
}

}  // namespace

// FileOpen: "The file is opened in the folder of the client terminal in the subfolder
// MQL5\Files ... If FILE_COMMON is specified, the file is opened in the shared folder for all
// the client terminals \Terminal\Common\Files ... codepage: The value of the code page." And of
// the flags: FILE_ANSI "Strings of ANSI type (one byte symbols)", FILE_UNICODE "Strings of
// UNICODE type (two byte symbols)", the default. Readings taken: FILE_WRITE empties an existing
// file unless FILE_READ is given too and makes the missing folders of its name; FILE_READ alone
// needs the file (ERR_CANNOT_OPEN_FILE); a Unicode file starts with its byte-order mark FF FE; an
// ANSI file in a code page other than CP_UTF8 is in the terminal's Western page (code_page.h).
int FileOpen(const string& file_name, int open_flags, ushort, uint codepage) {
  ended_check();
  auto path = file_path(file_name, (open_flags & FILE_COMMON) != 0);
  if (!path) return INVALID_HANDLE;
  OpenFile file;
  file.path = *path;
  file.write = (open_flags & FILE_WRITE) != 0;
  file.page = !(open_flags & FILE_ANSI) ? CodePage::utf16
              : codepage == CP_UTF8     ? CodePage::utf8
                                        : CodePage::ansi;
  std::error_code ec;
  if (file.write) {
    fs::create_directories(file.path.parent_path(), ec);
    if (!(open_flags & FILE_READ) || !fs::exists(file.path)) {
      std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
      if (file.page == CodePage::utf16) out << "\xFF\xFE";
      if (!out) {
        set_error(ERR_CANNOT_OPEN_FILE);
        return INVALID_HANDLE;
      }
    }
  } else {
    if (!fs::is_regular_file(file.path, ec)) {
      set_error(ERR_CANNOT_OPEN_FILE);
      return INVALID_HANDLE;
    }
    file.text = fake::read_in_code_page(read_bytes(file.path), file.page);
  }
  int handle = next_handle++;
  files[handle] = std::move(file);
  return handle;
}

// FileClose: "Close the file previously opened by FileOpen()."
void FileClose(int file_handle) {
  ended_check();
  auto it = files.find(file_handle);
  if (it == files.end()) return;
  OpenFile file = std::move(it->second);
  files.erase(it);
  if (file.write && terminal().on_file_closed) terminal().on_file_closed(file.path);
}

// FileIsEnding: "Defines the end of a file in the process of reading ... The function returns
// true if the file end has been reached in the process of reading or moving of the file pointer."
bool FileIsEnding(int file_handle) {
  OpenFile* file = open_file(file_handle);
  return !file || file->pos >= file->text.size();
}

// FileReadString: "The function reads the string from the current position of a file pointer in a
// file ... When reading from a txt-file the string is read up to the line end" (its CR LF or LF
// not kept).
string FileReadString(int file_handle, int) {
  OpenFile* file = open_file(file_handle);
  if (!file || file->pos >= file->text.size()) return string();
  ++terminal().lines_read[file->path.filename().string()];
  size_t lf = file->text.find('\n', file->pos);
  size_t end = lf == std::string::npos ? file->text.size() : lf;
  std::string line = file->text.substr(file->pos, end - file->pos);
  file->pos = lf == std::string::npos ? file->text.size() : lf + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return string(line);
}

// FileWriteString: "The function writes the value of a string-type parameter into a BIN, CSV or
// TXT file starting from the current position of the file pointer. When writing to a CSV or TXT
// file: if there is a symbol in the string '\n' (LF) without previous character '\r' (CR), then
// before '\n' the missing '\r' is added ... Return Value: In case of success the function returns
// the number of bytes written." The bytes reach the file at once.
uint FileWriteString(int file_handle, const string& text_string, int) {
  OpenFile* file = open_file(file_handle);
  if (!file || !file->write) return 0;
  std::string bytes = fake::write_text_file(text_string, file->page);
  if (file->page == CodePage::utf16) bytes.erase(0, 2);
  return append_bytes(file->path, bytes) ? static_cast<uint>(bytes.size()) : 0;
}

// FileMove: "Moves a file from a local or shared folder to another folder ... common_flag: Flag
// determining the location of the file. If common_flag = FILE_COMMON, then the file is located
// in a shared folder for all client terminals ... mode_flags: ... If FILE_REWRITE is specified,
// the file is overwritten; the file will not be moved if a file with this name already exists
// and FILE_REWRITE is not specified." The move replaces the file in one step, so a reader sees
// the old file or the new one.
bool FileMove(const string& src_file_name, int common_flag, const string& dst_file_name, int mode_flags) {
  ended_check();
  auto src = file_path(src_file_name, (common_flag & FILE_COMMON) != 0);
  auto dst = file_path(dst_file_name, (mode_flags & FILE_COMMON) != 0);
  std::error_code ec;
  if (!src || !dst || !fs::is_regular_file(*src, ec)) {
    set_error(ERR_FILE_NOT_EXIST);
    return false;
  }
  if (fs::exists(*dst, ec) && !(mode_flags & FILE_REWRITE)) {
    set_error(ERR_CANNOT_OPEN_FILE);
    return false;
  }
  bool moved = replace_file(*src, *dst);
  if (!moved) set_error(ERR_CANNOT_OPEN_FILE);
  return moved;
}

// FileDelete: "Deletes the specified file in a local folder of the client terminal ... If
// common_flag=FILE_COMMON, then the function removes the file from the shared folder for all
// client terminals."
bool FileDelete(const string& file_name, int common_flag) {
  ended_check();
  auto path = file_path(file_name, (common_flag & FILE_COMMON) != 0);
  std::error_code ec;
  if (!path || !fs::remove(*path, ec)) {
    set_error(ERR_FILE_NOT_EXIST);
    return false;
  }
  return true;
}

}  // namespace lrv::mql5
