// The check, the scan and every clear reach the cache's own files of a symbol folder and nothing
// foreign beside them: links, FIFOs, files and folders of other names at any depth; what stands at a
// cache file's name and is no file is named by the check and the clears, and stays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "duka/cache/cache_check.h"
#include "duka/cache/cache_clear.h"
#include "duka/cache/cache_scan.h"
#include "duka/cache/coverage.h"
#include "tests/duka/maintenance_fixtures.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;
using lrv::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> check_feeds(const DukaCheck& check) {
  std::vector<std::string> out;
  for (const auto& b : check.broken)
    out.push_back(b.feed + " " + b.kind + " " + std::to_string(b.start_unix));
  return out;
}

}  // namespace

TEST(CacheTree, ALinkAnywhereIsForeignAndTheSymbolsOwnFilesAreReached) {
  for (const char* at :
       {"GBPUSD/photos", "GBPUSD/2024/photos", "GBPUSD/2024/00/photos", "GBPUSD/2024/00/05/photos"}) {
    SCOPED_TRACE(at);
    TempFolder tmp, outside;
    const auto cache = tmp.path() / "cache";
    write_raw(outside.path() / "pic.jpg", {1, 2, 3});
    write_raw(outside.path() / "2024/00/05/13.fxtick", counted(0, 0));
    write_raw(cache / "GBPUSD/2024/00/05/13.fxtick", counted(1, 28));
    write_raw(cache / "GBPUSD/2024/00/05/14.fxtick", {1, 2, 3});  // broken
    write_raw(cache / "GBPUSD/2024/00/05_min1.lrv1", counted(0, 0));
    fs::create_directories(cache / at);
    fs::remove(cache / at);
    fs::create_directory_symlink(outside.path(), cache / at);

    auto check = check_cache_dir(cache, std::nullopt);
    ASSERT_TRUE(check) << check.error;
    EXPECT_EQ(check.value->checked, 3u);
    EXPECT_EQ(check_feeds(*check.value),
              std::vector<std::string>{"GBPUSD ticks " + std::to_string(utc(2024, 1, 5, 14))});

    auto scan = scan_cache_dir(cache);
    ASSERT_TRUE(scan) << scan.error;
    ASSERT_EQ(scan.value->symbols.size(), 1u);
    EXPECT_EQ(scan.value->symbols[0].tick_files, 1u);
    EXPECT_EQ(scan.value->symbols[0].m1_files, 1u);

    auto cleared = clear_symbol(cache, "GBPUSD", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(cleared) << cleared.error;
    EXPECT_EQ(*cleared.value, 2u);
    EXPECT_FALSE(fs::exists(cache / "GBPUSD/2024/00/05/13.fxtick"));
    EXPECT_TRUE(fs::is_symlink(cache / at));
    EXPECT_TRUE(fs::exists(outside.path() / "pic.jpg"));
    EXPECT_TRUE(fs::exists(outside.path() / "2024/00/05/13.fxtick"));
  }
}

TEST(CacheTree, OnlyFoldersNamedAsTheCacheWritesThemAreItsOwn) {
  TempFolder tmp;
  const auto sym = tmp.path() / "EURUSD";
  write_raw(sym / "2024/00/05/13.fxtick", counted(0, 0));
  const std::vector<const char*> foreign = {
      "02024/00/05/13.fxtick", "+2024/00/05/13.fxtick", "2024/+01/05/13.fxtick",
      "2024/1/05/13.fxtick",   "2024/00/5/13.fxtick",   "2024/00/+05/13.fxtick",
      "2024/01/30/13.fxtick",  "2024/1/05_min1.lrv1",   "2024/00/5_min1.lrv1"};
  for (const char* f : foreign) write_raw(sym / f, {9});
  for (const std::optional<std::string>& kind :
       {std::optional<std::string>("ticks"), std::optional<std::string>("m1"),
        std::optional<std::string>(std::nullopt)}) {
    auto check = check_cache_dir(tmp.path(), std::nullopt);
    ASSERT_TRUE(check);
    EXPECT_TRUE(check.value->broken.empty());
    clear_symbol(tmp.path(), "EURUSD", std::nullopt, std::nullopt, kind);
    clear_symbol(tmp.path(), "EURUSD", 0, std::nullopt, kind);
    for (const char* f : foreign) EXPECT_TRUE(fs::exists(sym / f)) << f;
  }
  EXPECT_FALSE(fs::exists(sym / "2024/00/05/13.fxtick"));
}

TEST(CacheTree, TheScanCountsWhatAClearDeletesAndNoFolderThatIsNoInstrument) {
  TempFolder tmp;
  const auto cache = tmp.path();
  for (int hour = 0; hour < 12; ++hour) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.fxtick", hour);
    write_raw(cache / "EURUSD/2024/02/05" / name, counted(0, 0));
  }
  for (const char* look_alike :
       {"2024/02/05/7.fxtick", "2024/02/05/24.fxtick", "2024/02/05/13.fxtick.bak", "2024/02/13.fxtick",
        "2024/02/5/01.fxtick", "backup/2024/02/05/01.fxtick", "2024/02/05/old/01.fxtick",
        "02024/02/05/01.fxtick", "2024/2/05/01.fxtick", "2024/02/05/.01.fxtick.123.tmp"})
    write_raw(cache / "EURUSD" / look_alike, counted(0, 0));
  write_raw(cache / "old/EURUSD/2024/02/05/00.fxtick", counted(0, 0));

  auto scan = scan_cache_dir(cache);
  ASSERT_TRUE(scan) << scan.error;
  ASSERT_EQ(scan.value->symbols.size(), 1u);
  EXPECT_EQ(scan.value->symbols[0].feed, "EURUSD");
  EXPECT_EQ(scan.value->symbols[0].tick_files, 12u);
  EXPECT_EQ(scan.value->symbols[0].bytes, 48u);

  auto all = clear_cache_dir(cache);
  ASSERT_TRUE(all) << all.error;
  EXPECT_EQ(all.value->removed_files, 12u);
  EXPECT_TRUE(fs::exists(cache / "old/EURUSD/2024/02/05/00.fxtick"));
  auto after = scan_cache_dir(cache);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after.value->symbols.empty());
}

