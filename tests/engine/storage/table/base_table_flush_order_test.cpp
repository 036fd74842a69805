// The order in which a flush hands a table's pages to the file system:
// the blob values and the index pages first, the table file after them,
// and in the table file its header (the record count) last — so that a
// process that dies during a flush never leaves a counted record whose
// description or index entries were not written. What such a death does
// leave, index entries of records that were never counted, keeps the next
// appends out until the index is rebuilt.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/errors/error_codes.h"
#include "tests/engine/storage/base_table_fixture.h"

namespace vexilo::storage::testing {
namespace {

// The operating system's file system, noting every write: the file's name
// and the position.
class TWriteRecordingFileSystem : public fs::TvwOSFileSystem {
 public:
  struct TWrite {
    std::string File;
    int64_t Position = 0;
  };

  int32_t CreateFile(std::u16string_view filePath) override {
    return Named(fs::TvwOSFileSystem::CreateFile(filePath), filePath);
  }
  int32_t OpenFile(std::u16string_view filePath, uint32_t mode) override {
    return Named(fs::TvwOSFileSystem::OpenFile(filePath, mode), filePath);
  }
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override {
    Writes.push_back({FNames[handle], pos});
    return fs::TvwOSFileSystem::FileWrite(handle, pos, data, count);
  }

  std::vector<TWrite> Writes;

 protected:
  std::string FileName(int32_t handle) const {
    const auto found = FNames.find(handle);
    return found == FNames.end() ? std::string() : found->second;
  }

 private:
  int32_t Named(int32_t handle, std::u16string_view filePath) {
    if (handle >= 0) FNames[handle] = std::filesystem::path(fs::u8(filePath)).filename().string();
    return handle;
  }
  std::map<int32_t, std::string> FNames;
};

// The operating system's file system, except that once `Dead` is set
// nothing more reaches the table file: the state a process leaves that
// died just before its first write there.
class TTableFileDyingFileSystem : public TWriteRecordingFileSystem {
 public:
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override {
    if (Dead && IsTableFile(handle)) return count;
    return TWriteRecordingFileSystem::FileWrite(handle, pos, data, count);
  }
  void SetFileSize(int32_t handle, int64_t size) override {
    if (Dead && IsTableFile(handle)) return;
    TWriteRecordingFileSystem::SetFileSize(handle, size);
  }

  bool Dead = false;

 private:
  bool IsTableFile(int32_t handle) const { return FileName(handle) == "Eng_hun.vxbt"; }
};

class BaseTableFlushOrder : public BaseTableFixture {
 protected:
  BaseTableFlushOrder() {
    Recording.SetBaseDirectory(fs::u16(Dir.Path().string()));
    Dying.SetBaseDirectory(fs::u16(Dir.Path().string()));
  }

