/*
 * Definition changes are driven through TIndexFile, so a test sees the check, the stored slot and
 * the raised error together. Most tests share the fixture's in-memory file, while the table of
 * refusals builds a new file for each case. No trees are built: root and free-list offsets are
 * written into the slots by hand, and hooks stand in for freeing pages and for reporting a removed
 * slot. Results are read back from the header and from the selected index, which has to follow its
 * definition when slots move.
 */
#include "engine/format/index_definition.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/access/file_session.h"
#include "engine/errors/error_codes.h"
#include "engine/index/index_file.h"
#include "engine/testing/error_code.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::IndexSlotDef;

using testing::CodeOf;
using testing::MessageOf;
using testing::TopicFields;

// file_ is built from session_ and is given the address of fields_, so it is declared last: it is
// constructed after both and destroyed before them.
class IndexDefinitionTest : public ::testing::Test {
 protected:
  void Open(bool exclusive = true) {
    file_.SetFileName("TOPICS");
    file_.SetInMemory(true);
    file_.SetExclusive(true);
    file_.SetTable(&fields_, 0, nullptr);
    file_.CreateFile();
    // The file is created with the exclusive flag set. For the shared case it is closed, the flag
    // cleared and the file opened again, so that a later refusal comes from the open mode alone.
    if (!exclusive) {
      file_.CloseFile();
      file_.SetExclusive(false);
      file_.OpenFile();
    }
  }

  TFileSession session_;
  std::vector<TFieldDef> fields_ = TopicFields();
  TIndexFile file_{session_};
};

// Field 1 stores 4 bytes, so its key is 1 + 4 = 5. Fields 2 and 6 together give 10, and the record
// id of a non-unique index adds 4, which makes 14. Field 3 stores 251 bytes and its index is
// unique, so the key is 1 + 251 = 252.
TEST_F(IndexDefinitionTest, TopicIndexesGetTheirKeyLengths) {
  Open();
  EXPECT_EQ(file_.AddPrimaryDefinition(IndexSlotDef("", {1})), 0);
  TIndexSlot parent_topic = IndexSlotDef("ParentTopic", {2, 6});
  parent_topic.case_insensitive = true;
  parent_topic.compression = kCompressBoth;
  EXPECT_EQ(file_.AddSecondaryDefinition(parent_topic), 1);
  EXPECT_EQ(file_.Slot(0).key_length, 5);
  EXPECT_EQ(file_.Slot(1).key_length, 14);
  EXPECT_EQ(file_.Slot(1).compression, kCompressBoth);
  EXPECT_EQ(file_.SecondaryCount(), 1);
  EXPECT_FALSE(file_.NoPrimary());
  EXPECT_TRUE(file_.HeaderChanged());
  EXPECT_EQ(file_.AddSecondaryDefinition(IndexSlotDef("ByTopic", {3}, true)), 2);
  EXPECT_EQ(file_.Slot(2).key_length, 252) << "unique: no record id";
}

TEST_F(IndexDefinitionTest, PrimaryWithoutFieldsMakesATableWithoutPrimaryIndex) {
  Open();
  file_.AddPrimaryDefinition(IndexSlotDef("", {}));
  EXPECT_EQ(file_.Slot(0).key_length, 0);
  EXPECT_TRUE(file_.NoPrimary());
  // Selecting slot 0 while it holds no index gives kNoIndex, not 0.
  file_.SelectIndex(0);
  EXPECT_EQ(file_.SelectedIndex(), TIndexFile::kNoIndex);
}

// A code of 0 marks a definition that has to be accepted; its message is then not looked at.
struct TCheckCase {
  const char* name;
  std::function<void(TIndexFile&)> setup;  // may be empty
  std::function<void(TIndexFile&)> call;
  int code;
  const char* message;  // a part of the message
};

