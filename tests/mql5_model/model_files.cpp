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
  int flags = 0;
  CodePage page = CodePage::utf8;
  char delimiter = '\t';
  // The file as the script sees it: its bytes when opened, with what the script wrote since.
  // The bytes reach the disk only at FileFlush or FileClose.
  std::string bytes;
  size_t pos = 0;
  bool dirty = false;

  bool text() const { return (flags & (FILE_TXT | FILE_CSV)) != 0; }
};

std::map<int, OpenFile> files;
int next_handle = 1;

const std::string utf16_mark = "\xFF\xFE";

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

bool put_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

OpenFile* open_file(int handle) {
  ended_check();
  auto it = files.find(handle);
  return it == files.end() ? nullptr : &it->second;
}

bool is_open(const fs::path& path) {
  for (const auto& [handle, file] : files) {
    if (file.path == path) return true;
  }
  return false;
}

// Whether an open of the path with these flags is refused by a handle already open on it: each
// side's access must be shared by the other.
bool share_refused(const fs::path& path, int flags) {
  auto refuses = [](int open, int asked) {
    return ((asked & FILE_READ) && !(open & FILE_SHARE_READ)) ||
           ((asked & FILE_WRITE) && !(open & FILE_SHARE_WRITE));
  };
  for (const auto& [handle, file] : files) {
    if (file.path == path && (refuses(file.flags, flags) || refuses(flags, file.flags))) return true;
  }
  return false;
}

// The one type flag that counts: FILE_CSV over FILE_BIN over FILE_TXT, FILE_CSV without any.
int file_type(int flags) {
  if ((flags & FILE_CSV) || !(flags & (FILE_BIN | FILE_TXT))) return FILE_CSV;
  return (flags & FILE_BIN) ? FILE_BIN : FILE_TXT;
}

void flush(OpenFile& file) {
  if (file.dirty) put_bytes(file.path, file.bytes);
  file.dirty = false;
}

// A text line ends at CR LF, in the file's code page.
std::string line_end(CodePage page) { return page == CodePage::utf16 ? std::string("\r\0\n\0", 4) : "\r\n"; }

std::string delimiter_bytes(const OpenFile& file) {
  std::string d(1, file.delimiter);
  return file.page == CodePage::utf16 ? d + '\0' : d;
}

// The file's name in its folder, as Terminal::placed and Terminal::held_open give it.
std::string folder_name(const fs::path& path) {
  Terminal& t = terminal();
  fs::path in_common = path.lexically_relative(t.common_dir);
  bool common = !in_common.empty() && *in_common.begin() != "..";
  return (common ? in_common : path.lexically_relative(t.sandbox_dir)).generic_string();
}

void close(std::map<int, OpenFile>::iterator it) {
  OpenFile file = std::move(it->second);
  files.erase(it);
  flush(file);
  if (!(file.flags & FILE_WRITE)) return;
  terminal().placed.push_back(folder_name(file.path));
  if (terminal().on_file_closed) terminal().on_file_closed(file.path);
}

}  // namespace

