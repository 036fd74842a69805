// vxbtool and single-file databases: pack and unpack move a whole database
// between a directory and one file and check what they made; a table inside
// keeps its lock files beside the database file; and a container that is
// damaged or foreign is refused with the engine's message, never followed
// into a loop.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/compound/compound_file_intf.h"
#include "fs/compound/compound_layout.h"
#include "fs/text.h"
#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

// Fixture helpers that build a two-table source directory and list the names inside a packed file
// or a real directory, each list sorted so whole vectors can be compared.
class VxbToolDatabaseFile : public VxbToolFixture {
 protected:
  // The dictionary-shaped table D, with rows, in the directory "src".
  void MakeSource() {
    // The tables below are created at paths inside "src", so the directory is made before any
    // create runs.
    std::filesystem::create_directory(Dir.Path() / "src");
    // The pear row leaves LEIR empty, so record 2 starts without a memo value; the round-trip test
    // later fills it.
    Write("rows.tsv", "ENG\tHUN\tLEIR\napple\talma\tgyümölcs\npear\tkörte\t\nplum\tszilva\tkék gyümölcs\n");
    // D's two indexes give the two .vxbi files and its WideMemo gives D.vxbb, so D accounts for
    // four of the five packed files.
    Ok({"create", Dir.File("src/D"), "--collation", "Hungarian", "ENG:WideString:80", "HUN:WideString:80",
        "LEIR:WideMemo", "--index", "ENG=ENG", "--index", "HUN=HUN"});
    Ok({"import", Dir.File("src/D"), Dir.File("rows.tsv")});
    // N, with one Integer column and no rows, is the second table that pack counts.
    Ok({"create", Dir.File("src/N"), "A:Integer"});
  }
  // Opens the container read-only so listing changes nothing in it, then walks its entries from
  // FindFirstFile with the pattern "\\*" through FindNextFile until none is found.
  std::vector<std::string> InnerNames(const std::string& container) {
    fs::TvwCompoundFileIntf user(fs::u16(container));
    user.SetReadOnly(true);
    user.Open();
    std::vector<std::string> names;
    fs::TvwFindFileRec rec;
    for (bool found = user.FindFirstFile(u"\\*", 0, rec); found; found = user.FindNextFile(rec)) {
      names.push_back(fs::u8(rec.Name));
    }
    // Sorting makes the result independent of the order the container keeps its entries in.
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::string> DirectoryNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(VxbToolDatabaseFile, PackAndUnpackMoveEveryTableAndCheckIt) {
  MakeSource();
  // Dumped from the directory before packing, as the reference for the same table read from inside
  // the container.
  const std::vector<std::string> rows = Lines(Ok({"dump", Dir.File("src/D")}).Out);

  // Five files are the ones listed below, and the two tables are D and N.
  const TToolRun packed = Ok({"pack", Dir.File("src"), Dir.File("db.vxbd")});
  EXPECT_TRUE(Contains(packed.Out, "5 files, 2 tables packed into")) << packed.Out;
  EXPECT_TRUE(Contains(packed.Out, "checked, no damage found")) << packed.Out;
  // Only the database's own files: no control file, no lock files.
  EXPECT_EQ(InnerNames(Dir.File("db.vxbd")),
            (std::vector<std::string>{"D!ENG.vxbi", "D!HUN.vxbi", "D.vxbb", "D.vxbt", "N.vxbt"}));
  // "container:table" addresses a table inside the database file.
  EXPECT_EQ(Lines(Ok({"dump", Dir.File("db.vxbd") + ":D"}).Out), rows);

  // Editing inside the container before unpacking shows that a change made in the file survives
  // unpack: record 2's empty LEIR becomes "édes".
  Ok({"edit", Dir.File("db.vxbd") + ":D", "2", "LEIR=édes"});
  const TToolRun unpacked = Ok({"unpack", Dir.File("db.vxbd"), Dir.File("back")});
  EXPECT_TRUE(Contains(unpacked.Out, "unpacked into")) << unpacked.Out;
  const std::vector<std::string> back = Lines(Ok({"dump", Dir.File("back/D")}).Out);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1], R"({"_recno":2,"ENG":"pear","HUN":"körte","LEIR":"édes"})");
  EXPECT_EQ(Ok({"check", Dir.File("back/D")}).Out, "No damage found\n");
}

TEST_F(VxbToolDatabaseFile, PackAndUnpackRefuseTargetsThatExistAndSourcesThatDoNot) {
  MakeSource();
  // An existing target with known content; the end of the test proves the refused runs left it as
  // it was.
  Write("taken.vxbd", "something");
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Message;
  } cases[] = {
      {{"pack", Dir.File("src"), Dir.File("taken.vxbd")}, 1, "already exists"},
      {{"pack", Dir.File("nowhere"), Dir.File("new.vxbd")}, 1, "File not found"},
      {{"unpack", Dir.File("nowhere.vxbd"), Dir.File("out")}, 1, "File not found"},
      {{"unpack", Dir.File("taken.vxbd"), Dir.File("src")}, 1, "already exists"},
      {{"pack", Dir.File("src")}, 2, "usage: vxbtool pack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.Args));
    const TToolRun run = Run(c.Args);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_TRUE(Contains(run.Err, c.Message)) << run.Err;
  }
  // A refused pack leaves no partial target behind.
  EXPECT_FALSE(std::filesystem::exists(Dir.File("new.vxbd")));
  EXPECT_EQ(Read(Dir.File("taken.vxbd")), "something");
}