TEST_F(IndexDefinitionTest, EveryCheckRefusesWithItsCodeAndChangesNothing) {
  // The inner lambda copies def, because the parameter is gone by the time the case runs and a
  // reference to it would dangle.
  const auto add = [](TIndexSlot def) { return [def](TIndexFile& f) { f.AddSecondaryDefinition(def); }; };
  TIndexSlot seventeen = IndexSlotDef("Wide", {});
  // 17 is one more than the slot's arrays hold, so the count has to be refused before a loop over
  // the fields reads past the last entry.
  seventeen.field_count = 17;
  // The two cases named Long sit on either side of the limit of 1036. Four times field 3 is 4 *
  // 252 = 1008, fields 1, 2, 4 and 6 add 20 and the record id adds 4, so 1032 passes; field 10
  // adds 5 more, and 1037 is one byte too many.
  const TCheckCase cases[] = {
      {"a second primary", [](TIndexFile& f) { f.AddPrimaryDefinition(IndexSlotDef("", {1})); },
       [](TIndexFile& f) { f.AddPrimaryDefinition(IndexSlotDef("", {2})); }, kErrPrimaryExists,
       "A primary index is already defined"},
      {"an empty name", nullptr, add(IndexSlotDef("", {2})), kErrIndexNameMissing, "name is missing"},
      {"a name starting with a digit", nullptr, add(IndexSlotDef("1st", {2})), kErrIndexName,
       "index name 1st"},
      {"a name starting with a blank", nullptr, add(IndexSlotDef(" A", {2})), kErrIndexName, "index name  A"},
      {"a name starting with byte 255", nullptr, add(IndexSlotDef("\xFFx", {2})), kErrIndexName,
       "index name"},
      {"a name of 31 characters", nullptr, add(IndexSlotDef(std::string(31, 'N'), {2})), kErrIndexName,
       "index name"},
      {"a name starting with byte 200 is a letter", nullptr, add(IndexSlotDef("\xC8x", {2})), 0, ""},
      {"a duplicate name, ignoring case", add(IndexSlotDef("ParentTopic", {2})),
       add(IndexSlotDef("PARENTTOPIC", {6})), kErrIndexExists, "secondary index PARENTTOPIC already exists"},
      {"a 31st secondary",
       [](TIndexFile& f) {
         // I0 to I29 fill slots 1 to 30. I30 is a new name, so the refusal comes from the count
         // and not from the duplicate check, which runs first.
         for (int i = 0; i < 30; ++i) f.AddSecondaryDefinition(IndexSlotDef("I" + std::to_string(i), {2}));
       },
       add(IndexSlotDef("I30", {2})), kErrIndexLimits, "number of indexes"},
      {"17 key fields", nullptr, add(seventeen), kErrIndexLimits, "number of indexes"},
      {"a memo key field", nullptr, add(IndexSlotDef("ByContent", {2, 5})), kErrIndexFieldType,
       "for index ByContent"},
      {"a field that does not exist", nullptr,
       [](TIndexFile& f) { f.AddPrimaryDefinition(IndexSlotDef("", {11})); }, kErrIndexField,
       "field number 11 specified in index Primary"},
      {"a key of 1037 bytes", nullptr, add(IndexSlotDef("Long", {3, 3, 3, 3, 1, 2, 4, 6, 10})), kErrKeySize,
       "key size specified in index Long"},
      {"a key of 1032 bytes", nullptr, add(IndexSlotDef("Long", {3, 3, 3, 3, 1, 2, 4, 6})), 0, ""},
      {"a secondary without key bytes", nullptr, add(IndexSlotDef("None", {})), kErrKeySize, "in index None"},
      {"changing a slot that holds nothing", nullptr,
       [](TIndexFile& f) { f.ChangeDefinition(3, IndexSlotDef("X", {2})); }, kErrIndexName, ""},
      {"removing a slot that holds nothing", nullptr, [](TIndexFile& f) { f.RemoveDefinition(1); },
       kErrIndexName, ""},
  };
  for (const TCheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session and file per case keep the definitions of one case from causing a duplicate
    // name or a full header in the next.
    TFileSession session;
    TIndexFile file(session);
    file.SetFileName("T");
    file.SetInMemory(true);
    file.SetExclusive(true);
    file.SetTable(&fields_, 0, nullptr);
    file.CreateFile();
    if (c.setup) c.setup(file);
    // Taken after the setup, so the comparison below covers the refused call alone.
    const TIndexHeader before = file.Header();
    const std::string message = MessageOf([&] { c.call(file); });
    if (c.code == 0) {
      EXPECT_EQ(message, "");
      continue;
    }
    // The blank after the number keeps a longer code with the same leading digits from matching.
    EXPECT_NE(message.find("# " + std::to_string(c.code) + " "), std::string::npos) << message;
    // An empty expected text is found at position 0, so for those cases the code alone decides.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(file.Header(), before);
  }
}

TEST_F(IndexDefinitionTest, ChangesNeedTheFileOpenExclusively) {
  Open(false);
  const TIndexHeader before = file_.Header();
  EXPECT_EQ(CodeOf([&] { file_.AddPrimaryDefinition(IndexSlotDef("", {1})); }), kErrNeedsExclusive);
  EXPECT_EQ(CodeOf([&] { file_.AddSecondaryDefinition(IndexSlotDef("A", {1})); }), kErrNeedsExclusive);
  EXPECT_EQ(CodeOf([&] { file_.ChangeDefinition(0, IndexSlotDef("", {1})); }), kErrNeedsExclusive);
  EXPECT_EQ(CodeOf([&] { file_.RemoveDefinition(0); }), kErrNeedsExclusive);
  EXPECT_EQ(file_.Header(), before);
}

