// A stand-in for a MetaTrader 5 installation in tests: copied into a folder
// as "terminal64.exe" and "metaeditor64.exe", it acts as the one it is
// started as, following the settings in "fake_terminal.conf" beside it.
#include <string>
#include <vector>

#include "compiler.h"
#include "fake_settings.h"
#include "terminal.h"

int main(int argc, char** argv) {
  std::string self = lrv::fake::program_path();
  std::string name = self.substr(self.find_last_of(lrv::fake::path_separators) + 1);
  std::vector<std::string> args(argv + 1, argv + argc);
  lrv::fake::FakeSettings settings = lrv::fake::load_settings(lrv::fake::program_dir());
  if (name.rfind("metaeditor", 0) == 0) return lrv::fake::run_compiler(settings, args);
  lrv::fake::choose_data_folder(settings, args);
  return lrv::fake::run_terminal(settings, args);
}
