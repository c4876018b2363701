#include "host/sql/migrations/migration_list.h"

#include <string>

#include "host/sql/migrations/migration_files.h"

namespace lrv {

namespace {

struct Entry {
  int version;
  const char* description;
  const char* file;
};

constexpr Entry entries[] = {
    {1, "initial", "01_initial.sql"},
    {2, "analysis settings", "02_analysis_settings.sql"},
    {3, "report custom name", "03_report_custom_name.sql"},
    {4, "groups, list stats cache, portfolios", "04_groups_list_stats_cache_portfolios.sql"},
    {5, "portfolio groups", "05_portfolio_groups.sql"},
    {6, "portfolio aggregated stats cache", "06_portfolio_aggregated_stats_cache.sql"},
    {7, "portfolio items v2: component filters", "07_portfolio_items_v2_component_filters.sql"},
    {8, "persisted equity reconstruction", "08_persisted_equity_reconstruction.sql"},
    {9, "cloud sync ids", "09_cloud_sync_ids.sql"},
    {10, "cloud list cache", "10_cloud_list_cache.sql"},
    {11, "portfolio items follow their portfolios", "11_portfolio_items_follow_portfolios.sql"},
};

}  // namespace

std::vector<host::Migration> migration_list() {
  std::vector<host::Migration> list;
  for (const Entry& e : entries)
    list.push_back(
        {e.version, e.description, std::string(migration_file(e.file)), host::MigrationKind::forward});
  return list;
}

}  // namespace lrv
