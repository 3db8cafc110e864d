// A cursor's filters: the visible records as the intersection of the filters
// that are on, within the cursor's range, kept by posts and deletes.
#include "engine/filter/cursor_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/errors/error_codes.h"
#include "engine/testing/error_code.h"
#include "engine/testing/filter_block.h"

namespace kestrel::engine {
namespace {

using namespace kestrel::testing;  // NOLINT: the block vocabulary reads as the expressions

class CursorFiltersTest : public ::testing::TestWithParam<bool> {
 protected:
  // With the parameter, an index on Status answers the comparisons.
  CursorFiltersTest() : table_({.status = GetParam()}) {
    // IDs 1..12 inserted in reverse; Status cycles 1, 2, 17, null.
    for (int32_t id = 12; id >= 1; --id) {
      const int32_t statuses[] = {1, 2, 17, -1};
      table_.Insert(id, statuses[id % 4]);
    }
    cursor_ = std::make_unique<TCursor>(table_.File());
    filters_ = std::make_unique<TCursorFilters>(*cursor_);
  }
  std::vector<int32_t> Walk() {
    std::vector<int32_t> ids;
    cursor_->First();
    while (cursor_->Next() == 0) ids.push_back(GetInt(table_.File(), kTopicId, cursor_->Record()));
    return ids;
  }
  // Updates the record with `id` to `status` (-1 = null), hidden or not; returns its number.
  uint32_t Update(int32_t id, int32_t status) {
    TDataFile& file = table_.File();
    uint32_t n = 1;
    while (table_.Id(n) != id || !TDataFile::IsLive(file.GetRecord(n).Data())) ++n;
    std::vector<uint8_t> record(file.GetRecord(n).Data(),
                                file.GetRecord(n).Data() + file.RecordBufferLength());
    if (status < 0) {
      file.SetField(table_.Def(kTopicStatus), record.data(), nullptr);
    } else {
      SetInt(file, kTopicStatus, record.data(), status);
    }
    file.SetCurrentRecord(n);
    file.UpdateRecord(record.data(), false);
    return n;
  }

  TFilterTable table_;
  std::unique_ptr<TCursor> cursor_;
  std::unique_ptr<TCursorFilters> filters_;
};

TEST_P(CursorFiltersTest, VisibleRecordsAreTheIntersectionOfTheFiltersThatAreOn) {
  const int status17 = filters_->Add(Block(Compare(kOpEqual, Field("Status"), Int(17))));
  const int even = filters_->Add(
      [this](const uint8_t* record) { return GetInt(table_.File(), kTopicId, record) % 2 == 0; });
  EXPECT_EQ(Walk().size(), 12u) << "added filters start off";

  filters_->SwitchOn(status17);
  EXPECT_EQ(cursor_->RecordCount(), 3u);
  cursor_->First();
  ASSERT_EQ(cursor_->Next(), 0);
  EXPECT_EQ(GetInt(table_.File(), kTopicId, cursor_->Record()), 2) << "the first 17 in ID order";
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 6, 10}));

  filters_->SwitchOn(even);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 6, 10}));
  const int below2 =
      filters_->Add(Block(Or(NullTest(true, Field("Status")), Compare(kOpLess, Field("Status"), Int(2)))));
  filters_->SwitchOn(below2);
  EXPECT_EQ(Walk(), std::vector<int32_t>{});
  filters_->SwitchOff(status17);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{4, 8, 12})) << "even and null Status";
  filters_->Remove(below2);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 4, 6, 8, 10, 12}));
  filters_->SwitchOff(even);
  EXPECT_FALSE(cursor_->FilterActive());
  EXPECT_EQ(cursor_->RecordCount(), 12u);

  // The range of the cursor bounds the visible records too.
  filters_->SwitchOn(status17);
  std::vector<uint8_t> start(cursor_->KeyLength()), end(cursor_->KeyLength());
  table_.File().IndexFile().BuildKey(kPrimarySlot, TopicRecord(table_.File(), 3, 0, 0).data(), start.data());
  table_.File().IndexFile().BuildKey(kPrimarySlot, TopicRecord(table_.File(), 9, 0, 0).data(), end.data());
  cursor_->SetRange(start.data(), end.data());
  filters_->Rebuild();
  EXPECT_EQ(Walk(), (std::vector<int32_t>{6}));
}

TEST_P(CursorFiltersTest, PostsAndDeletesFollowTheFiltersThatAreOn) {
  const int status17 = filters_->Add(Block(Compare(kOpEqual, Field("Status"), Int(17))));
  const int below5 = filters_->Add(Block(Compare(kOpLess, Field("Status"), Int(5))));
  filters_->SwitchOn(status17);
  filters_->AfterPost(table_.Insert(20, 2));
  EXPECT_EQ(cursor_->RecordCount(), 3u) << "a record posted with Status 2 is hidden";
  filters_->AfterPost(Update(20, 17));
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 6, 10, 20})) << "posted again with 17 it shows";

  cursor_->First();
  ASSERT_EQ(cursor_->Next(), 0);
  const uint32_t first = cursor_->RecordNumber();
  table_.File().SetCurrentRecord(first);
  table_.File().DeleteRecord();
  filters_->AfterDelete(first);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{6, 10, 20}));
  EXPECT_FALSE(filters_->FilterBitmap(status17).Test(first));

  // A record posted alone is judged as a rebuild would judge it, also where
  // an index leaves a null Status out of "Status < 5".
  filters_->SwitchOff(status17);
  filters_->SwitchOn(below5);
  filters_->AfterPost(Update(6, -1));
  filters_->AfterPost(table_.Insert(21, 3));
  const std::vector<int32_t> posted = Walk();
  filters_->Rebuild();
  EXPECT_EQ(Walk(), posted);
  const bool null_counts = !GetParam();
  EXPECT_EQ(std::count(posted.begin(), posted.end(), 6), null_counts ? 1 : 0);
  EXPECT_EQ(std::count(posted.begin(), posted.end(), 21), 1);
}

