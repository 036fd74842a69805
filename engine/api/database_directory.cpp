/*
 * Creates, compresses and deletes whole databases on disk, either as a directory holding a control
 * file and table files or as one compound file. Creation and deletion both open the database
 * exclusively in the session through PrepareOpen and OpenDb, so the catalog does the table work,
 * and they close it again before returning. Deletion opens every table first, so a table in use
 * elsewhere stops it before any file is touched. It then gathers the tables' files with their
 * lock, move and redo files, closes the database and deletes the files through a plain OS file
 * system.
 */
#include "engine/api/database_directory.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/api/directory_control_file.h"
#include "engine/api/serialized_file_system.h"
#include "engine/api/table_locator.h"
#include "engine/errors/error_codes.h"
#include "engine/index/table_file_names.h"
#include "engine/storage/table/base_table.h"
#include "engine/types/column_type.h"
#include "fs/compound/compound_file_intf.h"
#include "fs/os_file_system.h"
#include "fs/text.h"

namespace vexilo::api {

namespace {

// All four table rights together, passed to OpenTable during deletion so that each table is opened
// with append, edit, delete and index rights at once.
constexpr uint16_t kAllRights =
    storage::kRightAppend | storage::kRightEdit | storage::kRightDelete | storage::kRightIndex;

// `path` as an absolute "/"-separated path without a trailing delimiter.
std::u16string AbsolutePath(std::u16string_view path) {
  std::u16string text(path);
  for (char16_t& c : text) {
    if (c == u'\\') c = u'/';
  }
  // absolute resolves a relative path against the working directory, and lexically_normal drops
  // "." and ".." without touching the disk; e.g. "db\x\..\y\" with working directory /w gives
  // "/w/db/y/", and the loop below trims it to "/w/db/y", keeping a lone "/".
  std::string normal = std::filesystem::absolute(fs::u8(text)).lexically_normal().generic_string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return fs::u16(normal);
}

// Everything before the last slash: "/a/b" gives "/a", "/a" gives "/", and a name without a slash
// gives the empty string.
std::u16string ParentOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos) return {};
  return slash == 0 ? std::u16string(u"/") : path.substr(0, slash);
}

// Drops the last extension only when its dot follows the last slash: "/d/t.ext" gives "/d/t",
// while "/d.x/t" is returned whole.
std::u16string WithoutExtension(std::u16string_view fileName) {
  const size_t dot = fileName.rfind(u'.');
  const size_t slash = fileName.rfind(u'/');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) {
    return std::u16string(fileName);
  }
  return std::u16string(fileName.substr(0, dot));
}

struct TSystemTableDef {
  const char16_t* Name;
  int32_t Capacity;
  std::vector<storage::TVxbColumnSpec> Columns;
};

// The system tables of a managed database. (The key column keeps no
// column option of its own: the column rules admit none that would hide
// it.)
std::vector<TSystemTableDef> SystemTableDefs() {
  return {
      {u"sys_UserTables",
       1000,
       {storage::SimpleColumn(u"Name", types::vxbWideString, 44),
        storage::SimpleColumn(u"FileName", types::vxbWideString, 255),
        storage::SimpleColumn(u"Key", types::vxbWideString, 40)}},
      {u"sys_UserColumns",
       10000,
       {storage::SimpleColumn(u"Table", types::vxbWideString, 44),
        storage::SimpleColumn(u"Name", types::vxbWideString, 40),
        storage::SimpleColumn(u"DataType", types::vxbSmallInt), storage::SimpleColumn(u"Param", types::vxbInteger),
        storage::SimpleColumn(u"SelectOfLink", types::vxbWideString, 128),
        storage::SimpleColumn(u"RangeOrFormula", types::vxbWideString, 128),
        storage::SimpleColumn(u"Default", types::vxbWideString, 128)}},
  };
}

// Creates each system table as a file in the catalog's location with the database key. It returns
// 0, or the first negative result from adding a column, creating, setting up or closing a table,
// and stops at that table.
int16_t CreateSystemTables(TVxbCatalog& catalog, std::u16string_view key) {
  for (const TSystemTableDef& def : SystemTableDefs()) {
    std::unique_ptr<storage::TVxbBaseTable> table =
        catalog.NewTableObject(catalog.Location() + u"/" + def.Name + std::u16string(index::TableFileExtension(6)));
    table->SetCapacity(def.Capacity);
    table->SetKey(key);
    for (const storage::TVxbColumnSpec& column : def.Columns) {
      if (const int16_t added = table->AddColumn(column); added < 0) return added;
    }
    // Setup runs only after NewFile succeeded, and Close runs either way; a creation or setup
    // error is reported ahead of a close error.
    int16_t result = table->NewFile({}, {}, {});
    if (result == 0) result = table->Setup(false);
    const int16_t closed = table->Close();
    if (result < 0) return result;
    if (closed < 0) return closed;
  }
  return 0;
}

