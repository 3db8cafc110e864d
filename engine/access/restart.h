// Operations that read through the caches while other users may write start
// over when a read finds the table changed.
//
// Such a read has run the change check, which found another user's change,
// reloaded the headers and dropped the cached records, pages and blocks
// (empty pins and a moved page-cache generation tell of it). What the attempt
// gathered so far may be stale, but the caches are current again, so the next
// attempt reads the table as it is now. The loop ends with the first attempt
// that meets no change on the way: it only goes on while other users keep
// changing the table between this one's reads.
//
// Two forms, by how an attempt says "start over":
//   RepeatUntilComplete  the attempt returns false or an empty optional;
//   RetryOnRestart       a read deep inside the attempt throws TRestart.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

namespace kestrel::engine {

// Thrown by a read that found the table changed, to the RetryOnRestart around it.
struct TRestart {};

// Runs `attempt` until it completes. An attempt returning bool completes with
// true (and the call returns nothing); one returning std::optional<T>
// completes with a value, which the call returns.
template <typename TAttempt>
auto RepeatUntilComplete(TAttempt&& attempt) {
  for (;;) {
    auto result = attempt();
    if constexpr (std::is_same_v<decltype(result), bool>) {
      if (result) return;
    } else {
      if (result) return std::move(*result);
    }
  }
}

// Runs `attempt` until it returns without throwing TRestart, and returns what
// it returned; `before_restart` runs after each TRestart.
template <typename TAttempt, typename TBeforeRestart>
auto RetryOnRestart(TAttempt&& attempt, TBeforeRestart&& before_restart) {
  for (;;) {
    try {
      return attempt();
    } catch (const TRestart&) {
      before_restart();
    }
  }
}

}  // namespace kestrel::engine