TEST_F(IndexDefinitionTest, RemovingASecondaryMovesTheLaterOnesDownAndKeepsItsFreeList) {
  Open();
  file_.AddPrimaryDefinition(IndexSlotDef("", {1}));
  for (const char* name : {"A", "B", "C"}) file_.AddSecondaryDefinition(IndexSlotDef(name, {2}));
  // Invented page offsets: B has a root and a free list, C a root. They differ, so the checks
  // below can tell which slot each one came from.
  file_.MutableSlot(2).root = 5 * 4096;
  file_.MutableSlot(2).free_head = 4 * 4096;
  file_.MutableSlot(3).root = 6 * 4096;
  std::vector<int> freed;
  std::vector<int> moved;
  // The second hook plays the freeing of an index's pages and has to run while B is still in slot
  // 2; the third is told which slot was removed.
  file_.SetTreeHooks({nullptr,
                      [&](int slot) {
                        freed.push_back(slot);
                        TIndexSlot& s = file_.MutableSlot(slot);
                        s.free_head = s.root;  // the root page goes on the list
                        s.root = 0;
                      },
                      [&](int removed) { moved.push_back(removed); }});
  file_.SelectIndex(3);
  // C moves from slot 3 to slot 2 with its root 6 * 4096, and the selection goes from 3 to 2 with
  // it. B's former root, 5 * 4096, is by then its free-list head and lands in slot 3, where D
  // picks it up below.
  file_.RemoveDefinition(2);

  EXPECT_EQ(freed, std::vector<int>{2});
  EXPECT_EQ(moved, std::vector<int>{2});
  EXPECT_EQ(file_.SecondaryCount(), 2);
  EXPECT_EQ(file_.Slot(1).name, "A");
  EXPECT_EQ(file_.Slot(2).name, "C");
  EXPECT_EQ(file_.Slot(2).root, 6u * 4096);
  EXPECT_EQ(file_.SelectedIndex(), 2) << "the selection follows its index";
  TIndexSlot removed;
  removed.free_head = 5 * 4096;
  EXPECT_EQ(file_.Slot(3), removed) << "only the free list stays, after the last slot";

  EXPECT_EQ(file_.AddSecondaryDefinition(IndexSlotDef("D", {6})), 3);
  EXPECT_EQ(file_.Slot(3).free_head, 5u * 4096) << "a new index in that place reuses the pages";
  EXPECT_EQ(file_.Slot(3).name, "D");
}

TEST_F(IndexDefinitionTest, RemovingThePrimaryFreesItsPagesAndSetsTheNoPrimaryFlag) {
  Open();
  file_.AddPrimaryDefinition(IndexSlotDef("", {1}));
  file_.MutableSlot(0).root = 4096;
  // Starts at -1 because 0 is the slot expected, so a hook that is not called cannot pass for one
  // called with slot 0.
  int freed = -1;
  file_.SetTreeHooks({nullptr, [&](int slot) { freed = slot, file_.MutableSlot(slot).root = 0; }, nullptr});
  file_.RemoveDefinition(0);
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(file_.Slot(0).key_length, 0);
  EXPECT_TRUE(file_.NoPrimary());
  EXPECT_EQ(file_.SelectedIndex(), TIndexFile::kNoIndex);
}

TEST_F(IndexDefinitionTest, ChangingKeepsThePagesOnlyWhenTheKeysStayAlike) {
  Open();
  file_.AddPrimaryDefinition(IndexSlotDef("", {1}));
  file_.AddSecondaryDefinition(IndexSlotDef("A", {2}));
  file_.MutableSlot(1).root = 4096;
  int frees = 0;
  file_.SetTreeHooks({nullptr, [&](int slot) { ++frees, file_.MutableSlot(slot).root = 0; }, nullptr});
  // Only the name differs, so the keys in the pages stay valid: the hook does not run and the root
  // survives.
  file_.ChangeDefinition(1, IndexSlotDef("Renamed", {2}));
  EXPECT_EQ(frees, 0);
  EXPECT_EQ(file_.Slot(1).root, 4096u);
  EXPECT_EQ(file_.Slot(1).name, "Renamed");
  TIndexSlot compressed = IndexSlotDef("Renamed", {2});
  // Compression changes how leaves are stored, so the old pages cannot serve and are freed once,
  // though name and fields are the same.
  compressed.compression = kCompressBoth;
  file_.ChangeDefinition(1, compressed);
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(file_.Slot(1).root, 0u);
  // Field 5 is a memo field and is refused; the slot still holds the compressed definition from
  // the step before.
  EXPECT_EQ(CodeOf([&] { file_.ChangeDefinition(1, IndexSlotDef("A", {5})); }), kErrIndexFieldType);
  EXPECT_EQ(file_.Slot(1).compression, kCompressBoth);
}

}  // namespace
}  // namespace kestrel::engine
