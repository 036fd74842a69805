// vxbtool check: checks a table's records, its memo or blob file and every
// index, and prints each finding as one tab-separated line — table, object
// kind (2 the records, 3 an index, 4 the memo or blob file), object name,
// severity (1 or 2; 0 for a check that was stopped), description — or "No
// damage found". The findings are gathered as check_report.h says.
//
// Exit status 1 when a finding of severity 1 or 2 was made.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/errors/engine_exception.h"
#include "fs/text.h"
#include "tools/check_report.h"
#include "tools/command_line.h"
#include "tools/table_commands.h"
#include "tools/tool_session.h"

namespace vexilo::tools {

namespace {

constexpr const char* kCheckUsage = "check TABLE [--password PW]\n";
// Read-only, shared with other programs through the lock file.
constexpr uint16_t kCheckRights = 0;

}  // namespace

int TableCheckCommand(const std::vector<std::string>& args) {
  const auto line = ParseCommandLine(args, {"--password"});
  if (!line || line->Positional.size() != 1) return WrongArguments(kCheckUsage);
  bool damaged = false;
  try {
    TToolSession session;
    storage::TVxbBaseTable& table =
        session.OpenTable(line->Positional[0], kCheckRights, fs::u16(line->Value("--password")));
    const std::vector<TCheckFinding> findings = CheckTable(session, table, "Checking");
    for (const TCheckFinding& finding : findings) {
      std::printf("%s\n", FindingLine(finding).c_str());
      if (finding.Severity == 1 || finding.Severity == 2) damaged = true;
    }
    if (findings.empty()) std::printf("No damage found\n");
    session.CloseTable(table);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxbtool: %s\n", e.what());
    return 1;
  }
  return damaged ? 1 : 0;
}

}  // namespace vexilo::tools