// FileOpen: "The file is opened in the folder of the client terminal in the subfolder
// MQL5\Files ... If FILE_COMMON is specified, the file is opened in the shared folder for all
// the client terminals \Terminal\Common\Files ... codepage: The value of the code page." And of
// the flags: FILE_BIN "Binary read/write mode (without string to string conversion)", FILE_TXT
// "Simple text file (the same as csv file, but without taking into account the separators)",
// FILE_ANSI "Strings of ANSI type (one byte symbols)", FILE_UNICODE "Strings of UNICODE type (two
// byte symbols)", FILE_SHARE_READ "Shared access for reading from several programs",
// FILE_SHARE_WRITE "Shared access for writing from several programs". And of the flags' priority: "The
// highest priority is of FILE_CSV, then goes FILE_BIN, and FILE_TXT is of lowest priority ... FILE_UNICODE is
// of a higher priority than FILE_ANSI ... If neither FILE_CSV, nor FILE_BIN, nor FILE_TXT is specified,
// FILE_CSV is implied." Readings taken: a file already open refuses a second open (ERR_CANNOT_OPEN_FILE)
// unless each handle shares the other's access, as Windows' sharing modes do, so a file open for
// reading without FILE_SHARE_WRITE cannot be opened for writing; a file is text with FILE_TXT or
// FILE_CSV as they rank; FILE_WRITE alone empties an existing file, while FILE_READ|FILE_WRITE keeps its
// bytes with the pointer at the start, so a write goes over them from there; FILE_WRITE makes the missing
// folders of the name; FILE_READ alone needs the file (ERR_CANNOT_OPEN_FILE); a Unicode text file starts with
// its byte-order mark FF FE; an ANSI file in a code page other than CP_UTF8 is in the terminal's Western page
// (code_page.h).
int FileOpen(const string& file_name, int open_flags, ushort delimiter, uint codepage) {
  ended_check();
  auto path = file_path(file_name, (open_flags & FILE_COMMON) != 0);
  if (!path) return INVALID_HANDLE;
  if (share_refused(*path, open_flags)) {
    set_error(ERR_CANNOT_OPEN_FILE);
    return INVALID_HANDLE;
  }
  OpenFile file;
  file.path = *path;
  file.flags = (open_flags & ~(FILE_CSV | FILE_BIN | FILE_TXT)) | file_type(open_flags);
  file.delimiter = static_cast<char>(delimiter);
  file.page = (open_flags & FILE_UNICODE) || !(open_flags & FILE_ANSI) ? CodePage::utf16
              : codepage == CP_UTF8                                    ? CodePage::utf8
                                                                       : CodePage::ansi;
  std::error_code ec;
  bool unicode_text = file.text() && file.page == CodePage::utf16;
  if (file.flags & FILE_WRITE) {
    fs::create_directories(file.path.parent_path(), ec);
    bool keep = (file.flags & FILE_READ) && fs::is_regular_file(file.path, ec);
    file.bytes = keep ? read_bytes(file.path) : (unicode_text ? utf16_mark : "");
    if (!keep && !put_bytes(file.path, file.bytes)) {
      set_error(ERR_CANNOT_OPEN_FILE);
      return INVALID_HANDLE;
    }
  } else {
    if (!fs::is_regular_file(file.path, ec)) {
      set_error(ERR_CANNOT_OPEN_FILE);
      return INVALID_HANDLE;
    }
    file.bytes = read_bytes(file.path);
  }
  if (unicode_text && file.bytes.starts_with(utf16_mark)) file.pos = 2;
  int handle = next_handle++;
  files[handle] = std::move(file);
  return handle;
}

// FileClose: "Close the file previously opened by FileOpen()." And FileFlush: "If the function
// is not used, part of the data that has not been stored in the disk yet, will be forcibly
// written there only when the file is closed using FileClose() function."
void FileClose(int file_handle) {
  ended_check();
  auto it = files.find(file_handle);
  if (it != files.end()) close(it);
}

// FileFlush: "Writes to a disk all data remaining in the input/output file buffer ... When
// writing to a file, the data may be actually found there only after some time." The model
// keeps every write until FileFlush or FileClose.
void FileFlush(int file_handle) {
  if (OpenFile* file = open_file(file_handle)) flush(*file);
}

// Reading taken: the terminal closes the files a program left open when the program ends.
void close_left_files() {
  while (!files.empty()) close(files.begin());
}

// FileIsEnding: "Defines the end of a file in the process of reading ... The function returns
// true if the file end has been reached in the process of reading or moving of the file pointer."
bool FileIsEnding(int file_handle) {
  OpenFile* file = open_file(file_handle);
  return !file || file->pos >= file->bytes.size();
}