// Sets how `session` is to open the database at `location`.
void PrepareOpen(TVxbLocalSession& session, std::u16string_view location, std::u16string_view key, bool exclusive) {
  // Read-only, deep flush and shared read-only are cleared on every call, so settings left on the
  // session's catalog by an earlier open do not carry into this one.
  TVxbCatalog& catalog = *session.Catalog();
  catalog.SetLocation(location);
  catalog.SetKey(key);
  catalog.SetExclusive(exclusive);
  catalog.SetReadOnly(false);
  catalog.SetDeepFlush(false);
  catalog.SetSharedReadOnly(false);
}

// The database directory `path` names (the directory or its control file),
// or the error why it names none.
int16_t FindDatabaseDirectory(TVxbSessionServices& services, std::u16string_view path, std::u16string& directory) {
  // Cases in order: an existing file that is its parent directory's control file gives that
  // directory; an existing file with the database extension is refused as unsupported; a path
  // naming nothing is not found; a directory holding a control file gives itself. Any other file
  // or directory gets the plain not-a-database-directory message.
  const std::u16string given = AbsolutePath(path);
  fs::TvwOSFileSystem probe;
  if (probe.FileExists(given)) {
    if (given == DirectoryControlFileName(ParentOf(given))) {
      directory = ParentOf(given);
      return 0;
    }
    if (fs::EndsWithIgnoringAsciiCase(given, kDatabaseFileExtension)) {
      return services.SetLastError(errors::vxbErrNotSupported, {u"single-file databases"});
    }
  } else if (!probe.DirectoryExists(given)) {
    return services.SetLastError(errors::vxbErrFileNotFound, {std::u16string(path)});
  } else if (probe.FileExists(DirectoryControlFileName(given))) {
    directory = given;
    return 0;
  }
  return services.SetLastError(errors::vxbErrPlainMessage,
                               {u"\"" + std::u16string(path) + u"\" is not a database directory"});
}

// Removes the single-file database `file` (absolute): opened exclusively
// (so no other program has it), every table opened, then the file deleted
// with the lock, move and redo files its tables may have left beside it.
int16_t DeleteSingleFileDatabase(TVxbLocalSession& session, const std::u16string& file, std::u16string_view key) {
  TVxbSessionServices& services = *session.Services();
  PrepareOpen(session, file, key, true);
  if (const int16_t opened = session.OpenDb(); opened < 0) return opened;
  TVxbCatalog& catalog = *session.Catalog();
  std::vector<std::u16string> files;
  // The catalog's location is the container root here, so the empty directory lists the table
  // files at that root. The first table that cannot be opened with all rights closes the database
  // and is returned before anything is deleted.
  for (const std::u16string& name : DatabaseTableFiles(*services.DataFileSystem(), u"")) {
    if (catalog.FindRltnIdx(StandardTableName(name)) == 0) {
      if (const int16_t opened = catalog.OpenTable(name, key, false, true, false, kAllRights); opened < 0) {
        session.CloseDb();
        return opened;
      }
    }
    for (std::u16string& sharing : SharingFilesOf(file + u"!" + name, 6)) files.push_back(std::move(sharing));
    for (std::u16string& sharing : SharingFilesOf(file + u"!" + name, 5)) files.push_back(std::move(sharing));
  }
  session.CloseDb();
  fs::TvwOSFileSystem fileSystem;
  for (const std::u16string& sharing : files) {
    // Sharing files are deleted only if present, and a failure to delete one goes unreported; only
    // the container's own deletion decides the result.
    if (fileSystem.FileExists(sharing)) fileSystem.DeleteFile(sharing);
  }
  if (!fileSystem.DeleteFile(file)) return services.SetLastError(errors::vxbErrDeleteFile, {file});
  return 0;
}

}  // namespace

