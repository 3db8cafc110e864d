// The record operations of the data file: slots and the free chain, unique
// ids and the limits, field rules, defaults and validity checks, keys that
// stay unchanged on refused operations, and two processes on one table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/btree/index_check.h"
#include "engine/data/data_file.h"
#include "engine/errors/convert_error.h"
#include "engine/os/forwarding_services.h"
#include "engine/testing/child_process.h"
#include "engine/testing/error_code.h"
#include "engine/testing/fake_clock_services.h"
#include "engine/testing/fault_services.h"
#include "engine/testing/record_table.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::GetInt;
using testing::SetInt;
using testing::TopicRecord;
using testing::TTempDir;

// A data file of `fields` (numbers and names set) with no records.
std::vector<uint8_t> DataFileFor(std::vector<TFieldDef> fields) {
  // Builds the file's bytes in memory: the fixed-size header first, then the encoded field
  // definitions. The record length and the field and blob counts are derived from the list, so the
  // header agrees with the definitions behind it.
  TDataHeader header;
  header.SetRecordLength(static_cast<uint16_t>(ComputeRecordLayout(fields)));
  header.SetFieldCount(static_cast<uint16_t>(fields.size()));
  uint16_t blobs = 0;
  for (const TFieldDef& def : fields) blobs += def.IsBlob() ? 1 : 0;
  header.SetBlobFieldCount(blobs);
  header.SetBlobBlockSize(512);
  std::vector<uint8_t> bytes(kDataHeaderSize);
  header.Encode(bytes.data());
  const std::vector<uint8_t> block = EncodeFieldDefs(fields, false);
  bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

// Holds one table and the session it is opened through. Tests create the files, open them, and may
// close and reopen to see what reached the disk.
class RecordsTest : public ::testing::Test {
 protected:
  std::string Base() const { return dir_.File("TOPICS"); }
  std::string DataPath() const { return Base() + ".DAT"; }

  void Create(bool primary = true) { testing::CreateTopicTable(session_, Base(), false, primary); }
  // The default is exclusive and writable. A fresh TDataFile is made on each call, so a test that
  // reopens reads its state from the files.
  void Open(bool exclusive = true, bool read_only = false) {
    file_ = std::make_unique<TDataFile>(session_);
    file_->SetFileName(Base());
    file_->SetExclusive(exclusive);
    file_->SetReadOnly(read_only);
    file_->Open();
  }
  void Close() {
    file_->Close();
    file_.reset();
  }
  // Inserts a topic and returns its slot.
  uint32_t Insert(int32_t id, int32_t parent = 0, int32_t sequence = 0) {
    std::vector<uint8_t> record = TopicRecord(*file_, id, parent, sequence);
    file_->InsertRecord(record.data());
    return file_->CurrentRecord();
  }
  void Delete(uint32_t slot) {
    file_->SetCurrentRecord(slot);
    file_->DeleteRecord();
  }
  // Copies the record, so two reads can be compared after the buffer has changed.
  std::vector<uint8_t> Read(uint32_t slot) {
    TRecordCache::TPin pin = file_->GetRecord(slot);
    return std::vector<uint8_t>(pin.Data(), pin.Data() + file_->RecordBufferLength());
  }
  // Bytes 1 to 4 of a record: in a free slot the next free slot or 0, in a live record its own
  // number.
  uint32_t Link(uint32_t slot) { return base::GetLE32(Read(slot).data() + 1); }
  // Measures the file through a handler of its own; the tests call it after Close, when the data
  // file has finished writing.
  int64_t DataSize() {
    TFileHandler data(session_);
    data.SetFileName(DataPath());
    data.Open();
    return data.Size();
  }

  TTempDir dir_;
  TFileSession session_;
  std::unique_ptr<TDataFile> file_;
};

TEST_F(RecordsTest, FreeChainIsLastDeletedFirstAndTheFileDoesNotGrow) {
  Create();
  Open();
  for (int32_t id = 1; id <= 6; ++id) EXPECT_EQ(Insert(id), static_cast<uint32_t>(id));
  // Deleting 3 makes it the head with link 0; deleting 5 puts 5 in front with link 3. The chain
  // reads 5, 3, 0.
  Delete(3);
  Delete(5);
  EXPECT_EQ(file_->Header().FirstFreeRecord(), 5u);
  EXPECT_EQ(Link(5), 3u);
  EXPECT_EQ(Link(3), 0u);
  EXPECT_FALSE(TDataFile::IsLive(Read(3).data()));
  EXPECT_EQ(file_->IndexFile().RecordCount(), 4u);
  Close();
  const int64_t size = DataSize();
  // 7807 bytes precede the first record, and six records of 306 bytes bring the size to 9643.
  EXPECT_EQ(size, 7807 + 6 * 306);

  Open();
  // Inserts take slots from the head of the chain, so 5 comes back before 3, and this works from
  // the header as reread after reopening.
  EXPECT_EQ(Insert(7), 5u);
  EXPECT_EQ(Insert(8), 3u);
  EXPECT_EQ(file_->Header().FirstFreeRecord(), 0u);
  EXPECT_EQ(Link(5), 5u) << "a live record holds its own number";
  EXPECT_EQ(Insert(9), 7u) << "an empty chain appends";
  Close();
  // Nine inserts have used seven slots, so the file has grown by one record only.
  EXPECT_EQ(DataSize(), size + 306);
}

TEST_F(RecordsTest, TableWithoutPrimaryKeyNeverReusesSlots) {
  Create(false);
  Open();
  ASSERT_FALSE(file_->HasPrimaryKey());
  for (int32_t id = 1; id <= 3; ++id) Insert(id);
  Delete(2);
  // Slot 2 is free but is passed over: three slots were appended before, so the new record gets 4.
  EXPECT_EQ(Insert(4), 4u);
  EXPECT_EQ(Insert(5), 5u);
  EXPECT_EQ(file_->IndexFile().Slot(kSysDeletedSlot).root, 0u) << "no Sys Deleted entries are kept";
  Close();
}

// The unique-id counter wraps, and the record-number and file-size limits
// refuse the next append.
TEST_F(RecordsTest, UniqueIdWrapsAfterTheLargestToOne) {
  Create();
  Open();
  // One below the largest signed 32-bit value: the next id is 2147483647, and the one after it is
  // 1, neither 0 nor negative.
  file_->MutableHeader().SetLastUniqueId(2147483646);
  EXPECT_EQ(file_->NextUniqueId(), 2147483647u);
  EXPECT_EQ(file_->NextUniqueId(), 1u);
  file_->MutableHeader().SetLastUniqueId(2147483647);
  const uint32_t slot = Insert(10, 4, 2);
  const std::vector<uint8_t> record = Read(slot);
  // The unique id sits at offset 5, behind the first byte and the four-byte link.
  EXPECT_EQ(base::GetLE32(record.data() + 5), 1u) << "the record and its key suffix take the wrapped id";
  std::vector<uint8_t> key(file_->IndexFile().Slot(testing::kParentTopicSlot).key_length);
  // The key is rebuilt from the stored bytes. Finding it shows that the index entry was made with
  // the same id as the record.
  file_->IndexFile().BuildKey(testing::kParentTopicSlot, record.data(), key.data());
  EXPECT_TRUE(file_->IndexFile().Tree(testing::kParentTopicSlot).FindKey(key.data()));
  EXPECT_EQ(file_->Header().LastUniqueId(), 1u);

  // A restructure copies records with their ids and leaves the counter alone.
  file_->SetRestructureMode(true);
  std::vector<uint8_t> copied = TopicRecord(*file_, 11, 0, 0);
  // An id far from the counter, so a newly drawn one could not be mistaken for it.
  base::PutLE32(copied.data() + 5, 77);
  file_->InsertRecord(copied.data());
  EXPECT_EQ(base::GetLE32(Read(file_->CurrentRecord()).data() + 5), 77u);
  EXPECT_EQ(file_->Header().LastUniqueId(), 1u);
  Close();
}

// Moves the next record number up to each limit instead of appending millions of records, then
// checks that the last slot is granted and the one after it refused.
TEST_F(RecordsTest, AppendStopsAtTheRecordNumberAndFileSizeLimits) {
  struct TCase {
    const char* name;
    std::vector<TFieldDef> fields;
    uint32_t last_allowed;
  };
  // In the first case 99,999,999 * 14 is 1,399,999,986, well within the size limit. In the second,
  // 6,535,947 * 306 is 1,999,999,782, and one more record would make 2,000,000,088.
  const TCase cases[] = {
      // 14-byte records: the record number limit comes first.
      {"number", {testing::Field(1, "N", kTypeInt32)}, 99'999'999},
      // 306-byte records: 6,535,947 * 306 is the last product within 2,000,000,000.
      {"size", testing::TopicFields(), 6'535'947},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteTopicTable(session_, Base(), false, DataFileFor(c.fields));
    // Read-only, so that nothing is written at close: the buffers stay in memory.
    Open(true, true);
    file_->MutableHeader().SetNextRecordNumber(c.last_allowed);
    // Asking for the record whose number equals the next record number appends it, which moves the
    // counter on by one.
    TRecordCache::TPin last = file_->GetRecord(c.last_allowed);
    ASSERT_TRUE(last);
    EXPECT_EQ(last.Number(), c.last_allowed);
    EXPECT_EQ(file_->Header().NextRecordNumber(), c.last_allowed + 1);
    EXPECT_EQ(CodeOf([&] { file_->GetRecord(c.last_allowed + 1); }), kErrFileFull);
    // The refused append must leave the counter where it was.
    EXPECT_EQ(file_->Header().NextRecordNumber(), c.last_allowed + 1);
    // The pin is given up before Close destroys the data file it came from.
    last.Release();
    Close();
  }
}

TEST_F(RecordsTest, InsertAtTheLimitChangesNothing) {
  Create();
  Open();
  // One past the last record number that fits, so the insert has to fail on the file size.
  file_->MutableHeader().SetNextRecordNumber(6'535'948);
  std::vector<uint8_t> record = TopicRecord(*file_, 1, 0, 0);
  EXPECT_EQ(CodeOf([&] { file_->InsertRecord(record.data()); }), kErrFileFull);
  // A root of 0 is an empty tree: no primary key stays behind from the refused insert.
  EXPECT_EQ(file_->IndexFile().Slot(kPrimarySlot).root, 0u);
  EXPECT_EQ(file_->IndexFile().RecordCount(), 0u);
  EXPECT_EQ(file_->Header().LastUniqueId(), 0u);
  // Puts back the number an empty table has, so that Close does not write a header claiming
  // millions of records.
  file_->MutableHeader().SetNextRecordNumber(1);
  Close();
}

TEST_F(RecordsTest, SetFieldRules) {
  Create();
  Open();
  const std::vector<TFieldDef>& defs = file_->FieldDefs();
  const TFieldDef& topic = defs[testing::kTopicTopic];
  std::vector<uint8_t> record(file_->RecordBufferLength());
  file_->InitRecordBuffer(record.data());
  EXPECT_EQ(record, std::vector<uint8_t>(record.size(), 0)) << "no defaults: every field null";

  // One text value: what is given, whether the field then counts as having a value, and what is
  // read back. Trailing spaces are dropped, leading ones stay, and text that is blank or empty
  // becomes null.
  struct TTextCase {
    std::string given;
    bool present;
    std::string stored;
  };
  const TTextCase texts[] = {
      {"   ", false, ""},
      {"", false, ""},
      {"ab  ", true, "ab"},
      {" a b", true, " a b"},
      {std::string(300, 'x'), true, std::string(250, 'x')},
  };
  for (const TTextCase& c : texts) {
    SCOPED_TRACE(c.given);
    // Zero-filled and 60 bytes longer than the field, so the 300-character case fits whole with
    // its terminator and the cut to 250 is made by SetField, not by this copy.
    std::vector<uint8_t> value(topic.stored_length + 60, 0);
    std::memcpy(value.data(), c.given.data(), std::min(c.given.size(), value.size()));
    file_->SetField(topic, record.data(), value.data());
    // Filled with a nonzero byte, so the terminator found below must have been written by
    // GetField.
    std::vector<uint8_t> out(topic.stored_length, 0xEE);
    EXPECT_EQ(file_->GetField(topic, record.data(), out.data()), c.present);
    if (c.present) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data())), c.stored);
    }
  }

  SetInt(*file_, testing::kTopicParent, record.data(), -3);
  EXPECT_EQ(GetInt(*file_, testing::kTopicParent, record.data()), -3);
  file_->SetField(defs[testing::kTopicParent], record.data(), nullptr);
  EXPECT_EQ(GetInt(*file_, testing::kTopicParent, record.data()), -1) << "no value: null";
  // The byte at the field's offset tells whether it has a value; the value itself starts one byte
  // later.
  EXPECT_EQ(record[defs[testing::kTopicParent].offset + 1], 0) << "and its bytes zero";

  // A memo's marker counts as a value only while its open blob holds bytes.
  const TFieldDef& content = defs[testing::kTopicContent];
  // Opening the blob for writing puts a marker into the record's field. The marker is copied out
  // below and handed back to SetField, first while the blob is empty and then with three bytes in
  // it: same marker, but null the first time and a value the second.
  TBlobBuffer& blob = file_->BlobFile()->OpenBlob(record.data(), content, 0, TBlobMode::Write);
  uint8_t marker[4];
  EXPECT_FALSE(file_->GetField(content, record.data(), marker));
  std::memcpy(marker, record.data() + content.offset + 1, 4);
  file_->SetField(content, record.data(), marker);
  EXPECT_EQ(record[content.offset], 0);
  blob.Write(0, 3, reinterpret_cast<const uint8_t*>("abc"));
  file_->SetField(content, record.data(), marker);
  EXPECT_EQ(record[content.offset], 1);
  EXPECT_TRUE(file_->GetField(content, record.data(), marker));
  file_->BlobFile()->ReleaseAllBlobs();
  Close();
}

