#pragma once

// Opaque handles: numbers looked up in a table, so a released or foreign handle finds nothing
// instead of touching freed memory. Numbers are never reused.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

template <typename Object>
class AviHandleRegistry {
 public:
  // `kind` (1..3) keeps the handle numbers of different registries apart.
  explicit AviHandleRegistry(std::uintptr_t kind) : kind_(kind) {}

  // Stores `object` and returns its new handle number.
  std::uintptr_t add(std::shared_ptr<Object> object) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::uintptr_t handle = (++counter_ << 2) | kind_;
    objects_.emplace(handle, std::move(object));
    return handle;
  }
  // The object of `handle`, or null if there is none.
  std::shared_ptr<Object> find(const void* handle) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == objects_.end() ? nullptr : found->second;
  }
  // Removes `handle`; returns the object so it is destroyed outside the lock, or null.
  std::shared_ptr<Object> remove(const void* handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == objects_.end()) return nullptr;
    std::shared_ptr<Object> object = std::move(found->second);
    objects_.erase(found);
    return object;
  }

 private:
  const std::uintptr_t kind_;
  mutable std::mutex mutex_;
  std::uintptr_t counter_ = 0;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects_;
};