std::vector<std::u16string> DatabaseTableFiles(fs::TvwFileSystem& fileSystem, std::u16string_view directory) {
  std::vector<std::u16string> files;
  fs::TvwFindFileRec rec;
  for (bool found = fileSystem.FindFirstFile(std::u16string(directory) + u"/*", 0, rec); found;
       found = fileSystem.FindNextFile(rec)) {
    if ((rec.Attr & fs::kAttrDirectory) != 0) continue;
    if (index::HasTableFileExtension(rec.Name) ||
        fs::EndsWithIgnoringAsciiCase(rec.Name, index::kRelationTableExtension)) {
      files.push_back(rec.Name);
    }
  }
  fileSystem.FindFileClose(rec);
  return files;
}

std::vector<std::u16string> SharingFilesOf(std::u16string_view fileName, int16_t level) {
  const std::u16string base = WithoutExtension(fileName);
  std::vector<std::u16string> files;
  // Plain-table form first, then relation-table form, each with lock, move and redo extension; a
  // name already listed is not added again, so there are at most six.
  for (const bool relationTable : {false, true}) {
    for (const std::u16string_view extension :
         {index::LockFileExtension(level, relationTable), index::MoveFileExtension(level, relationTable),
          index::RedoLogExtension(level, relationTable)}) {
      std::u16string file = base + std::u16string(extension);
      if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
    }
  }
  return files;
}

int16_t CreateDirectoryDatabase(TVxbLocalSession& session, std::u16string_view directory, std::u16string_view key,
                                bool managed) {
  TVxbSessionServices& services = *session.Services();
  if (session.GetIsOpen()) {
    return services.SetLastError(errors::vxbErrPlainMessage, {u"Session must not be open to create a new database."});
  }
  if (directory.empty()) return services.SetLastError(errors::vxbErrInvalidParameter, {u"databaseName"});
  const std::u16string path = AbsolutePath(directory);
  std::error_code error;
  // With an error_code, create_directories does not throw and accepts an existing directory; the
  // is_directory test then catches a file of that name.
  std::filesystem::create_directories(fs::u8(path), error);
  if (error || !std::filesystem::is_directory(fs::u8(path))) {
    return services.SetLastError(errors::vxbErrCreatePermission, {std::u16string(directory)});
  }
  // Opening the new directory is what writes its control file; system tables are added only when
  // managed, and CloseDb runs either way.
  PrepareOpen(session, path, key, true);
  if (const int16_t opened = session.OpenDb(); opened < 0) return opened;
  const int16_t result = managed ? CreateSystemTables(*session.Catalog(), key) : int16_t{0};
  session.CloseDb();
  return result;
}

int16_t CreateSingleFileDatabase(TVxbLocalSession& session, std::u16string_view fileName, std::u16string_view key,
                                 bool managed) {
  TVxbSessionServices& services = *session.Services();
  if (session.GetIsOpen()) {
    return services.SetLastError(errors::vxbErrPlainMessage, {u"Session must not be open to create a new database."});
  }
  if (fileName.empty()) return services.SetLastError(errors::vxbErrInvalidParameter, {u"databaseName"});
  std::u16string path = AbsolutePath(fileName);
  if (!HasExtension(path)) path += kDatabaseFileExtension;
  std::error_code error;
  // Existence is checked before the parents are made, so an existing file or directory at the path
  // is refused rather than replaced.
  const bool taken = std::filesystem::exists(fs::u8(path), error);
  std::filesystem::create_directories(fs::u8(ParentOf(path)), error);
  if (taken || error) return services.SetLastError(errors::vxbErrCreatePermission, {std::u16string(fileName)});
  try {
    fs::TvwCompoundFileIntf(path).NewFile();
  } catch (const std::exception&) {
    return services.SetLastError(errors::vxbErrCreatePermission, {std::u16string(fileName)});
  }
  if (!managed) return 0;
  PrepareOpen(session, path, key, true);
  if (const int16_t opened = session.OpenDb(); opened < 0) return opened;
  const int16_t result = CreateSystemTables(*session.Catalog(), key);
  session.CloseDb();
  return result;
}