// A seam whose local time stands still.
class TFixedTime : public TForwardingServices {
 public:
  using TForwardingServices::TForwardingServices;
  // Keyword defaults are filled from the local time, so a fixed one lets the tests expect exact
  // values. Calls not overridden here go on to the wrapped services.
  TOsLocalTime LocalTime() override { return {2024, 2, 29, 13, 45, 30, 250}; }
};

// Fields with defaults, bounds and a required flag.
std::vector<TFieldDef> CheckedFields(const std::string& flag_default) {
  using testing::Field;
  // Field numbers count from 1 and the vector from 0, so fields[0] below is field number 1, Name.
  std::vector<TFieldDef> fields = {
      Field(1, "Name", kTypeString, 0, 10),
      Field(2, "Amount", kTypeInt32),
      Field(3, "Day", kTypeDate),
      Field(4, "At", kTypeTime),
      Field(5, "Stamp", kTypeTimestamp),
      Field(6, "Midnight", kTypeTimestamp),
      Field(7, "TimeOnly", kTypeTimestamp),
      Field(8, "Flag", kTypeBoolean),
      Field(9, "Price", kTypeBcd),
      Field(10, "Ratio", kTypeFloat),
      Field(11, "Counter", kTypeInt32, kSubtypeAutoInc),
      Field(12, "Word", kTypeUInt16),
  };
  fields[0].required = true;
  fields[0].minimum = "B";
  fields[0].maximum = "M";
  // Bounds and defaults are given as text for all types and are converted according to the field's
  // type.
  fields[1].minimum = "-5";
  fields[1].maximum = "100";
  // The keywords appear in lower, upper and mixed case across these fields, so matching must
  // ignore case.
  fields[2].default_value = "date";
  fields[2].minimum = "1/1/2000";
  fields[3].default_value = "Time";
  fields[4].default_value = "NOW";
  // On a timestamp, DATE gives today at midnight, while the time keyword on the next field gives
  // the current time on the base day, 30 December 1899.
  fields[5].default_value = "DATE";
  fields[6].default_value = "time";
  // Left to the caller, so that a test can pass a text that is no boolean.
  fields[7].default_value = flag_default;
  fields[8].scale = 2;
  fields[8].default_value = "12.34";
  fields[9].default_value = "2.5";
  fields[11].default_value = "7";
  return fields;
}