// Generated cache trees: the cache's own files among foreign files, folders, links and FIFOs at
// every level, with an outside folder the links lead to. Each operation runs on a fresh tree.
namespace {

enum class Kind { file, folder, link, fifo };

struct Real {
  std::string feed;
  bool m1;
  bool leftover;
  int64_t start;
  bool broken;
  uint64_t size;
};

// A folder, link or FIFO at a cache file's name.
struct Named {
  std::string feed;
  bool m1;
  int64_t start;
};

struct Tree {
  fs::path cache;
  fs::path outside;
  std::map<fs::path, Real> real;
  std::map<fs::path, Kind> foreign;
  std::map<fs::path, Named> named;
  std::map<fs::path, uint64_t> outside_files;
};

Kind kind_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Kind::file;
  if (S_ISLNK(info.st_mode)) return Kind::link;
  if (S_ISDIR(info.st_mode)) return Kind::folder;
  if (S_ISFIFO(info.st_mode)) return Kind::fifo;
  return Kind::file;
}

bool stands(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// "{:02}" followed by the suffix, after the prefix.
std::string two(int n, const char* suffix = "", const char* prefix = "") {
  char text[64];
  std::snprintf(text, sizeof text, "%s%02d%s", prefix, n, suffix);
  return text;
}

// The cache file names of one level that a folder, link or FIFO may take, with the start of each.
struct CacheNames {
  std::string feed;
  bool m1 = false;
  std::map<std::string, int64_t> starts;
};

class Generator {
 public:
  Generator(uint32_t seed, const fs::path& root) : draw_(seed) {
    tree.cache = root / "cache";
    tree.outside = root / "outside";
    write_raw(tree.outside / "keep.txt", {1, 2});
    write_raw(tree.outside / "2024/00/10/03.fxtick", counted(0, 0));
    write_raw(tree.outside / "10_min1.lrv1", counted(0, 0));
    fs::create_directories(tree.cache);
    const std::vector<std::string> feeds = {"EURUSD", "GBPUSD", "USA500IDXUSD"};
    const int symbols = pick(1, 3);
    for (int i = 0; i < symbols; ++i) symbol(feeds[i]);
    // Beside the symbols: a folder that is no instrument, a link, a file and a FIFO.
    foreign_file(tree.cache / "old/EURUSD/2024/00/10/03.fxtick");
    foreign_file(tree.cache / "old/notes.txt");
    foreign_link(tree.cache / "LINKED", tree.outside);
    foreign_file(tree.cache / "loose.fxtick");
    if (chance(0.5)) foreign_fifo(tree.cache / "pipe");
    for (const auto& e : fs::recursive_directory_iterator(tree.outside))
      if (e.is_regular_file()) tree.outside_files[e.path()] = e.file_size();
  }

  Tree tree;

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(draw_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(draw_); }

  // A cache file of 0 to 2 records, or (one time in six) one whose length does not match its count.
  void real_file(const fs::path& path, const std::string& feed, bool m1, int64_t start) {
    const bool broken = pick(0, 5) == 0;
    const uint32_t count = static_cast<uint32_t>(pick(0, 2));
    const std::size_t record = m1 ? 40 : 28;
    auto bytes = counted(count, count * record + (broken ? 3 : 0));
    write_raw(path, bytes);
    tree.real[path] = Real{feed, m1, false, start, broken, bytes.size()};
  }

  void leftover(const fs::path& path, const std::string& feed, bool m1) {
    write_raw(path, {7, 7});
    tree.real[path] = Real{feed, m1, true, 0, false, 2};
  }

  bool foreign_file(const fs::path& path) {
    if (stands(path)) return false;
    write_raw(path, {5});
    note_foreign(path);
    return true;
  }
  bool foreign_folder(const fs::path& path) {
    if (stands(path)) return false;
    fs::create_directories(path);
    note_foreign(path);
    // A look-alike tree inside.
    foreign_file(path / "05.fxtick");
    foreign_file(path / "2024/00/10/03.fxtick");
    foreign_file(path / "10_min1.lrv1");
    return true;
  }
  bool foreign_link(const fs::path& path, const fs::path& target) {
    if (stands(path)) return false;
    fs::create_directories(path.parent_path());
    fs::create_symlink(target, path);
    note_foreign(path);
    return true;
  }
  bool foreign_fifo(const fs::path& path) {
    if (stands(path)) return false;
    fs::create_directories(path.parent_path());
    const bool made = ::mkfifo(path.c_str(), 0644) == 0;
    EXPECT_TRUE(made) << path;
    if (!made) return false;
    note_foreign(path);
    return true;
  }
  void note_foreign(const fs::path& path) {
    tree.foreign[path] = kind_of(path);
    for (auto p = path.parent_path(); p != tree.cache && p.has_parent_path(); p = p.parent_path())
      if (tree.foreign.count(p) == 0 && stands(p)) tree.foreign.emplace(p, Kind::folder);
  }

  // Foreign entries of every kind at one level; the names look like the cache's own, and some are.
  void foreign_at(const fs::path& folder, const std::vector<std::string>& files,
                  const std::vector<std::string>& folders, const std::vector<std::string>& links,
                  const std::vector<std::string>& fifos, const CacheNames& names = {}) {
    const auto name_if = [&](bool made, const std::string& name) {
      const auto at = names.starts.find(name);
      if (made && at != names.starts.end())
        tree.named[folder / name] = Named{names.feed, names.m1, at->second};
    };
    for (const auto& f : files)
      if (chance(0.4)) foreign_file(folder / f);
    for (const auto& f : folders)
      if (chance(0.3)) name_if(foreign_folder(folder / f), f);
    for (const auto& l : links) {
      if (!chance(0.4)) continue;
      const int target = pick(0, 3);
      name_if(foreign_link(folder / l, target == 0   ? tree.outside
                                       : target == 1 ? tree.outside / "keep.txt"
                                       : target == 2 ? tree.outside / "2024/00/10/03.fxtick"
                                                     : tree.outside / "missing"),
              l);
    }
    for (const auto& f : fifos)
      if (chance(0.3)) name_if(foreign_fifo(folder / f), f);
  }

  void symbol(const std::string& feed) {
    const fs::path sym = tree.cache / feed;
    fs::create_directories(sym);
    std::set<int> years;
    while (years.empty())
      for (int y : {2023, 2024})
        if (chance(0.6)) years.insert(y);
    for (int year : years) {
      const fs::path y = sym / std::to_string(year);
      std::set<int> months;
      for (int n = pick(1, 2); n > 0; --n) months.insert(pick(0, 5));
      for (int month : months) {
        const fs::path m = y / two(month);
        std::set<int> days;
        for (int n = pick(1, 3); n > 0; --n) days.insert(pick(10, 28));
        for (int day : days) {
          const int64_t day_start = utc(year, month + 1, day);
          const fs::path d = m / two(day);
          std::set<int> hours;
          for (int n = pick(1, 4); n > 0; --n) hours.insert(pick(0, 8));
          for (int hour : hours) real_file(d / two(hour, ".fxtick"), feed, false, day_start + hour * 3600);
          if (chance(0.2)) leftover(d / two(*hours.begin(), ".fxtick.0123456789ab.tmp", "."), feed, false);
          if (chance(0.4)) real_file(m / two(day, "_min1.lrv1"), feed, true, day_start);
          foreign_at(
              d,
              {"7.fxtick", "24.fxtick", "05.fxtick.bak", "05_min1.lrv1", ".05.fxtick.abc.tmp", "Thumbs.db"},
              {"sub", "12", "10.fxtick"}, {"09.fxtick", "photos"}, {"11.fxtick"},
              {feed,
               false,
               {{"09.fxtick", day_start + 9 * 3600},
                {"10.fxtick", day_start + 10 * 3600},
                {"11.fxtick", day_start + 11 * 3600}}});
        }
        foreign_at(
            m, {"5_min1.lrv1", "05_x_min1.lrv1", "13.fxtick", "00_min1.lrv1", "32_min1.lrv1", "desktop.ini"},
            {"1", "+05", "32", "5", "07_min1.lrv1"}, {"07", "06_min1.lrv1"}, {"08_min1.lrv1"},
            {feed,
             true,
             {{"06_min1.lrv1", utc(year, month + 1, 6)},
              {"07_min1.lrv1", utc(year, month + 1, 7)},
              {"08_min1.lrv1", utc(year, month + 1, 8)}}});
      }
      foreign_at(y, {"Thumbs.db", "00"}, {"+01", "1", "12", "x1"}, {"07", "08"}, {"09"});
    }
    foreign_at(sym, {"notes.txt", "2024x", "05.fxtick"}, {"02024", "+2024", "photos", "2002"},
               {"2025", "pics"}, {"2026"});
  }

  std::mt19937 draw_;
};

// The foreign entries and the outside folder are as they were.
void expect_untouched(const Tree& tree, const std::string& where) {
  for (const auto& [path, kind] : tree.foreign) {
    EXPECT_TRUE(stands(path)) << where << ": " << path;
    EXPECT_EQ(static_cast<int>(kind_of(path)), static_cast<int>(kind)) << where << ": " << path;
  }
  std::map<fs::path, uint64_t> outside;
  for (const auto& e : fs::recursive_directory_iterator(tree.outside))
    if (e.is_regular_file()) outside[e.path()] = e.file_size();
  EXPECT_EQ(outside, tree.outside_files) << where;
}

// Every real file the selection names is gone and every other one stands.
void expect_gone(const Tree& tree, const std::function<bool(const Real&)>& gone, const std::string& where) {
  for (const auto& [path, real] : tree.real) EXPECT_EQ(stands(path), !gone(real)) << where << ": " << path;
}

uint64_t count_real(const Tree& tree, const std::function<bool(const Real&)>& selected) {
  uint64_t n = 0;
  for (const auto& [path, real] : tree.real) n += selected(real) ? 1 : 0;
  return n;
}

// A clear whose selection holds an entry at a cache file's name that is no file fails by naming
// one of them; any other ends with the count of the files it deleted.
void expect_clear(const Tree& tree, const Outcome<uint64_t>& cleared, uint64_t count,
                  const std::function<bool(const Named&)>& selected, const std::string& where) {
  std::set<std::string> named;
  for (const auto& [path, n] : tree.named)
    if (selected(n)) named.insert(path.string());
  if (named.empty()) {
    ASSERT_TRUE(cleared) << where << ": " << cleared.error;
    EXPECT_EQ(*cleared.value, count) << where;
    return;
  }
  ASSERT_FALSE(cleared) << where;
  const auto colon = cleared.error.find(": ");
  EXPECT_EQ(named.count(cleared.error.substr(0, colon)), 1u) << where << ": " << cleared.error;
}

}  // namespace

