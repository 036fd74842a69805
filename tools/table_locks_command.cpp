// vxbtool locks: who has a shared table open, read from its lock file
// (lock_file_report.h) without joining the table.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/types/code_page.h"
#include "fs/compound/compound_file_intf.h"
#include "fs/text.h"
#include "tools/command_line.h"
#include "tools/lock_file_report.h"
#include "tools/table_commands.h"
#include "tools/table_location.h"
#include "tools/tool_session.h"

namespace vexilo::tools {

namespace {

constexpr const char* kLocksUsage = "locks TABLE\n";

// Maps a lock byte to its column text; any value other than the four known kinds prints as "?".
const char* LockName(uint8_t lock) {
  switch (lock) {
    case storage::tltNone:
      return "-";
    case storage::tltRead:
      return "read";
    case storage::tltUpgrade:
      return "upgrade";
    case storage::tltWrite:
      return "write";
    default:
      return "?";
  }
}

// A used slot whose vital signs could not be probed (Alive empty) is "unknown"; otherwise the
// probe decides between alive and dead.
std::string State(const TLockSlotReport& slot) {
  if (!slot.InUse) return "free";
  if (!slot.Alive) return "unknown";
  return *slot.Alive ? "alive" : "dead";
}

void Print(const TLockFileReport& report) {
  // Slot names are stored as single-byte text; they are widened through code page 1252 and printed
  // as UTF-8.
  static const types::TVxbCodePage kNameCodePage(1252);
  const storage::TVxbTableLockData& h = report.Header;
  std::printf("Lock file:    %s\n", report.FileName.string().c_str());
  if (report.ReadWithoutMutex)
    std::printf(
        "Note:         read without the lock file's mutex (a session holds it, "
        "perhaps with exclusive access)\n");
  // The header's count keeps sessions that were killed; the slots' vital
  // signs tell, when they could be probed.
  const bool probed = std::any_of(report.Slots.begin(), report.Slots.end(),
                                  [](const TLockSlotReport& slot) { return slot.Alive.has_value(); });
  // With any probe, the live count comes from the slots. Without one, only the header's session
  // count can be shown.
  if (probed) {
    std::printf("Sessions:     %d live, %d slots", report.LiveSessions(), h.ItemCount);
    if (report.DeadSessions() > 0) std::printf(", %d dead", report.DeadSessions());
    std::printf("\n");
  } else {
    std::printf("Sessions:     %d logged in, %d slots\n", h.SessionCount, h.ItemCount);
  }
  std::printf("Table locks:  read %d, upgrade %d, write %d\n", h.ReadLocks, h.UpgradeLocks, h.WriteLocks);
  std::printf("Waiting:      %d (for write %d)\n", h.LockWaiters, h.WriteWaiters);
  std::printf("Changes:      %lld\n", static_cast<long long>(h.ChangeCount));
  std::printf("Indexes:      %d\n", h.IndexCount);
  std::printf("%-5s %-12s %-8s %-10s %-10s %-8s %s\n", "Slot", "Session", "State", "Table lock", "Waits for", "Record",
              "Name");
  int slotNo = 0;
  for (const TLockSlotReport& slot : report.Slots) {
    if (!slot.InUse) {
      std::printf("%-5d %-12s %-8s\n", slotNo++, "-", "free");
      continue;
    }
    // An EditRecNo of 0 prints as "-".
    const std::string record = slot.Data.EditRecNo != 0 ? std::to_string(slot.Data.EditRecNo) : "-";
    const std::string name = fs::u8(kNameCodePage.ToWide(slot.Data.Name));
    // Only the low 32 bits of the session id are shown, so an id of 0x100000007 prints as 7.
    std::printf("%-5d %-12lld %-8s %-10s %-10s %-8s %s\n", slotNo++, static_cast<long long>(slot.Data.Id & 0xFFFFFFFF),
                State(slot).c_str(), LockName(slot.Data.TableLock), LockName(slot.Data.DesiredLock), record.c_str(),
                name.c_str());
  }
}

}  // namespace

int TableLocksCommand(const std::vector<std::string>& args) {
  // Takes no options; exactly one positional word, the table, is required.
  const auto line = ParseCommandLine(args, {});
  if (!line || line->Positional.size() != 1) return WrongArguments(kLocksUsage);
  try {
    std::filesystem::path lockFile;
    bool exclusive = false;
    if (const std::optional<TTableLocation> inner = TableInDatabaseFile(line->Positional[0])) {
      // A table inside a single-file database: its lock file lies beside
      // the database file, named "<file>!<table>".
      std::string name = inner->Table;
      // A bare inner name gets ".vxbt", so "DB.vxbd:Eng_hun" probes the stream "/Eng_hun.vxbt".
      if (!std::filesystem::path(name).has_extension()) name += ".vxbt";
      fs::TvwCompoundFileIntf container(fs::u16(inner->Database.string()));
      container.SetReadOnly(true);
      container.Open();
      // The stream is opened for reading while denying nobody. A sharing violation then means
      // another program holds the table exclusively, and this is recorded rather than raised.
      const int32_t handle = container.OpenFile(u"/" + fs::u16(name), fs::kOpenRead | fs::kShareDenyNone);
      if (handle < 0 && container.GetLastError() == fs::kErrorFileNotFound) {
        throw errors::EVxbEngine(errors::vxbErrFileNotFound, fs::u16(line->Positional[0]));
      }
      exclusive = handle < 0 && container.GetLastError() == fs::kErrorSharingViolation;
      // A handle that did open is closed at once, since opening it was only the probe.
      if (handle >= 0) container.CloseFile(handle);
      // For "/d/DB.vxbd" and "Eng_hun.vxbt" the lock file is looked up from
      // "/d/DB.vxbd!Eng_hun.vxbt".
      lockFile = LockFileOf(inner->Database.parent_path() / (inner->Database.filename().string() + "!" + name));
    } else {
      const std::filesystem::path tableFile = FindTableFile(line->Positional[0]);
      // A plain table file is resolved like OpenTable resolves it, so a missing extension is found
      // the same way.
      exclusive = IsHeldExclusively(tableFile);
      lockFile = LockFileOf(tableFile);
    }
    const auto report = ReadLockFileReport(lockFile);
    // When no report comes back, exclusive access explains the missing lock file. Otherwise nobody
    // has the table open, and this is not an error.
    if (!report) {
      std::printf(exclusive ? "No lock file: a program has the table open exclusively\n"
                            : "No lock file: nobody has the table open\n");
      return 0;
    }
    if (exclusive) std::printf("Exclusive:    a program has the table open exclusively\n");
    Print(*report);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxbtool: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace vexilo::tools