// The range is read from the index a leaf at a time: ranges that start and
// end inside leaves of a tree of several leaves, under a filter that takes
// the complement of the range.
TEST_P(CursorFiltersTest, RangeOverSeveralLeavesBoundsTheVisibleRecords) {
  const int32_t statuses[] = {1, 2, 17, -1};
  for (int32_t id = 13; id <= 2000; ++id) table_.Insert(id, statuses[id % 4]);
  const int not17 = filters_->Add(Block(Not(Compare(kOpEqual, Field("Status"), Int(17)))));
  filters_->SwitchOn(not17);
  // Every Status but 17, a null one included.
  auto expected = [](int32_t low, int32_t high) {
    uint32_t count = 0;
    for (int32_t id = low; id <= high; ++id) count += id % 4 != 2 ? 1 : 0;
    return count;
  };
  EXPECT_EQ(cursor_->RecordCount(), expected(1, 2000));
  struct TCase {
    int32_t low;
    int32_t high;
  };
  for (const TCase& c : {TCase{3, 1999}, TCase{370, 1130}, TCase{1, 1}, TCase{742, 742}}) {
    std::vector<uint8_t> start(cursor_->KeyLength()), end(cursor_->KeyLength());
    TDataFile& file = table_.File();
    file.IndexFile().BuildKey(kPrimarySlot, TopicRecord(file, c.low, 0, 0).data(), start.data());
    file.IndexFile().BuildKey(kPrimarySlot, TopicRecord(file, c.high, 0, 0).data(), end.data());
    cursor_->SetRange(start.data(), end.data());
    filters_->Rebuild();
    EXPECT_EQ(cursor_->RecordCount(), expected(c.low, c.high)) << c.low << ".." << c.high;
  }
  cursor_->CancelRange();
  filters_->Rebuild();
  EXPECT_EQ(cursor_->RecordCount(), expected(1, 2000));
  if (GetParam()) {
    // On the Status index without a range, the records come from the primary
    // index, whose keys are shorter.
    cursor_->SelectIndex(1);
    filters_->Rebuild();
    EXPECT_EQ(cursor_->RecordCount(), expected(1, 2000));
    EXPECT_EQ(Walk().size(), expected(1, 2000));
  }
  filters_->SwitchOff(not17);
  EXPECT_FALSE(cursor_->FilterActive());
  EXPECT_EQ(cursor_->RecordCount(), 2000u);
}

// Without a range the live records come from the slots that are not
// deleted: slots left deleted, whether many or one, never show, also under
// a filter that takes the complement of its hits.
TEST_P(CursorFiltersTest, DeletedSlotsNeverShowThroughAFilter) {
  const int32_t statuses[] = {1, 2, 17, -1};
  for (int32_t id = 13; id <= 1000; ++id) table_.Insert(id, statuses[id % 4]);
  TDataFile& file = table_.File();
  std::vector<int32_t> deleted;
  for (uint32_t n = 3; n <= 1000; n += 7) {
    deleted.push_back(table_.Id(n));
    file.SetCurrentRecord(n);
    file.DeleteRecord();
  }
  const int not17 = filters_->Add(Block(Not(Compare(kOpEqual, Field("Status"), Int(17)))));
  const int is17 = filters_->Add(Block(Compare(kOpEqual, Field("Status"), Int(17))));
  for (int filter : {not17, is17}) {
    filters_->SwitchOn(filter);
    std::vector<int32_t> expected;
    for (int32_t id = 1; id <= 1000; ++id) {
      const bool gone = std::find(deleted.begin(), deleted.end(), id) != deleted.end();
      if (!gone && (id % 4 == 2) == (filter == is17)) expected.push_back(id);
    }
    EXPECT_EQ(Walk(), expected);
    EXPECT_EQ(cursor_->RecordCount(), expected.size());
    filters_->SwitchOff(filter);
  }
}

TEST_P(CursorFiltersTest, FiltersWithoutAnExpressionOrBeyondTheLimitFail) {
  EXPECT_EQ(CodeOf([&] { filters_->Add(TCursor::TRecordTest()); }), kErrFilterExpression);
  EXPECT_EQ(CodeOf([&] { filters_->Add(std::vector<uint8_t>()); }), kErrFilterExpression);
  EXPECT_EQ(CodeOf([&] { filters_->Add(Block(NullTest(true, Field("Statuz")))); }), kErrInvalidField);
  EXPECT_EQ(filters_->Count(), 0u) << "failed adds leave nothing behind";
  for (size_t i = 0; i < TCursorFilters::kMaxFilters; ++i) filters_->Add([](const uint8_t*) { return true; });
  EXPECT_EQ(CodeOf([&] { filters_->Add([](const uint8_t*) { return true; }); }), kErrTooManyFilters);
  EXPECT_EQ(CodeOf([&] { filters_->Add(Block(NullTest(true, Field("Status")))); }), kErrTooManyFilters);
  EXPECT_EQ(CodeOf([&] { filters_->SwitchOn(-5); }), kErrFilterExpression);
}

INSTANTIATE_TEST_SUITE_P(ByStatusIndex, CursorFiltersTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Indexed" : "ReadRecords"; });

}  // namespace
}  // namespace kestrel::engine
