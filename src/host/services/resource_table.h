#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace lrv::host {

// Something the host keeps for the page between calls (an HTTP request or
// answer), named by a resource id.
struct Resource {
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(std::uint32_t rid) const;
  // Removes and returns the resource; null when the id names none.
  std::shared_ptr<Resource> take(std::uint32_t rid);

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Resource>> items_;
  std::uint32_t next_ = 1;
};

// The table that the HTTP service and the "resources" service share.
std::shared_ptr<ResourceTable> shared_resources();

}  // namespace lrv::host
