#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/sql/sql_connection.h"

namespace lrv::host {

// The reading connections of one database, each lent to one read at a time, so that reads run
// beside one another: a read takes a free connection, or waits for one while every one is lent.
class SqlReaders {
 public:
  // A connection lent to one read; given back as it goes. Null when the database is not loaded.
  class Lease {
   public:
    Lease(SqlReaders* readers, Connection connection, std::uint64_t generation);
    ~Lease();
    Lease(Lease&&) noexcept = default;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    sqlite3* get() const { return connection_.get(); }

   private:
    SqlReaders* readers_;
    Connection connection_;
    std::uint64_t generation_;
  };

  // Replaces the connections by these.
  void open(std::vector<Connection> connections);
  // Closes every connection: the free ones now, a lent one when it is given back.
  void close();
  Lease lend();

 private:
  void give_back(Connection connection, std::uint64_t generation);

  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<Connection> free_;
  std::size_t lent_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace lrv::host
