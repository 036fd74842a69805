// vxbtool locks, run while another process holds the table: the holder's
// session, its read lock and its edit lock are shown, a killed holder shows
// as dead (and is not counted live), an exclusive import (which uses no lock
// file) is seen, and the tool itself never appears in (or changes) the lock
// file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/table_holder.h"
#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

// The table T in a database of the form `Base` gives; the holders and the
// exclusive import run over both forms (VxbToolLocksForms).
template <class Base>
class TLocksTable : public Base {
 protected:
  void SetUp() override {
    this->Ok({"create", this->Table("T"), "ENG:WideString:20", "--index", "ENG=ENG"});
    this->Write("rows.tsv", "ENG\none\ntwo\nthree\n");
    this->Ok({"import", this->Table("T"), this->Dir.File("rows.tsv")});
  }
  // The slot lines of the report (those after the column heads).
  static std::vector<std::string> SlotLines(const std::string& out) {
    std::vector<std::string> slots;
    bool inSlots = false;
    for (const std::string& line : Base::Lines(out)) {
      if (inSlots) slots.push_back(line);
      if (line.rfind("Slot", 0) == 0) inSlots = true;
    }
    return slots;
  }
};
class VxbToolLocks : public TLocksTable<VxbToolFixture> {};
class VxbToolLocksForms : public TLocksTable<VxbToolFormFixture> {
 protected:
  // The table's lock file: beside the table file, or beside the database
  // file named after it.
  std::string LockFile() const { return InDatabaseFile() ? Dir.File("db.vxbd!T.vxbl") : Dir.File("T.vxbl"); }
};

TEST_F(VxbToolLocks, ATableNobodyHasOpenHasNoLockFile) {
  const TToolRun run = Ok({"locks", Table("T")});
  EXPECT_EQ(run.Out, "No lock file: nobody has the table open\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"T!ENG.vxbi", "T.vxbt", "rows.tsv"}));
}

TEST_P(VxbToolLocksForms, ShowsTheHoldersSessionAndLocks) {
  THolding holding;
  holding.Station = 4242;
  holding.SessionName = u"Kov\u00E1cs \u00C9va";
  holding.ReadLock = true;
  holding.EditRecord = 2;
  TTableHolder holder(Table("T.vxbt"), holding);
  ASSERT_TRUE(holder.Ready());
  const std::string lockFile = Read(LockFile());

  const TToolRun run = Ok({"locks", Table("T")});
  EXPECT_TRUE(Contains(run.Out, LockFile())) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "Sessions:     1 live, 1 slots")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "Table locks:  read 1, upgrade 0, write 0")) << run.Out;
  const std::vector<std::string> slots = SlotLines(run.Out);
  ASSERT_EQ(slots.size(), 1u) << run.Out;
  for (const char* part : {"4242", "alive", "read", " 2 ", "Kov\xC3\xA1\x63s \xC3\x89va"})
    EXPECT_TRUE(Contains(slots[0], part)) << part << "\n" << slots[0];
  // Reading took no slot and changed nothing.
  EXPECT_EQ(Read(LockFile()), lockFile);

  holder.Kill();
  const TToolRun afterCrash = Ok({"locks", Table("T")});
  const std::vector<std::string> dead = SlotLines(afterCrash.Out);
  ASSERT_EQ(dead.size(), 1u) << afterCrash.Out;
  EXPECT_TRUE(Contains(dead[0], "4242")) << dead[0];
  EXPECT_TRUE(Contains(dead[0], "dead")) << dead[0];
  // The header still counts the killed session; the report does not.
  EXPECT_TRUE(Contains(afterCrash.Out, "Sessions:     0 live, 1 slots, 1 dead")) << afterCrash.Out;
}

TEST_P(VxbToolLocksForms, AnExclusiveImportIsSeenThoughItUsesNoLockFile) {
  const std::string fifo = Dir.File("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TStartedProgram import(VXBTOOL_PATH, {"import", Table("T"), fifo}, Dir.File("import.out"));
  // The import opens its file only once it holds the table: when the fifo
  // opens for writing, the table is held.
  // (Opened without blocking, so that an import that failed early cannot
  // hang the test: ENXIO while no reader has it open.)
  int rows = -1;
  for (int attempt = 0; rows < 0 && attempt < 3000; ++attempt) {
    rows = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (rows < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(rows, 0) << import.Finish().Err;
  ::fcntl(rows, F_SETFL, 0);
  const TToolRun during = Ok({"locks", Table("T")});
  EXPECT_EQ(during.Out, "No lock file: a program has the table open exclusively\n");
  const std::string content = "ENG\nfour\n";
  EXPECT_EQ(::write(rows, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(rows);
  const TToolRun imported = import.Finish();
  EXPECT_EQ(imported.Status, 0) << imported.Err;
  EXPECT_EQ(imported.Out, "1 rows imported\n");
  EXPECT_EQ(Ok({"locks", Table("T")}).Out, "No lock file: nobody has the table open\n");
}

TEST_F(VxbToolLocks, AForeignLockFileIsRefusedWithTheEnginesMessage) {
  std::string bytes(30 + 56, '\0');
  bytes[0] = 'X';
  Write("T.vxbl", bytes);
  const TToolRun run = Run({"locks", Table("T")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "is either invalid or is not compatible")) << run.Err;
  EXPECT_EQ(Run({"locks"}).Status, 2);
  EXPECT_EQ(Run({"locks", Table("Nincs")}).Status, 1);
}

INSTANTIATE_TEST_SUITE_P(BothForms, VxbToolLocksForms, kBothForms, FormName);

}  // namespace
}  // namespace vexilo::tools::testing
