// vxbtool pack DIR DB.vxbd and unpack DB.vxbd DIR: a whole database moved
// between its two forms, a directory of table files and one single-file
// database. The database files (tables, indexes, memo and blob files) are
// copied byte for byte; lock, move and redo files, which only running
// programs make, and the directory's control file stay behind. The target
// must not exist yet; the source is opened exclusively while it is copied,
// so no program changes it meanwhile. Afterwards every table is opened in
// the target and checked, and its record count compared with the source's:
// a difference or any damage fails the command and names it (the target
// stays for a look).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/index/table_file_names.h"
#include "fs/compound/compound_file_intf.h"
#include "fs/os_file_system.h"
#include "fs/text.h"
#include "tools/check_report.h"
#include "tools/command_line.h"
#include "tools/table_commands.h"
#include "tools/tool_session.h"

namespace vexilo::tools {

namespace {

constexpr const char* kPackUsage = "usage: vxbtool pack DIR DB.vxbd | vxbtool unpack DB.vxbd DIR\n";
constexpr int32_t kChunk = 1 << 16;

// Whether `name` is a file of the database proper: a table, index, memo or
// blob file of any level (not a lock, move or redo file, not the control
// file).
bool IsDatabaseFile(const std::u16string& name) {
  for (const std::u16string_view extension :
       {u".vxbt", u".dat", u".rel", u".vxbi", u".ind", u".vxbm", u".mmo", u".vxbb", u".blb", u".idx", u".ndx"}) {
    if (fs::EndsWithIgnoringAsciiCase(name, extension) && name.size() > extension.size()) return true;
  }
  return false;
}

bool IsTableFile(const std::u16string& name) {
  return index::HasTableFileExtension(name) || fs::EndsWithIgnoringAsciiCase(name, index::kRelationTableExtension);
}

std::vector<std::u16string> FilesOf(fs::TvwFileSystem& fileSystem, const std::u16string& directory) {
  std::vector<std::u16string> names;
  fs::TvwFindFileRec rec;
  for (bool found = fileSystem.FindFirstFile(directory + u"*", 0, rec); found; found = fileSystem.FindNextFile(rec)) {
    if ((rec.Attr & fs::kAttrDirectory) == 0 && IsDatabaseFile(rec.Name)) names.push_back(rec.Name);
  }
  fileSystem.FindFileClose(rec);
  return names;
}

void CopyDatabaseFile(fs::TvwFileSystem& from, const std::u16string& source, fs::TvwFileSystem& to,
                      const std::u16string& target) {
  const int32_t in = from.OpenFile(source, fs::kOpenRead | fs::kShareDenyWrite);
  if (!fs::IsValidHandle(in)) throw errors::EVxbEngine(errors::vxbErrCannotOpenFile, source);
  const int32_t out = to.CreateFile(target);
  if (!fs::IsValidHandle(out)) {
    from.CloseFile(in);
    throw errors::EVxbEngine(errors::vxbErrWriteFile, target);
  }
  std::vector<char> buffer(kChunk);
  bool failed = false;
  const int64_t size = from.GetFileSize(in);
  for (int64_t pos = 0; pos < size && !failed;) {
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(kChunk, size - pos));
    failed =
        from.FileRead(in, pos, buffer.data(), chunk) != chunk || to.FileWrite(out, pos, buffer.data(), chunk) != chunk;
    pos += chunk;
  }
  from.CloseFile(in);
  to.CloseFile(out);
  if (failed) throw errors::EVxbEngine(errors::vxbErrWriteFile, target);
}

// Record counts of the tables of the database at `location` ("DB.vxbd:" +
// name or "dir/" + name), checked; damage is printed and counted.
int CheckTables(const std::string& prefix, const std::vector<std::u16string>& tables, std::vector<int32_t>& counts,
                const char* label) {
  int damaged = 0;
  counts.clear();
  TToolSession session;
  for (const std::u16string& name : tables) {
    storage::TVxbBaseTable& table = session.OpenTable(prefix + fs::u8(name), storage::kRightExclusive, u"");
    counts.push_back(table.GetRecordCount());
    for (const TCheckFinding& finding : CheckTable(session, table, label)) {
      std::printf("%s\n", FindingLine(finding).c_str());
      if (finding.Severity >= 2) ++damaged;
    }
    session.CloseTable(table);
  }
  return damaged;
}

int Move(const std::filesystem::path& directory, const std::filesystem::path& container, bool packing) {
  const std::filesystem::path source = packing ? directory : container;
  const std::filesystem::path target = packing ? container : directory;
  if (std::filesystem::exists(target)) {
    throw errors::EVxbEngine(errors::vxbErrAlreadyExists, fs::u16(target.string()));
  }
  if (!std::filesystem::exists(source)) throw errors::EVxbEngine(errors::vxbErrFileNotFound, fs::u16(source.string()));

  fs::TvwOSFileSystem osFiles;
  const std::u16string dirPrefix = fs::u16(directory.string()) + u"/";
  fs::TvwCompoundFileIntf compound(fs::u16(container.string()));
  if (packing) {
    std::filesystem::create_directories(container.parent_path());
    compound.NewFile();
  } else {
    std::filesystem::create_directories(directory);
  }
  compound.SetExclusive(true);
  compound.SetReadOnly(!packing);
  compound.Open();
  std::vector<std::u16string> files = packing ? FilesOf(osFiles, dirPrefix) : FilesOf(compound, u"\\");
  std::vector<std::u16string> tables;
  for (const std::u16string& name : files) {
    if (packing) {
      CopyDatabaseFile(osFiles, dirPrefix + name, compound, u"\\" + name);
    } else {
      CopyDatabaseFile(compound, u"\\" + name, osFiles, dirPrefix + name);
    }
    if (IsTableFile(name)) tables.push_back(name);
  }
  compound.Close();

  const std::string sourcePrefix = packing ? directory.string() + "/" : container.string() + ":";
  const std::string targetPrefix = packing ? container.string() + ":" : directory.string() + "/";
  std::vector<int32_t> before;
  std::vector<int32_t> after;
  int damaged = CheckTables(sourcePrefix, tables, before, "Checking source");
  damaged += CheckTables(targetPrefix, tables, after, "Checking copy");
  for (size_t i = 0; i < tables.size(); ++i) {
    if (before[i] != after[i]) {
      std::printf("%s\trecords\t%d in the source, %d in the copy\n", fs::u8(tables[i]).c_str(), before[i], after[i]);
      ++damaged;
    }
  }
  std::printf("%zu files, %zu tables %s %s: %s\n", files.size(), tables.size(),
              packing ? "packed into" : "unpacked into", target.string().c_str(),
              damaged == 0 ? "checked, no damage found" : "DAMAGE FOUND");
  return damaged == 0 ? 0 : 1;
}

}  // namespace

int DatabasePackCommand(const std::vector<std::string>& args, bool packing) {
  const auto line = ParseCommandLine(args, {});
  if (!line || line->Positional.size() != 2) return WrongArguments(kPackUsage);
  try {
    const std::filesystem::path first = std::filesystem::absolute(line->Positional[0]).lexically_normal();
    const std::filesystem::path second = std::filesystem::absolute(line->Positional[1]).lexically_normal();
    return packing ? Move(first, second, true) : Move(second, first, false);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxbtool: %s\n", e.what());
    return 1;
  }
}

}  // namespace vexilo::tools
