#include "host/services/resource_table.h"

namespace lrv::host {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  std::uint32_t rid = next_++;
  items_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::get(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(rid);
  return it == items_.end() ? nullptr : it->second;
}

std::shared_ptr<Resource> ResourceTable::take(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(rid);
  if (it == items_.end()) return nullptr;
  auto resource = std::move(it->second);
  items_.erase(it);
  return resource;
}

std::shared_ptr<ResourceTable> shared_resources() {
  static const auto table = std::make_shared<ResourceTable>();
  return table;
}

}  // namespace lrv::host