TEST_F(VxbToolDatabaseFile, ATableInsideKeepsItsLockFilesBesideTheDatabaseFile) {
  MakeSource();
  Ok({"pack", Dir.File("src"), Dir.File("db.vxbd")});
  // With --hold the editor keeps record 1 open until a line arrives on its input, so its lock
  // stays in place meanwhile.
  TStartedProgram editor(VXBTOOL_PATH, {"edit", Dir.File("db.vxbd") + ":D", "1", "HUN=x", "--hold"},
                         Dir.File("editor.out"));
  // Polls at most 500 times at 10 ms, about five seconds, for the lock file named after the
  // container, "!" and the table.
  for (int i = 0; i < 500 && !std::filesystem::exists(Dir.File("db.vxbd!D.vxbl")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(Dir.File("db.vxbd!D.vxbl")));
  // A second program waits for the record and is refused.
  const TToolRun second = Run({"edit", Dir.File("db.vxbd") + ":D", "1", "HUN=y", "--timeout", "300"});
  EXPECT_EQ(second.Status, 1);
  EXPECT_TRUE(Contains(second.Err, "Record is being edited by another user")) << second.Err;
  // The empty line releases the editor, which then completes its HUN=x edit and exits.
  editor.WriteLine("");
  EXPECT_EQ(editor.Finish().Status, 0);
  // Lock files never enter the container, and the outside one is gone once the editor has
  // finished.
  for (const std::string& name : InnerNames(Dir.File("db.vxbd"))) {
    EXPECT_FALSE(Contains(name, ".vxbl")) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.File("db.vxbd!D.vxbl")));
  // The editor's x stands; the refused y was never written.
  EXPECT_EQ(Lines(Ok({"dump", Dir.File("db.vxbd") + ":D", "--limit", "1"}).Out)[0],
            R"({"_recno":1,"ENG":"apple","HUN":"x","LEIR":"gyümölcs"})");
}

TEST_F(VxbToolDatabaseFile, DamagedOrForeignContainersAreRefusedWithTheEnginesMessage) {
  MakeSource();
  // Enough rows for a table file of several tiles.
  std::string more = "ENG\tHUN\n";
  // 300 rows, word0/szo0 to word299/szo299, make D.vxbt span several tiles so its chain has a
  // second link to damage.
  for (int i = 0; i < 300; ++i) more += "word" + std::to_string(i) + "\tszo" + std::to_string(i) + "\n";
  Write("more.tsv", more);
  Ok({"import", Dir.File("src/D"), Dir.File("more.tsv")});
  Ok({"pack", Dir.File("src"), Dir.File("db.vxbd")});
  const std::string sound = Read(Dir.File("db.vxbd"));
  // Writes a copy of the sound bytes with `change` applied under `name` and returns its path, so
  // each case carries exactly one change.
  auto damaged = [&](const std::string& name, auto change) {
    std::string bytes = sound;
    change(reinterpret_cast<uint8_t*>(bytes.data()));
    Write(name, bytes);
    return Dir.File(name);
  };
  using fs::compound::PutInt32;
  // D.vxbt is the fourth entry: the files are packed in name order.
  constexpr int64_t kTableEntry = fs::compound::kTileSize + 3 * fs::compound::kEntrySize;
  const std::string loop = damaged("loop.vxbd", [](uint8_t* b) {
    // The table file's second tile leads back to its first.
    const int32_t first = fs::compound::GetInt32(b, kTableEntry + 105);
    const int32_t second = fs::compound::GetInt32(b, fs::compound::kFatPos + 4 * first);
    PutInt32(b, fs::compound::kFatPos + 4 * second, first);
  });
  // The same field set to 1 << 30, a tile far beyond the end of the file.
  const std::string outside = damaged("outside.vxbd", [](uint8_t* b) { PutInt32(b, kTableEntry + 105, 1 << 30); });
  const std::string header = damaged("header.vxbd", [](uint8_t* b) { PutInt32(b, fs::compound::kTileCountPos, 1); });
  // Plain text with no container header at all.
  Write("foreign.vxbd", "VexBase database control file for directory-based database");
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  } cases[] = {
      {{"dump", loop + ":D"}, "is damaged"},
      {{"check", loop + ":D"}, "Error while reading from file \"/D.vxbt\""},
      {{"dump", outside + ":D"}, "is damaged"},
      {{"info", header + ":D"}, "is damaged"},
      {{"dump", Dir.File("foreign.vxbd") + ":D"}, "not a valid VexBase Compound file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.Args));
    const TToolRun run = Run(c.Args);
    EXPECT_EQ(run.Status, 1);
    // The engine's message may reach either stream, so both are searched.
    EXPECT_TRUE(Contains(run.Err + run.Out, c.Message)) << run.Err << run.Out;
  }
}

}  // namespace
}  // namespace vexilo::tools::testing
