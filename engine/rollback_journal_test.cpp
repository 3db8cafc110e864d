#include "engine/rollback_journal.h"

#include <gtest/gtest.h>

namespace kestrel::engine {
namespace {
TEST(RollbackJournalTest, Placeholder) {}
}  // namespace
}  // namespace kestrel::engine