// FileReadString: "When reading from a bin-file. the length of a string to read must be
// specified. When reading from a txt-file the string length is not required, and the string will
// be read from the current position to the line feed character "\r\n". When reading from a
// csv-file, the string length isn't required also, the string will be read from the current
// position till the nearest delimiter or till the text string end character." Readings taken: a
// line ends only at CR LF (a bare LF stays in it), and the CR LF is not kept; a bin-file read
// without a length answers an empty string, moves nothing and sets ERR_FILE_BINSTRINGSIZE; a
// length counts characters of the file's code page.
string FileReadString(int file_handle, int length) {
  OpenFile* file = open_file(file_handle);
  if (!file || !(file->flags & FILE_READ) || file->pos >= file->bytes.size()) return string();
  ++terminal().lines_read[file->path.filename().string()];
  const std::string& bytes = file->bytes;
  size_t width = file->page == CodePage::utf16 ? 2 : 1;
  size_t end = bytes.size(), next = bytes.size();
  if (length > 0) {
    end = next = std::min(bytes.size(), file->pos + static_cast<size_t>(length) * width);
  } else if (!file->text()) {
    set_error(ERR_FILE_BINSTRINGSIZE);
    return string();
  } else {
    std::vector<std::string> stops{line_end(file->page)};
    if (file->flags & FILE_CSV) stops.push_back(delimiter_bytes(*file));
    for (const std::string& stop : stops) {
      for (size_t at = bytes.find(stop, file->pos); at != std::string::npos; at = bytes.find(stop, at + 1)) {
        if ((at - file->pos) % width != 0) continue;
        if (at < end) {
          end = at;
          next = at + stop.size();
        }
        break;
      }
    }
  }
  std::string line = bytes.substr(file->pos, end - file->pos);
  file->pos = next;
  return string(fake::read_in_code_page(line, file->page));
}

// FileWriteString: "The function writes the value of a string-type parameter into a BIN, CSV or
// TXT file starting from the current position of the file pointer. When writing to a CSV or TXT
// file: if there is a symbol in the string '\n' (LF) without previous character '\r' (CR), then
// before '\n' the missing '\r' is added ... Return Value: In case of success the function returns
// the number of bytes written." The bytes go over the file's from the pointer on, and reach the
// disk at FileFlush or FileClose.
uint FileWriteString(int file_handle, const string& text_string, int) {
  OpenFile* file = open_file(file_handle);
  if (!file || !(file->flags & FILE_WRITE)) return 0;
  std::string bytes = file->text() ? fake::write_text_file(text_string, file->page)
                                   : fake::write_in_code_page(text_string, file->page);
  if (file->page == CodePage::utf16 && bytes.starts_with(utf16_mark)) bytes.erase(0, 2);
  file->bytes.replace(file->pos, std::min(bytes.size(), file->bytes.size() - file->pos), bytes);
  file->pos += bytes.size();
  file->dirty = true;
  return static_cast<uint>(bytes.size());
}

// FileMove: "Moves a file from a local or shared folder to another folder ... common_flag: Flag
// determining the location of the file. If common_flag = FILE_COMMON, then the file is located
// in a shared folder for all client terminals ... mode_flags: ... If FILE_REWRITE is specified,
// the file is overwritten; the file will not be moved if a file with this name already exists
// and FILE_REWRITE is not specified." And of copying and moving (the MQL5 book): "Copying may
// fail if the source or destination file is occupied (opened)". Readings taken: a file the
// script holds open, as source or destination, is not moved (ERR_CANNOT_OPEN_FILE), nor one that
// another program holds open (Terminal::held_open); the move replaces the file in one step, so a
// reader sees the old file or the new one.
bool FileMove(const string& src_file_name, int common_flag, const string& dst_file_name, int mode_flags) {
  ended_check();
  auto src = file_path(src_file_name, (common_flag & FILE_COMMON) != 0);
  auto dst = file_path(dst_file_name, (mode_flags & FILE_COMMON) != 0);
  std::error_code ec;
  if (!src || !dst || !fs::is_regular_file(*src, ec)) {
    set_error(ERR_FILE_NOT_EXIST);
    return false;
  }
  if ((fs::exists(*dst, ec) && !(mode_flags & FILE_REWRITE)) || is_open(*src) || is_open(*dst) ||
      ((mode_flags & FILE_COMMON) && terminal().held_open.contains(folder_name(*dst)))) {
    set_error(ERR_CANNOT_OPEN_FILE);
    return false;
  }
  bool moved = replace_file(*src, *dst);
  if (!moved) set_error(ERR_CANNOT_OPEN_FILE);
  if (moved) terminal().placed.push_back(folder_name(*dst));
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