// Runs the record operations on a table with defaults and bounds, under a clock that stands still.
class CheckedRecordsTest : public RecordsTest {
 protected:
  // Installed before a table is opened, so defaults that ask for the time get the fixed one.
  void SetUp() override { session_.SetDisk(&clock_); }
  // clock_ belongs to this derived class and is destroyed before the base's session_ and file_.
  // The file therefore goes first, while the clock still exists, and the session then lets go of
  // it.
  void TearDown() override {
    file_.reset();
    session_.SetDisk(nullptr);
  }
  // Writes the table anew on each call, so one test can open it twice with different defaults.
  void OpenChecked(const std::string& flag_default = "TRUE") {
    testing::WriteTopicTable(session_, Base(), false, DataFileFor(CheckedFields(flag_default)));
    Open();
  }
  // Takes the field number, counted from 1, as it appears in CheckedFields.
  const TFieldDef& Def(int number) const { return file_->FieldDefs()[number - 1]; }

  // The base class is constructed first, so session_ already has a disk for this to wrap.
  TFixedTime clock_{session_.Disk()};
};

TEST_F(CheckedRecordsTest, DefaultsWithKeywords) {
  OpenChecked();
  std::vector<uint8_t> r(file_->RecordBufferLength());
  file_->InitRecordBuffer(r.data());
  const int32_t today = DayNumber(2024, 2, 29);
  // Milliseconds since midnight: 13:45 is 825 minutes, with 30 seconds 49,530 seconds, and with
  // the fraction 49,530,250.
  const uint32_t now = ((13 * 60 + 45) * 60 + 30) * 1000 + 250;
  EXPECT_TRUE(IsNull(Def(1), r.data())) << "no default";
  EXPECT_EQ(GetDate(Def(3), r.data()), today);
  EXPECT_EQ(GetTime(Def(4), r.data()), now);
  EXPECT_EQ(GetTimestamp(Def(5), r.data()), double(today) * kMillisecondsPerDay + now);
  EXPECT_EQ(GetTimestamp(Def(6), r.data()), double(today) * kMillisecondsPerDay);
  EXPECT_EQ(GetTimestamp(Def(7), r.data()), double(DayNumber(1899, 12, 30)) * kMillisecondsPerDay + now);
  EXPECT_TRUE(GetBoolean(Def(8), r.data()));
  uint8_t scale;
  // The default 12.34 at scale 2 is held as the integer 1234.
  EXPECT_EQ(GetBcd(Def(9), r.data(), &scale), 1234);
  EXPECT_EQ(GetFloat(Def(10), r.data()), 2.5);
  EXPECT_EQ(GetUInt16(Def(12), r.data()), 7);

  // Booleans store 0 or 1; an auto-increment value is the unique id at offset 5, never null.
  uint8_t value[8] = {7, 0};
  // The 7 must be stored as 1 in the two-byte value.
  file_->SetField(Def(8), r.data(), value);
  EXPECT_EQ(base::GetLE16(r.data() + Def(8).offset + 1), 1);
  base::PutLE32(value, 4321);
  file_->SetField(Def(11), r.data(), value);
  // The write lands in the record's unique id, not in storage of the field's own.
  EXPECT_EQ(base::GetLE32(r.data() + 5), 4321u);
  // Setting null leaves the id alone. The buffer is cleared next, so the 4321 read back comes from
  // the record and not from the earlier PutLE32.
  file_->SetField(Def(11), r.data(), nullptr);
  std::memset(value, 0, sizeof value);
  EXPECT_TRUE(file_->GetField(Def(11), r.data(), value));
  EXPECT_EQ(base::GetLE32(value), 4321u);
  Close();

  // Opening accepts the bad default; the error comes when a buffer is initialized. The layout is
  // the same as before, so r still has the right length.
  OpenChecked("yes");
  try {
    file_->InitRecordBuffer(r.data());
    ADD_FAILURE() << "a boolean default must be TRUE or FALSE";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "yes is not a valid boolean value");
  }
  Close();
}

