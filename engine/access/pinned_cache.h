// TPinnedCache: what the data file's record cache, the blob file's block
// cache and an index's page cache share: units of one file held in memory,
// pinned while in use, reused least recently used first.
//
// Invariants (each cache adds those of its own):
//   1. Every unit is in exactly one of two lists: the in-use list (pin count
//      above 0) or the LRU list (pin count 0), both most recently used first.
//      Vacant units sit at the back of the LRU list, to be reused first.
//   2. Only a unit of the LRU list is ever given another place in the file
//      (LeastRecentlyUsed offers no other), so a pinned unit is never evicted.
//   3. At most Capacity() units exist; they are made on demand.
//   4. A pin count never exceeds the limit the cache gives PinUnit.
//
// A unit derives from TCacheSlot<TUnit> and tells by Vacant() whether it
// holds nothing of the file. Pins are RAII handles (TPinnedCache::TPinBase).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <utility>

namespace kestrel::engine {

template <typename TUnit>
class TPinnedCache;

// The cache's bookkeeping inside a unit.
template <typename TUnit>
class TCacheSlot {
 public:
  uint32_t PinCount() const { return pin_count_; }

 private:
  friend class TPinnedCache<TUnit>;

  uint32_t pin_count_ = 0;
  // The unit's place in the cache's in-use or LRU list.
  typename std::list<std::unique_ptr<TUnit>>::iterator position_;
};

template <typename TUnit>
class TPinnedCache {
 public:
  // A pin on one unit; an empty pin holds none. Moving transfers the pin.
  // Each cache's TPin derives from it and adds its accessors.
  class TPinBase {
   public:
    TPinBase() = default;
    TPinBase(TPinBase&& other) noexcept
        : cache_(std::exchange(other.cache_, nullptr)), unit_(std::exchange(other.unit_, nullptr)) {}
    TPinBase& operator=(TPinBase&& other) noexcept {
      if (this != &other) {
        Release();
        cache_ = std::exchange(other.cache_, nullptr);
        unit_ = std::exchange(other.unit_, nullptr);
      }
      return *this;
    }
    ~TPinBase() { Release(); }

    explicit operator bool() const { return unit_ != nullptr; }
    void Release() {
      if (unit_ != nullptr) {
        cache_->Unpin(*unit_);
        cache_ = nullptr;
        unit_ = nullptr;
      }
    }

   protected:
    // `unit` was pinned by PinUnit.
    TPinBase(TPinnedCache* cache, TUnit* unit) : cache_(cache), unit_(unit) {}

    TPinnedCache* cache_ = nullptr;
    TUnit* unit_ = nullptr;
  };

  TPinnedCache(const TPinnedCache&) = delete;
  TPinnedCache& operator=(const TPinnedCache&) = delete;

  size_t Capacity() const { return capacity_; }
  size_t Size() const { return count_; }

 protected:
  using TList = std::list<std::unique_ptr<TUnit>>;

  explicit TPinnedCache(size_t capacity) : capacity_(capacity) {}
  // Pins hold raw pointers into the lists; none may outlive the cache.
  ~TPinnedCache() { assert(in_use_.empty()); }

  // Pins `unit` and moves it to the front of the in-use list; false, and
  // nothing changed, when it already has `limit` pins.
  bool PinUnit(TUnit& unit, uint32_t limit) {
    TCacheSlot<TUnit>& slot = unit;
    if (slot.pin_count_ >= limit) return false;
    TList& from = slot.pin_count_ == 0 ? lru_ : in_use_;
    in_use_.splice(in_use_.begin(), from, slot.position_);
    ++slot.pin_count_;
    return true;
  }
  // Whether another unit may be made (fewer than Capacity() exist).
  bool HasRoom() const { return count_ < capacity_; }
  // A new unit, unpinned, at the back of the LRU list.
  TUnit& AddUnit(std::unique_ptr<TUnit> unit) {
    lru_.push_back(std::move(unit));
    static_cast<TCacheSlot<TUnit>&>(*lru_.back()).position_ = std::prev(lru_.end());
    ++count_;
    return *lru_.back();
  }
  // The least recently used unpinned unit that `reusable` accepts, or null.
  template <typename TReusable>
  TUnit* LeastRecentlyUsed(TReusable&& reusable) const {
    for (auto it = lru_.rbegin(); it != lru_.rend(); ++it) {
      if (reusable(**it)) return it->get();
    }
    return nullptr;
  }
  // Destroys every unpinned unit.
  void ForgetUnpinned() {
    count_ -= lru_.size();
    lru_.clear();
  }

  size_t capacity_;
  size_t count_ = 0;
  TList in_use_;
  TList lru_;

 private:
  void Unpin(TUnit& unit) {
    TCacheSlot<TUnit>& slot = unit;
    assert(slot.pin_count_ > 0);
    if (--slot.pin_count_ > 0) return;
    lru_.splice(unit.Vacant() ? lru_.end() : lru_.begin(), in_use_, slot.position_);
  }
};

}  // namespace kestrel::engine