  TWriteRecordingFileSystem Recording;
  TTableFileDyingFileSystem Dying;
};

TEST_F(BaseTableFlushOrder, BlobsAndIndexesReachTheFileBeforeTheRecordsAndTheHeaderComesLast) {
  // A shared table flushes the same way, whenever its write lock goes (at
  // moments the test cannot tell apart), so the exclusive one shows it.
  struct Case {
    std::string what;
    uint16_t rights;
    bool byClose;  // written by closing the table, else by a flush
  };
  const std::vector<Case> cases = {
      {"exclusive, flush", kNewTableRights, false},
      {"exclusive, close", kNewTableRights, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Dir.Path() / "t");
    std::filesystem::create_directories(Dir.Path() / "t");
    const std::u16string file = u"t/Eng_hun.vxbt";
    CreateDictionary(file);
    auto table = std::make_unique<TVxbBaseTable>(Services, Manager, Recording, 1);
    table->SetFileName(file);
    table->SetRights(c.rights);
    ASSERT_EQ(table->Open(false), 0) << Error();
    ASSERT_EQ(table->Setup(false), 0) << Error();
    ASSERT_EQ(table->Flush(false), 0) << Error();
    Recording.Writes.clear();
    // Enough rows for several record pages, with descriptions of several
    // blocks each.
    for (int i = 0; i < 300; ++i) {
      ASSERT_GT(Append(*table, u"word" + fs::u16(std::to_string(i)), u"sz\u00F3", std::u16string(700, u'x')), 0)
          << Error();
    }
    if (c.byClose) {
      ASSERT_EQ(table->Close(), 0);
    } else {
      ASSERT_EQ(table->Flush(false), 0) << Error();
    }

    const auto isTableFile = [](const std::string& name) { return name == "Eng_hun.vxbt"; };
    const auto refersTo = [](const std::string& name) {
      return name == "Eng_hun.vxbb" || name.ends_with(".vxbi");
    };
    int lastReferred = -1, firstTable = -1, lastTable = -1;
    bool blobWritten = false, indexWritten = false;
    for (int n = 0; n < static_cast<int>(Recording.Writes.size()); ++n) {
      const auto& write = Recording.Writes[static_cast<size_t>(n)];
      if (refersTo(write.File)) lastReferred = n;
      if (isTableFile(write.File)) {
        if (firstTable < 0) firstTable = n;
        lastTable = n;
      }
      blobWritten = blobWritten || write.File == "Eng_hun.vxbb";
      indexWritten = indexWritten || write.File == "Eng_hun!ENG.vxbi";
    }
    EXPECT_TRUE(blobWritten);
    EXPECT_TRUE(indexWritten);
    ASSERT_GE(firstTable, 0);
    EXPECT_LT(lastReferred, firstTable) << "a blob or index page was written after the records";
    // The header's tile comes last: a flush writes the bytes changed in it
    // (the record count), not necessarily from the start of the file.
    EXPECT_LT(Recording.Writes[static_cast<size_t>(lastTable)].Position, Recording.GetPageSize())
        << "the header is written last";
    if (!c.byClose) {
      ASSERT_EQ(table->Close(), 0);
    }
    // What was written reads back whole.
    auto reopened = Open(kNewTableRights, file);
    ASSERT_EQ(reopened->GetRecordCount(), 300);
    EXPECT_EQ(Read(*reopened, 300).Leir, std::u16string(700, u'x'));
    ExpectIndexesMatchRecords(*reopened);
  }
}

TEST_F(BaseTableFlushOrder, IndexEntriesOfRecordsNeverCountedKeepAppendsOutUntilTheIndexIsRebuilt) {
  CreateDictionary();
  {
    auto table = std::make_unique<TVxbBaseTable>(Services, Manager, Dying, 1);
    table->SetFileName(kTableFile);
    table->SetRights(kNewTableRights);
    ASSERT_EQ(table->Open(false), 0) << Error();
    ASSERT_EQ(table->Setup(false), 0) << Error();
    ASSERT_GT(Append(*table, u"apple", u"alma", u"fn. alma"), 0) << Error();
    ASSERT_GT(Append(*table, u"cat", u"macska", u"fn. macska"), 0) << Error();
    ASSERT_EQ(table->Flush(false), 0) << Error();
    // Two more rows reach the blob and index files, never the table file.
    Dying.Dead = true;
    ASSERT_GT(Append(*table, u"dog", u"kutya", u"fn. kutya"), 0) << Error();
    ASSERT_GT(Append(*table, u"egg", u"tojás", u"fn. tojás"), 0) << Error();
    table->Close();
  }

  auto table = Open();
  ASSERT_EQ(table->GetRecordCount(), 2);
  const int eng = IndexNo(*table, u"ENG");
  ASSERT_GE(eng, 0);
  ASSERT_EQ(table->GetIndexFile(eng)->GetItemCount(), 4);
  // Appended, "zebra" would take record 3, which the entry of "dog" names.
  EXPECT_LT(Append(*table, u"zebra", u"zebra", u"fn. zebra"), 0);
  EXPECT_EQ(Services.LastErrorCode(), errors::vxbErrIndexCorrupt) << Error();
  EXPECT_EQ(table->GetRecordCount(), 2);
  const std::vector<Row> kept = {{1, u"apple", u"alma", u"fn. alma"}, {2, u"cat", u"macska", u"fn. macska"}};
  EXPECT_EQ(ReadAll(*table), kept);

  ASSERT_EQ(table->RegenIndex(), 0) << Error();
  ASSERT_EQ(Append(*table, u"zebra", u"zebra", u"fn. zebra"), 3) << Error();
  ExpectIndexesMatchRecords(*table);
  const Row zebra = Read(*table, 3);
  EXPECT_EQ(zebra.Eng + u"/" + zebra.Hun + u"/" + zebra.Leir, u"zebra/zebra/fn. zebra");
}

}  // namespace
}  // namespace vexilo::storage::testing