TEST_F(CheckedRecordsTest, ValidityChecksRunInFieldOrderAndChangeNothing) {
  OpenChecked();
  // Each case starts from a fresh record that passes all checks. Amount is 100, exactly its
  // maximum, so the case also shows that the bound itself is allowed.
  const auto valid = [&] {
    std::vector<uint8_t> r(file_->RecordBufferLength());
    file_->InitRecordBuffer(r.data());
    PutString(Def(1), r.data(), "Fig");
    PutInt32(Def(2), r.data(), 100);
    return r;
  };
  // A change made to a valid record and the outcome expected. Code 0 means the insert succeeds and
  // field is not looked at. Lambdas without captures convert to the plain function pointer.
  struct TCase {
    const char* name;
    void (*change)(const std::vector<TFieldDef>&, uint8_t*);
    int code;
    const char* field;
  };
  // A null number is compared as 0: that lies between -5 and 100 for Amount and passes, but day 0
  // lies before the minimum of Day and fails. With Name null and Amount 101 together, the earlier
  // field is the one reported.
  const TCase cases[] = {
      {"valid", [](const std::vector<TFieldDef>&, uint8_t*) {}, 0, ""},
      {"required null", [](const std::vector<TFieldDef>& d, uint8_t* r) { SetNull(d[0], r); },
       kErrValueRequired, "Name"},
      {"required before a later bound",
       [](const std::vector<TFieldDef>& d, uint8_t* r) { SetNull(d[0], r), PutInt32(d[1], r, 101); },
       kErrValueRequired, "Name"},
      {"string below", [](const std::vector<TFieldDef>& d, uint8_t* r) { PutString(d[0], r, "Apple"); },
       kErrBelowMinimum, "Name"},
      {"string above", [](const std::vector<TFieldDef>& d, uint8_t* r) { PutString(d[0], r, "Zed"); },
       kErrAboveMaximum, "Name"},
      {"integer above", [](const std::vector<TFieldDef>& d, uint8_t* r) { PutInt32(d[1], r, 101); },
       kErrAboveMaximum, "Amount"},
      {"integer below", [](const std::vector<TFieldDef>& d, uint8_t* r) { PutInt32(d[1], r, -6); },
       kErrBelowMinimum, "Amount"},
      {"null integer is zero", [](const std::vector<TFieldDef>& d, uint8_t* r) { SetNull(d[1], r); }, 0, ""},
      {"null date is day 0", [](const std::vector<TFieldDef>& d, uint8_t* r) { SetNull(d[2], r); },
       kErrBelowMinimum, "Day"},
      {"date below",
       [](const std::vector<TFieldDef>& d, uint8_t* r) { PutDate(d[2], r, DayNumber(1999, 12, 31)); },
       kErrBelowMinimum, "Day"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> r = valid();
    c.change(file_->FieldDefs(), r.data());
    const uint32_t next = file_->Header().NextRecordNumber();
    const uint32_t last_id = file_->Header().LastUniqueId();
    ASSERT_EQ(CodeOf([&] { file_->InsertRecord(r.data()); }), c.code);
    // A successful insert does move the counters, so the checks below are for refusals.
    if (c.code == 0) continue;
    EXPECT_EQ(session_.LastError().field, c.field);
    EXPECT_EQ(file_->Header().NextRecordNumber(), next);
    EXPECT_EQ(file_->Header().LastUniqueId(), last_id);
  }

  // Update checks the new values and keeps the stored record.
  ASSERT_NE(file_->CurrentRecord(), 0u);
  const std::vector<uint8_t> before = Read(file_->CurrentRecord());
  std::vector<uint8_t> r = before;
  // Above the maximum of 100, so the update must be refused before the stored record is touched.
  PutInt32(Def(2), r.data(), 1000);
  EXPECT_EQ(CodeOf([&] { file_->UpdateRecord(r.data(), false); }), kErrAboveMaximum);
  EXPECT_EQ(Read(file_->CurrentRecord()), before);
  Close();
}

TEST_F(RecordsTest, DuplicateKeyChangesNothing) {
  Create();
  Open();
  Insert(1, 5, 1);
  const uint32_t second = Insert(2, 5, 2);
  TIndexFile& index = file_->IndexFile();
  // Repeats ID 1 under another parent, so the conflict is on the primary key alone.
  std::vector<uint8_t> duplicate = TopicRecord(*file_, 1, 6, 1);
  EXPECT_EQ(CodeOf([&] { file_->InsertRecord(duplicate.data()); }), kErrDuplicateKey);
  EXPECT_EQ(session_.LastError().index, "Primary");
  EXPECT_EQ(file_->Header().NextRecordNumber(), 3u);
  EXPECT_EQ(file_->Header().LastUniqueId(), 2u);
  EXPECT_EQ(index.RecordCount(), 2u);
  for (int slot : {kPrimarySlot, testing::kParentTopicSlot, kSysDeletedSlot}) {
    // Each tree still has one key for each of the two records, so the refused insert left nothing
    // in the other indexes either.
    EXPECT_EQ(index.Tree(slot).KeyCount(), 2u) << slot;
  }

  // An update onto another record's ID: neither the record nor a key moves.
  file_->SetCurrentRecord(second);
  const std::vector<uint8_t> before = Read(second);
  std::vector<uint8_t> changed = before;
  SetInt(*file_, testing::kTopicId, changed.data(), 1);
  // The parent changes as well, so an update that moved its keys before noticing the duplicate
  // would lose the old ParentTopic key looked up below.
  SetInt(*file_, testing::kTopicParent, changed.data(), 9);
  EXPECT_EQ(CodeOf([&] { file_->UpdateRecord(changed.data(), false); }), kErrDuplicateKey);
  EXPECT_EQ(Read(second), before);
  std::vector<uint8_t> key(index.Slot(testing::kParentTopicSlot).key_length);
  index.BuildKey(testing::kParentTopicSlot, before.data(), key.data());
  EXPECT_TRUE(index.Tree(testing::kParentTopicSlot).FindKey(key.data()));

  // After the unique ids wrapped, an id met again: the ParentTopic key (which
  // ends in the id and is not checked beforehand) collides after the primary
  // key went in, which goes again.
  auto primary_key = [&](int32_t id) {
    std::vector<uint8_t> bytes(index.Slot(kPrimarySlot).key_length);
    // The temporary record lives until the end of this statement, long enough for BuildKey to read
    // it.
    index.BuildKey(kPrimarySlot, TopicRecord(*file_, id, 0, 0).data(), bytes.data());
    return bytes;
  };
  // The next id drawn is 2, which the second record already has. With parent 5 and sequence 2 the
  // new record's ParentTopic key equals that record's in full, while its ID 3 is new to the
  // primary index.
  file_->MutableHeader().SetLastUniqueId(1);
  std::vector<uint8_t> same_id = TopicRecord(*file_, 3, 5, 2);
  EXPECT_EQ(CodeOf([&] { file_->InsertRecord(same_id.data()); }), kErrDuplicateKey);
  // The primary key for 3 had gone in before the collision, so its absence shows that the insert
  // was undone.
  EXPECT_FALSE(index.Tree(kPrimarySlot).FindKey(primary_key(3).data()));
  EXPECT_EQ(index.Tree(kPrimarySlot).KeyCount(), 2u);
  EXPECT_EQ(file_->Header().NextRecordNumber(), 3u);
  Close();
}

TEST_F(RecordsTest, ReadOnlyTableRefusesEveryChange) {
  Create();
  Open();
  Insert(1);
  Close();
  Open(false, true);
  std::vector<uint8_t> record = TopicRecord(*file_, 2, 0, 0);
  // Gives update and delete a current record, so their refusal comes from the table being
  // read-only.
  file_->SetCurrentRecord(1);
  EXPECT_EQ(CodeOf([&] { file_->InsertRecord(record.data()); }), kErrAccessDenied);
  EXPECT_EQ(CodeOf([&] { file_->UpdateRecord(record.data(), true); }), kErrAccessDenied);
  EXPECT_EQ(CodeOf([&] { file_->DeleteRecord(); }), kErrAccessDenied);
  // A refused change must not leave write access held, or others sharing the table would be kept
  // waiting.
  EXPECT_FALSE(file_->Protocol().WriteHeld());
  Close();
}

// A failing write of a post: the error propagates, neither write access nor
// the record lock of the insert stays behind, the files are as before the
// insert, and the next change builds on them at once.
TEST_F(RecordsTest, FailureLeavesWriteAccessAndTheRecordLock) {
  Create();
  testing::TFaultServices faults(session_.Disk());
  // Installed before the table is opened, so the file's writes pass through the fault layer.
  session_.SetDisk(&faults);
  Open(false);
  Insert(1);
  // Fails the first, second and third write of an insert in turn. Each round tries the same record
  // on the same open table, so it also depends on the round before having been undone.
  for (int write = 1; write <= 3; ++write) {
    SCOPED_TRACE("write " + std::to_string(write) + " fails");
    faults.FailWrite(write, EIO);
    std::vector<uint8_t> record = TopicRecord(*file_, 2, 0, 0);
    EXPECT_EQ(CodeOf([&] { file_->InsertRecord(record.data()); }), kErrUnknownOs);
    EXPECT_FALSE(file_->Protocol().WriteHeld());
    // Record 2 is the slot the insert would have appended, as record 1 is the only one in the
    // table.
    EXPECT_FALSE(file_->Protocol().HoldsRecord(2));
  }
  file_->SetCurrentRecord(1);
  // No reopening in between: the delete has to work with the buffers as the failed inserts left
  // them.
  EXPECT_EQ(CodeOf([&] { file_->DeleteRecord(); }), 0);
  EXPECT_FALSE(file_->Protocol().WriteHeld());
  Close();
  Open(false);
  // One record was inserted successfully, so the next number is 2. The delete of record 1 did
  // reach the files, which makes it the head of the free chain.
  EXPECT_EQ(file_->Header().NextRecordNumber(), 2u) << "no failed insert reached the files";
  EXPECT_EQ(file_->Header().FirstFreeRecord(), 1u);
  Close();
  // faults is a local and is destroyed before the fixture's session, so the session must let go of
  // it here.
  session_.SetDisk(nullptr);
}

// One process's table, on a fake clock so that lock retries do not wait.
struct TProcessSide {
  // Members are initialized in the order they are declared: the session first, then the clock that
  // wraps its disk, then the file that uses the session.
  explicit TProcessSide(const std::string& base) : clock(session.Disk()), file(session) {
    session.SetDisk(&clock);
    file.SetFileName(base);
    // Two retries with a short wait, so a lock held by the other process soon ends in an error the
    // test can check.
    file.SetLockRetryCount(2);
    file.SetLockWaitTime(5);
    file.Open();
  }
  // The file is closed while the clock is still installed; then the session is detached, because
  // the clock is destroyed before it.
  ~TProcessSide() {
    file.Close();
    session.SetDisk(nullptr);
  }
  uint32_t Insert(int32_t id) {
    std::vector<uint8_t> record = TopicRecord(file, id, 0, 0);
    file.InsertRecord(record.data());
    return file.CurrentRecord();
  }
  TFileSession session;
  testing::TFakeClockServices clock;
  TDataFile file;
};

TEST_F(RecordsTest, TwoProcessesShareOneTable) {
  Create();
  TProcessSide parent(Base());
  ASSERT_EQ(parent.Insert(1), 1u);
  // Held until the update further down, so the child meets the lock first and later finds it gone.
  parent.file.LockRecord(1);  // as Edit does

  // Runs in the child with a session and data file of its own. Each step that fails returns a
  // different number, so the exit value tells which one it was; 0 means all passed.
  testing::TChildProcess child([&](testing::TStepChannel& channel) {
    TProcessSide side(Base());
    if (CodeOf([&] { side.file.LockRecord(1); }) != kErrRecordLocked) return 1;
    side.file.SetCurrentRecord(1);
    if (CodeOf([&] { side.file.DeleteRecord(); }) != kErrRecordLocked) return 2;
    if (side.file.Protocol().WriteHeld()) return 3;
    // The parent's lock covers record 1 and not the table, so an append still succeeds and takes
    // number 2.
    if (side.Insert(2) != 2) return 4;
    // The letters fix the order: the child reports its insert with i, then waits for p, which the
    // parent sends after inserting record 3 and updating record 1.
    channel.Send('i');
    if (!channel.Expect('p')) return 5;
    // The parent's insert is seen at the next change check.
    if (!side.file.ChangeCheck()) return 6;
    TRecordCache::TPin third = side.file.GetRecord(3);
    if (!third || GetInt(side.file, testing::kTopicId, third.Data()) != 3) return 7;
    third.Release();
    side.file.EndCursorOperation();
    // One insert came from the child and two from the parent, so a count of 3 shows that the child
    // has picked up the index changes too.
    if (side.file.IndexFile().RecordCount() != 3) return 8;
    // Refused at the start, the lock is granted now because the parent's update gave it up.
    if (CodeOf([&] { side.file.LockRecord(1); }) != 0) return 9;
    return 0;
  });
  ASSERT_TRUE(child.Channel().Expect('i'));
  // Write access runs the change check first: the child's record 2 is not taken again.
  EXPECT_EQ(parent.Insert(3), 3u);
  std::vector<uint8_t> key(5);
  // Serves only to build the primary key for ID 2, which the child inserted; finding it shows that
  // the parent's view of the index includes the child's change.
  std::vector<uint8_t> probe = TopicRecord(parent.file, 2, 0, 0);
  parent.file.IndexFile().BuildKey(kPrimarySlot, probe.data(), key.data());
  EXPECT_TRUE(parent.file.IndexFile().Tree(kPrimarySlot).FindKey(key.data()));
  std::vector<uint8_t> first = TopicRecord(parent.file, 1, 7, 7);
  parent.file.SetCurrentRecord(1);
  parent.file.UpdateRecord(first.data(), true);
  // The update was called with true and has released the lock taken by LockRecord; the child's
  // last step relies on it.
  EXPECT_FALSE(parent.file.Protocol().HoldsRecord(1));
  child.Channel().Send('p');
  // Waiting here keeps the parent's table open until the child has finished its checks.
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace kestrel::engine