TEST(CacheTree, GeneratedTreesAreReachedExactlyInTheirOwnFiles) {
  constexpr uint32_t first_seed = 5900;
  constexpr int cases = 40;
  for (uint32_t seed = first_seed; seed < first_seed + cases; ++seed) {
    for (int op = 0; op < 7; ++op) {
      TempFolder root;
      Generator g(seed, root.path());
      const Tree& tree = g.tree;
      const std::string where = "seed " + std::to_string(seed) + ", operation " + std::to_string(op);
      std::set<std::string> feeds;
      for (const auto& [path, real] : tree.real) feeds.insert(real.feed);
      const std::string feed = *feeds.begin();
      switch (op) {
        case 0: {
          auto check = check_cache_dir(tree.cache, std::nullopt);
          ASSERT_TRUE(check) << where << ": " << check.error;
          EXPECT_EQ(check.value->checked,
                    count_real(tree, [](const Real& r) { return !r.leftover; }) + tree.named.size())
              << where;
          std::multiset<std::string> broken, expected, kept, named;
          for (const auto& b : check.value->broken) {
            const std::string entry =
                b.feed + (b.kind == "m1" ? " m1 " : " ticks ") + std::to_string(b.start_unix);
            broken.insert(entry);
            if (!b.removed) kept.insert(entry);
          }
          for (const auto& [path, r] : tree.real)
            if (r.broken) expected.insert(r.feed + (r.m1 ? " m1 " : " ticks ") + std::to_string(r.start));
          for (const auto& [path, n] : tree.named) {
            const std::string entry = n.feed + (n.m1 ? " m1 " : " ticks ") + std::to_string(n.start);
            expected.insert(entry);
            named.insert(entry);
          }
          EXPECT_EQ(broken, expected) << where;
          EXPECT_EQ(kept, named) << where;
          expect_gone(
              tree, [](const Real& r) { return r.broken; }, where);
          break;
        }
        case 1: {
          auto scan = scan_cache_dir(tree.cache);
          ASSERT_TRUE(scan) << where << ": " << scan.error;
          std::map<std::string, std::array<uint64_t, 3>> got, expected;
          for (const auto& s : scan.value->symbols) got[s.feed] = {s.tick_files, s.m1_files, s.bytes};
          for (const auto& [path, r] : tree.real) {
            auto& e = expected[r.feed];
            ++e[r.m1 ? 1 : 0];
            e[2] += r.size;
          }
          EXPECT_EQ(got, expected) << where;
          expect_gone(
              tree, [](const Real&) { return false; }, where);
          break;
        }
        case 2:
        case 3:
        case 4: {
          const std::optional<std::string> kind =
              op == 2 ? std::nullopt : std::optional<std::string>(op == 3 ? "ticks" : "m1");
          const auto selected = [&](const Real& r) {
            return r.feed == feed && (op == 2 || r.m1 == (op == 4));
          };
          auto cleared = clear_symbol(tree.cache, feed, std::nullopt, std::nullopt, kind);
          expect_clear(
              tree, cleared, count_real(tree, selected),
              [&](const Named& n) { return n.feed == feed && (op == 2 || n.m1 == (op == 4)); }, where);
          expect_gone(tree, selected, where);
          break;
        }
        case 5: {
          // A range from a day in the first half of 2023 or 2024 to a later one, at a whole day or mid-hour.
          const int64_t from =
              utc(2023 + (seed % 2), 1 + static_cast<int>(seed % 6), 10 + static_cast<int>(seed % 9), 3, 30);
          const int64_t to = from + static_cast<int64_t>(seed % 5) * 30 * 86400 + 86400 * 7;
          const int64_t tick_low = from / 3600 * 3600, day_low = from / 86400 * 86400;
          const auto selected = [&](const Real& r) {
            return r.feed == feed && !r.leftover && r.start >= (r.m1 ? day_low : tick_low) && r.start <= to;
          };
          auto cleared = clear_symbol(tree.cache, feed, from, to, std::string("both"));
          expect_clear(
              tree, cleared, count_real(tree, selected),
              [&](const Named& n) {
                return n.feed == feed && n.start >= (n.m1 ? day_low : tick_low) && n.start <= to;
              },
              where);
          expect_gone(tree, selected, where);
          break;
        }
        case 6: {
          auto all = clear_cache_dir(tree.cache);
          ASSERT_TRUE(all) << where << ": " << all.error;
          EXPECT_EQ(all.value->removed_files, tree.real.size()) << where;
          EXPECT_EQ(all.value->failed.has_value(), !tree.named.empty()) << where;
          expect_gone(
              tree, [](const Real&) { return true; }, where);
          break;
        }
      }
      expect_untouched(tree, where);
    }
  }
}

