/*
 * Checks the order and uniqueness rules of the service registry. Each stub service answers with a
 * fixed marker, so a lookup shows which registration survived.
 */
#include <gtest/gtest.h>

#include "host/service_registry.h"

using namespace lrv::host;

namespace {
HostService named(std::string name, std::string marker) {
  return {std::move(name),
          [marker](std::string_view, const nlohmann::json&, const CallContext&) { return success(marker); },
          {}};
}
}  // namespace

TEST(ServiceRegistry, KeepsRegistrationOrder) {
  ServiceRegistry r;
  for (const char* n : {"sql", "opener", "dialog", "fs"}) register_service(r, named(n, n));
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].name, "sql");
  EXPECT_EQ(r[3].name, "fs");
}

// Replacing keeps one entry per name but gives it the newest position: sql, opener, then sql again
// leaves opener at 0 and sql at 1.
TEST(ServiceRegistry, SameNameReplacesAndMovesToTheEnd) {
  ServiceRegistry r;
  register_service(r, named("sql", "first"));
  register_service(r, named("opener", "opener"));
  register_service(r, named("sql", "second"));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].name, "opener");
  EXPECT_EQ(r[1].name, "sql");
  EXPECT_EQ(find_service(r, "sql")->call("x", {}, {}).value, "second");
  EXPECT_EQ(find_service(r, "nope"), nullptr);
}
