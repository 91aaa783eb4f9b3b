#pragma once

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace runner {

/// Things that are costly to make again, kept for the next user once the last is done with
/// them: the stacks of case threads, which come and go by the thousand. Safe to share between
/// threads; never allocates outside `keep`, whose failure only leaves the thing with its owner.
template <typename Item>
class KeptPool {
 public:
  /// The most recently kept item that `fits` accepts, taken out of the pool; nothing when
  /// none does.
  template <typename Fits>
  std::optional<Item> take(Fits fits) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = kept_.size(); i-- > 0;) {
      if (fits(kept_[i])) {
        std::swap(kept_[i], kept_.back());
        std::optional<Item> taken(std::move(kept_.back()));
        kept_.pop_back();
        return taken;
      }
    }
    return std::nullopt;
  }

  /// Keeps `item` for a later user; answers false, `item` left as it was, when there is no
  /// room to keep it.
  bool keep(Item& item) noexcept {
    try {
      const std::lock_guard<std::mutex> lock(mutex_);
      kept_.push_back(std::move(item));
      return true;
    } catch (...) {
      return false;
    }
  }

 private:
  std::mutex mutex_;
  std::vector<Item> kept_;
};

}  // namespace runner
