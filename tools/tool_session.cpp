/*
 * Implements the tool's engine session and the mapping from command paths to table files. The
 * constructor sets up one local session, with the process id as station and a 64 MiB page cache.
 * OpenDatabase points the catalog at one directory or database file, and every later table is
 * looked up there. OpenTable hands existing tables to the catalog. NewTable keeps its table
 * objects in FNewTables, so CloseTable and the destructor close those directly. Check turns a
 * negative engine result into an exception.
 */
#include "tools/tool_session.h"

#include <unistd.h>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/index/table_file_names.h"
#include "fs/compound/compound_file_intf.h"
#include "fs/text.h"
#include "tools/table_location.h"

namespace vexilo::tools {

namespace {

// The tool's one session; its handle is also its page-cache client.
constexpr int16_t kToolSessionHdl = 1;
// The page cache a command may fill: enough for the dictionary's indexes.
constexpr int32_t kCacheSizeKiB = 64 * 1024;

// Compares a path's extension with a level's extension without regard to ASCII case, so "T.VXBT"
// matches ".vxbt".
bool SameExtension(const std::filesystem::path& path, std::u16string_view extension) {
  return fs::EqualsIgnoringAsciiCase(fs::u16(path.extension().string()), extension);
}

// The table file extension of `level` as the text of a path.
std::string TableFileExtensionOf(int16_t level) { return fs::u8(index::TableFileExtension(level)); }

}  // namespace

TToolSession::TToolSession(int32_t lockingTimeout) {
  FSession.Initialize(kToolSessionHdl);
  FSession.Services()->SetStation(static_cast<uint32_t>(::getpid()));
  FSession.Services()->SetIdName(u"vxbtool");
  FSession.Services()->SetLockingTimeout(lockingTimeout);
  // 64 * 1024 KiB is 64 MiB.
  FSession.Catalog()->SetCacheSize(kCacheSizeKiB);
}

TToolSession::~TToolSession() {
  // New tables first: they write through the page cache and the file system
  // the session holds.
  for (auto& table : FNewTables) table->Close();
  FNewTables.clear();
  FSession.CloseDb();
  FSession.Uninitialize();
}

void TToolSession::OpenDatabase(const std::filesystem::path& location) {
  // Only the first location counts. A table elsewhere, opened later by the same session, is still
  // looked up in the database already open.
  if (FDatabaseOpen) return;
  FSession.Catalog()->SetLocation(fs::u16(location.string()));
  Check(FSession.OpenDb());
  FDatabaseOpen = true;
}

storage::TVxbBaseTable& TToolSession::NewTable(const std::filesystem::path& fileName) {
  const std::optional<TTableLocation> inner = TableInDatabaseFile(fileName.string());
  // A missing single-file database is created empty first, so that OpenDatabase can open it.
  if (inner && !std::filesystem::exists(inner->Database)) {
    fs::TvwCompoundFileIntf(fs::u16(inner->Database.string())).NewFile();
  }
  OpenDatabase(inner ? inner->Database : fileName.parent_path());
  api::TVxbSessionServices& services = *FSession.Services();
  // A table beside a single-file database (a check report in the temporary
  // directory) is a file of the real directory.
  fs::TvwFileSystem& fileSystem =
      !inner && services.LockFileSystem() != nullptr ? *services.LockFileSystem() : *services.DataFileSystem();
  auto table =
      std::make_unique<storage::TVxbBaseTable>(services, FFileSystems.PageManager(), fileSystem, services.SessionHdl());
  // Inside a database file the name is the rooted stream path, such as "/Eng_hun.vxbt"; otherwise
  // it is the full file path.
  table->SetFileName(inner ? u"/" + fs::u16(inner->Table) : fs::u16(fileName.string()));
  table->SetSessionName(services.IdName());
  // Tables inside a database file keep their sharing files on the lock file system, under the
  // session's lock-file prefix.
  if (inner) table->SetSharingFiles(*services.LockFileSystem(), services.LockFilePrefix());
  FNewTables.push_back(std::move(table));
  // The reference stays valid for the session's life, because FNewTables owns the object.
  return *FNewTables.back();
}

storage::TVxbBaseTable& TToolSession::OpenTable(const std::string& path, uint16_t rights,
                                                const std::u16string& password) {
  if (const std::optional<TTableLocation> inner = TableInDatabaseFile(path)) {
    // Unlike NewTable, this never creates the database file; it must already be a regular file.
    if (!std::filesystem::is_regular_file(inner->Database)) {
      throw errors::EVxbEngine(errors::vxbErrFileNotFound, fs::u16(inner->Database.string()));
    }
    OpenDatabase(inner->Database);
    const int16_t rltnIdx = Catalog().OpenTable(fs::u16(inner->Table), password, /*keepRights=*/true,
                                                /*force=*/false, /*withRelTables=*/false, rights);
    Check(rltnIdx);
    return *Catalog().GetTable(rltnIdx);
  }
  // For a plain path the database is the table file's directory, and the catalog opens the table
  // by its file name alone.
  const std::filesystem::path file = FindTableFile(path);
  OpenDatabase(file.parent_path());
  const int16_t rltnIdx =
      Catalog().OpenTable(fs::u16(file.filename().string()), password, /*keepRights=*/true, /*force=*/false,
                          /*withRelTables=*/false, rights);
  Check(rltnIdx);
  return *Catalog().GetTable(rltnIdx);
}

cursor::TVxbAccessor& TToolSession::AccessorOf(const storage::TVxbBaseTable& table) {
  cursor::TVxbAccessor* accessor = Catalog().GetAccessor(table.RltnIdx());
  if (accessor == nullptr) throw errors::EVxbEngine(errors::vxbErrInvalidAccess, fs::u16(""));
  return *accessor;
}

void TToolSession::CloseTable(storage::TVxbBaseTable& table) {
  // Tables made by NewTable are closed directly. Any other table goes to the catalog, closed by
  // its relation index.
  for (auto& made : FNewTables) {
    if (made.get() == &table) {
      Check(table.Close());
      return;
    }
  }
  Check(Catalog().CloseRelation(table.RltnIdx(), false, true));
}

void TToolSession::Check(int32_t result) const {
  if (result >= 0) return;
  // The session's recorded error carries the engine's message. Only when there is none is the code
  // rebuilt from the result, so -37 becomes error 37 with empty text.
  if (auto exc = FSession.Services()->CreateLastErrorExc()) throw *exc;
  throw errors::EVxbEngine(static_cast<int16_t>(-result), std::u16string_view(u""));
}

std::filesystem::path FindTableFile(const std::string& path) {
  const std::filesystem::path given = std::filesystem::absolute(path);
  if (std::filesystem::is_regular_file(given)) return given;
  // The level-5 extension, then the level-6 one, is appended to the whole given name. So "v1.2" is
  // tried as "v1.2" plus each extension, with nothing replaced.
  for (int16_t level : {int16_t{5}, int16_t{6}}) {
    const std::string extension = TableFileExtensionOf(level);
    std::filesystem::path candidate = given;
    candidate += extension;
    if (std::filesystem::is_regular_file(candidate)) return candidate;
  }
  throw errors::EVxbEngine(errors::vxbErrFileNotFound, fs::u16(path));
}

std::filesystem::path NewTableFile(const std::string& path, int16_t level) {
  if (const std::optional<TTableLocation> inner = TableInDatabaseFile(path)) {
    std::string name = inner->Table;
    // An inner name that has an extension must use the level's own. A wrong one raises invalid
    // table name with the bare stem.
    if (std::filesystem::path(name).has_extension()) {
      if (!SameExtension(name, index::TableFileExtension(level))) {
        throw errors::EVxbEngine(errors::vxbErrInvalidTableName, fs::u16(std::filesystem::path(name).stem().string()));
      }
    } else {
      name += TableFileExtensionOf(level);
    }
    return inner->Database.string() + ":" + name;
  }
  std::filesystem::path file = std::filesystem::absolute(path);
  if (!file.has_extension()) {
    file += TableFileExtensionOf(level);
    return file;
  }
  // A plain path's given extension must suit the level, by the same case-blind comparison.
  const bool fits = SameExtension(file, index::TableFileExtension(level));
  if (!fits) throw errors::EVxbEngine(errors::vxbErrInvalidTableName, fs::u16(file.stem().string()));
  return file;
}

}  // namespace vexilo::tools