int16_t CompressSingleFileDatabase(TVxbLocalSession& session) {
  TVxbSessionServices& services = *session.Services();
  if (!session.Catalog()->GetIsSingleFile()) return 0;
  // Compression needs the data file system to be the serialized wrapper around a compound file;
  // anything else is an internal error.
  const auto* serialized = dynamic_cast<TVxbSerializedFileSystem*>(services.DataFileSystem());
  auto* container = serialized != nullptr ? dynamic_cast<fs::TvwCompoundFileIntf*>(&serialized->Inner()) : nullptr;
  if (container == nullptr) return services.SetLastError(errors::vxbErrInternal, {});
  // Every table goes, the system tables of a managed database too (they
  // come back with the catalog); one still in use refuses.
  TVxbCatalog& catalog = *session.Catalog();
  catalog.CloseUnneededTables(false, true);
  // A relation still counted after closing the unneeded ones means a table is in use, so
  // compression is refused.
  if (catalog.GetRelationCount() > 0) {
    return services.SetLastError(errors::vxbErrTableStillAccessed, {container->FileName()});
  }
  const bool managed = catalog.ManagementLevel() == TVxbManagementLevel::Managed;
  int16_t result = 0;
  try {
    // The file system is the session's; nothing else reaches it meanwhile.
    container->Compress();
  } catch (const std::exception& e) {
    result = services.SetLastError(errors::vxbErrDeleteFile, {fs::u16(e.what())});
  }
  // Reopening the catalog brings the system tables back; a reopen failure is reported only when
  // compression succeeded, so the earlier error wins.
  if (managed) {
    catalog.Close();
    if (const int16_t reopened = catalog.Open(); reopened < 0 && result == 0) result = reopened;
  }
  return result;
}

int16_t DeleteDirectoryDatabase(TVxbLocalSession& session, std::u16string_view path, std::u16string_view key) {
  TVxbSessionServices& services = *session.Services();
  if (session.GetIsOpen()) {
    return services.SetLastError(errors::vxbErrPlainMessage, {u"Session must not be open to delete a database."});
  }
  // The path is a single-file database only when it is a regular file with the database extension,
  // is not its parent's control file, and is a compound file; otherwise it must name a database
  // directory.
  if (const std::u16string file = AbsolutePath(path);
      std::filesystem::is_regular_file(fs::u8(file)) && fs::EndsWithIgnoringAsciiCase(file, kDatabaseFileExtension) &&
      file != DirectoryControlFileName(ParentOf(file)) && fs::TvwCompoundFileIntf::IsCompoundFile(file)) {
    return DeleteSingleFileDatabase(session, file, key);
  }
  std::u16string directory;
  if (const int16_t found = FindDatabaseDirectory(services, path, directory); found < 0) return found;
  PrepareOpen(session, directory, key, true);
  if (const int16_t opened = session.OpenDb(); opened < 0) return opened;

  // Every table is opened first, so that nothing is deleted unless the
  // whole database is this session's alone.
  TVxbCatalog& catalog = *session.Catalog();
  for (const std::u16string& file : DatabaseTableFiles(*services.DataFileSystem(), directory)) {
    if (catalog.FindRltnIdx(StandardTableName(file)) > 0) continue;
    if (const int16_t opened = catalog.OpenTable(file, key, false, true, false, kAllRights); opened < 0) {
      session.CloseDb();
      return opened;
    }
  }
  std::vector<std::u16string> files;
  // Every relation index is scanned, so the names come from the open tables themselves: each
  // table's own files, plus its lock, move and redo files for its own level.
  for (int16_t rltnIdx = 1; rltnIdx <= TVxbCatalog::kMaxRltnIdx; ++rltnIdx) {
    const TVxbCatalogTable* table = catalog.GetTable(rltnIdx);
    if (table == nullptr) continue;
    table->GetFileNames(files);
    for (std::u16string& sharing : SharingFilesOf(table->FileName(), table->GetLevel())) {
      files.push_back(std::move(sharing));
    }
  }
  session.CloseDb();

  // The control file is deleted last, after every table file.
  files.push_back(DirectoryControlFileName(directory));
  fs::TvwOSFileSystem fileSystem;
  for (const std::u16string& file : files) {
    // The first existing file that cannot be deleted stops the deletion, leaving it and every file
    // after it.
    if (fileSystem.FileExists(file) && !fileSystem.DeleteFile(file)) {
      return services.SetLastError(errors::vxbErrDeleteFile, {file});
    }
  }
  // RemoveDir fails while files that are not the database's remain, and that error names the
  // directory.
  if (!fileSystem.RemoveDir(directory)) return services.SetLastError(errors::vxbErrDeleteFile, {directory});
  return 0;
}

}  // namespace vexilo::api