TEST(CacheTree, FoldersAtHourFileNamesAreNoCacheFilesOnAnyPath) {
  TempFolder tmp;
  const auto cache = tmp.path();
  const auto day = cache / "EURUSD/2024/00/05";
  for (int hour = 0; hour < 24; ++hour)
    if (hour != 5 && hour != 6) write_raw(day / two(hour, ".fxtick"), counted(1, 28));
  fs::create_directories(day / "05.fxtick");
  write_raw(day / "06.fxtick/mine.txt", {1, 2, 3});
  write_raw(cache / "EURUSD/2024/00/06_min1.lrv1/mine.txt", {4});

  auto coverage = cache_coverage(cache, "EURUSD", "ticks");
  ASSERT_TRUE(coverage) << coverage.error;
  EXPECT_EQ(coverage.value->hours_cached, 22u);
  EXPECT_EQ(coverage.value->hours_with_data, 22u);
  EXPECT_EQ(coverage.value->bytes_on_disk, 22u * 32u);
  auto days = cache_coverage(cache, "EURUSD", "m1");
  ASSERT_TRUE(days) << days.error;
  EXPECT_EQ(days.value->hours_cached, 0u);

  auto check = check_cache_dir(cache, std::nullopt);
  ASSERT_TRUE(check) << check.error;
  EXPECT_EQ(check.value->checked, 25u);
  std::set<std::string> named;
  for (const auto& b : check.value->broken) {
    EXPECT_FALSE(b.removed);
    named.insert(b.kind + " " + std::to_string(b.start_unix));
  }
  EXPECT_EQ(named, (std::set<std::string>{"ticks " + std::to_string(utc(2024, 1, 5, 5)),
                                          "ticks " + std::to_string(utc(2024, 1, 5, 6)),
                                          "m1 " + std::to_string(utc(2024, 1, 6))}));

  auto scan = scan_cache_dir(cache);
  ASSERT_TRUE(scan) << scan.error;
  ASSERT_EQ(scan.value->symbols.size(), 1u);
  EXPECT_EQ(scan.value->symbols[0].tick_files, 22u);
  EXPECT_EQ(scan.value->symbols[0].m1_files, 0u);

  // Each clear deletes every cache file it selects, then names the first folder it had to leave.
  auto m1_only = clear_symbol(cache, "EURUSD", std::nullopt, std::nullopt, std::string("m1"));
  ASSERT_FALSE(m1_only);
  EXPECT_EQ(m1_only.error,
            (cache / "EURUSD/2024/00/06_min1.lrv1").string() + ": Is a directory (os error 21)");
  auto hour_six = clear_symbol(cache, "EURUSD", utc(2024, 1, 5, 6), utc(2024, 1, 5, 6), std::string("ticks"));
  ASSERT_FALSE(hour_six);
  EXPECT_EQ(hour_six.error, (day / "06.fxtick").string() + ": Is a directory (os error 21)");
  EXPECT_TRUE(stands(day / "07.fxtick"));
  auto all = clear_symbol(cache, "EURUSD", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(all);
  EXPECT_TRUE(all.error.ends_with(".fxtick: Is a directory (os error 21)")) << all.error;
  EXPECT_FALSE(stands(day / "07.fxtick"));
  EXPECT_TRUE(fs::is_directory(day / "05.fxtick"));
  EXPECT_TRUE(stands(day / "06.fxtick/mine.txt"));
  EXPECT_TRUE(stands(cache / "EURUSD/2024/00/06_min1.lrv1/mine.txt"));
  auto whole = clear_cache_dir(cache);
  ASSERT_TRUE(whole) << whole.error;
  EXPECT_EQ(whole.value->removed_files, 0u);
  ASSERT_TRUE(whole.value->failed);
  EXPECT_TRUE(whole.value->failed->ends_with(": Is a directory (os error 21)")) << *whole.value->failed;
  EXPECT_EQ(whole.value->kept_folders, std::vector<std::string>{"EURUSD"});
  EXPECT_TRUE(stands(day / "06.fxtick/mine.txt"));
}
