// vxbtool's messages name what went wrong: a table another program has
// open, a lock file that cannot be written for want of room, an index file
// that may only be read, a key column the table lacks; and rows piped in
// through standard input are read like rows from a file.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/table_holder.h"
#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

// The user id and group id of "nobody".
constexpr uid_t kNobodyId = 65534;

class VxbToolSituationMessages : public VxbToolFixture {
 protected:
  void SetUp() override {
    Ok({"create", Table("T"), "ENG:WideString:20", "HUN:WideString:20", "--index", "ENG=ENG"});
    Write("rows.tsv", "ENG\tHUN\napple\talma\npear\tk\xC3\xB6rte\n");
    Ok({"import", Table("T"), Dir.File("rows.tsv")});
  }

  // Runs vxbtool with `args` in a process that may write no byte into any
  // file (RLIMIT_FSIZE 0, SIGXFSZ ignored, so writes fail as on a full
  // disk); what it writes to standard output and error comes through a
  // pipe, which the limit does not touch, and is returned as Err.
  TToolRun RunWithoutRoom(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    TToolRun run = RunProgram(VXBTOOL_PATH, args, Dir.File("tool.out"), Dir.File("tool.err"), {}, [&pipeFds] {
      if (::dup2(pipeFds[1], 1) < 0 || ::dup2(pipeFds[1], 2) < 0) _exit(125);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      std::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit none = {0, 0};
      if (::setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(125);
    });
    ::close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.Err.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    return run;
  }
};

TEST_F(VxbToolSituationMessages, ATableAnotherProgramHasOpenIsNamedInUse) {
  TTableHolder holder(Dir.File("T.vxbt"), THolding{});
  ASSERT_TRUE(holder.Ready());
  const TToolRun run = Run({"import", Table("T"), Dir.File("rows.tsv")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "is still in use by this or another application")) << run.Err;
  EXPECT_FALSE(Contains(run.Err, "No write access")) << run.Err;
  EXPECT_EQ(holder.Release(), 0);
  EXPECT_EQ(Dump(Table("T")).size(), 2u);
}

TEST_F(VxbToolSituationMessages, ALockFileThatFindsNoRoomIsAWriteError) {
  const TToolRun run = RunWithoutRoom({"index", "add", Table("T"), "HUN", "HUN"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "Error while writing to file")) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "T.vxbl")) << run.Err;
  EXPECT_FALSE(Contains(run.Err, "No write access")) << run.Err;
  EXPECT_EQ(Files(), (std::vector<std::string>{"T!ENG.vxbi", "T.vxbt", "rows.tsv"}));
}

TEST_F(VxbToolSituationMessages, AnIndexFileThatMayOnlyBeReadIsNamedSo) {
  // Root may write a file without write permission: the edit then runs as
  // "nobody", who owns everything but the index file.
  const bool root = ::geteuid() == 0;
  const std::filesystem::path index = Dir.Path() / "T!ENG.vxbi";
  if (root) {
    std::filesystem::permissions(Dir.Path(), std::filesystem::perms(0777));
    for (const std::string& name : Files()) ::chown((Dir.Path() / name).c_str(), kNobodyId, kNobodyId);
    ::chown(index.c_str(), 0, 0);
  }
  std::filesystem::permissions(index, std::filesystem::perms(0444));
  const TToolRun run = RunProgram(VXBTOOL_PATH, {"edit", Table("T"), "1", "HUN=alm\xC3\xA1k"}, Dir.File("tool.out"),
                                  Dir.File("tool.err"), {}, [root] {
                                    if (root && (::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0)) _exit(125);
                                  });
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "No write access to file")) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "T!ENG.vxbi")) << run.Err;
  EXPECT_FALSE(Contains(run.Err, "corrupt")) << run.Err;
  std::filesystem::permissions(index, std::filesystem::perms(0644));
  std::filesystem::permissions(Dir.Path(), std::filesystem::perms(0700));
  EXPECT_EQ(Run({"check", Table("T")}).Out, "No damage found\n");
}

TEST_F(VxbToolSituationMessages, AKeyColumnTheTableLacksIsNamed) {
  struct Case {
    std::string specification;
    std::string column;
  };
  const std::vector<Case> cases = {
      {"NOSUCHCOL", "NOSUCHCOL"},
      {"ENG,-NOSUCHCOL", "NOSUCHCOL"},
      {"[NINCS]:10,HUN", "NINCS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.specification);
    const TToolRun run = Run({"index", "add", Table("T"), "X", c.specification});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, "\"" + c.column + "\" is not a data field")) << run.Err;
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"T!ENG.vxbi", "T.vxbt", "rows.tsv"}));
  Ok({"index", "add", Table("T"), "X", "2,-ENG"});
}

TEST_F(VxbToolSituationMessages, RowsPipedThroughStandardInputAreImported) {
  Write("more.tsv", "ENG\tHUN\nplum\tszilva\ncherry\tcseresznye\n");
  const std::string command = "cat '" + Dir.File("more.tsv") + "' | '" + VXBTOOL_PATH + "' import '" + Table("T") +
                              "' /dev/stdin";
  const TToolRun run = Run({"-c", command}, "/bin/sh");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "2 rows imported\n");
  EXPECT_EQ(Dump(Table("T")).size(), 4u);

  const TToolRun empty = Run({"-c", "'" + std::string(VXBTOOL_PATH) + "' import '" + Table("T") + "' /dev/stdin < /dev/null"}, "/bin/sh");
  EXPECT_EQ(empty.Status, 1);
  EXPECT_TRUE(Contains(empty.Err, "/dev/stdin, line 1: the header line naming the columns is missing")) << empty.Err;
}

}  // namespace
}  // namespace vexilo::tools::testing
