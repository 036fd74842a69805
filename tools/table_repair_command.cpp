// vxbtool repair: makes a damaged table sound again. The table is checked;
// a text whose stored length exceeds its column is cleared, a value outside
// its column's range is cleared (a record id is given anew), a memo or blob
// file with damage is written anew with every value that can be read whole
// (a record's value that cannot be read is cleared), and each index with a
// finding (every index, after texts were cleared) is rebuilt from the
// records; an index whose file is lost and whose definition is gone with it
// is taken off the table. Each change is printed as one line; then the
// table is checked again.
//
// The table is opened exclusively: nothing else may write while its files
// are replaced. Exit status 0 when the table is sound afterwards ("No damage
// found" when there was nothing to mend), 1 when findings remain (printed
// on standard error as check prints them) or an engine error ends it.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/errors/engine_exception.h"
#include "engine/index/index_file.h"
#include "engine/storage/table/relation.h"
#include "fs/text.h"
#include "tools/check_report.h"
#include "tools/command_line.h"
#include "tools/table_commands.h"
#include "tools/tool_session.h"

namespace vexilo::tools {

namespace {

constexpr const char* kRepairUsage = "repair TABLE [--password PW]\n";
constexpr uint16_t kRepairRights = storage::kRightAppend | storage::kRightEdit | storage::kRightDelete |
                                   storage::kRightIndex | storage::kRightExclusive;

bool IsDamage(const TCheckFinding& finding) { return finding.Severity == 1 || finding.Severity == 2; }

}  // namespace

int TableRepairCommand(const std::vector<std::string>& args) {
  const auto line = ParseCommandLine(args, {"--password"});
  if (!line || line->Positional.size() != 1) return WrongArguments(kRepairUsage);
  try {
    TToolSession session;
    storage::TVxbBaseTable& table =
        session.OpenTable(line->Positional[0], kRepairRights, fs::u16(line->Value("--password")));
    const std::string tableName = fs::u8(table.GetName());
    const auto say = [&](std::u16string_view object, std::u16string_view change) {
      std::printf("%s\t%s\t%s\n", tableName.c_str(), fs::u8(object).c_str(), fs::u8(change).c_str());
    };

    std::set<std::u16string> storageFiles;
    std::set<std::u16string> indexes;
    bool recordsDamaged = false;
    for (const TCheckFinding& finding : CheckTable(session, table, "Checking")) {
      if (!IsDamage(finding)) continue;
      if (finding.ObjectType == kFindingStorageFile) storageFiles.insert(finding.ObjectName);
      if (finding.ObjectType == kFindingIndex) indexes.insert(finding.ObjectName);
      if (finding.ObjectType == kFindingRecords) recordsDamaged = true;
    }
    int changes = 0;
    if (recordsDamaged) {
      const auto sayRecords = [&](std::u16string_view change) {
        say(u"Records", change);
        ++changes;
      };
      const int32_t overlong = table.ClearOverlongValues(sayRecords);
      session.Check(overlong);
      const int32_t outOfRange = table.ClearOutOfDomainValues(sayRecords);
      session.Check(outOfRange);
      // The cleared values may be keys.
      if (overlong > 0 || outOfRange > 0) {
        for (int place = 0; place < table.IndexCount(); ++place) {
          if (const index::TVxbIndexFile* index = table.GetIndexFile(place)) indexes.insert(index->GetName());
        }
      }
    }
    for (const std::u16string& file : storageFiles) {
      session.Check(table.RebuildValueFile(file == u"Memo", [&](std::u16string_view change) {
        say(file, change);
        ++changes;
      }));
    }
    // Cleared values change no key, but a value file written anew changes
    // the records' references only; the indexes are rebuilt after it.
    for (const std::u16string& name : indexes) {
      const int indexNo = table.FindIndexNo(name);
      if (indexNo < 0) continue;
      if (table.RegenIndex(indexNo) >= 0) {
        say(name, u"index rebuilt from the records");
      } else {
        session.Check(table.DeleteIndex(indexNo));
        say(name, u"index file lost with its definition: the index was taken off the table");
      }
      ++changes;
    }

    const std::vector<TCheckFinding> remaining = CheckTable(session, table, "Checking again");
    session.CloseTable(table);
    bool damaged = false;
    for (const TCheckFinding& finding : remaining) {
      std::fprintf(stderr, "%s\n", FindingLine(finding).c_str());
      damaged |= IsDamage(finding);
    }
    if (damaged) {
      std::fprintf(stderr, "vxbtool: the table is still damaged\n");
      return 1;
    }
    if (changes == 0) std::printf("No damage found\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxbtool: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace vexilo::tools
