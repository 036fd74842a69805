/*
 * Opens a table's data file without an engine session, from a table file or from a stream inside a
 * single-file database opened read-only, to read its values. The constructor finds the file and
 * selects a data file implementation for it. It opens the file with the password's cryptor and
 * reads the first record to test the password. Memo and blob files open only on first use, over
 * the same page manager, file system and client handle. The destructor drops them, and the data
 * file, before the container.
 */
#include "tools/tool_table.h"

#include <filesystem>
#include <vector>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/storage/file/data_file_selection.h"
#include "engine/storage/file/record_lengths.h"
#include "engine/types/string_type.h"
#include "fs/text.h"
#include "tools/table_location.h"
#include "tools/tool_session.h"

namespace vexilo::tools {

namespace {

// One client handle serves every storage this object makes on its own page manager.
constexpr index::TVxbClientHdl kToolClient = 1;

}  // namespace

TToolTable::TToolTable(const std::string& path, std::u16string password) : FCryptor(std::move(password)) {
  if (const std::optional<TTableLocation> inner = TableInDatabaseFile(path)) {
    if (!std::filesystem::is_regular_file(inner->Database)) {
      throw errors::EVxbEngine(errors::vxbErrFileNotFound, fs::u16(inner->Database.string()));
    }
    FContainer = std::make_unique<fs::TvwCompoundFileIntf>(fs::u16(inner->Database.string()));
    FContainer->SetReadOnly(true);
    try {
      FContainer->Open();
    } catch (const std::exception& e) {
      // A container that fails to open is reported as a read error carrying the library's message.
      throw errors::EVxbEngine(errors::vxbErrReadFile, fs::u16(e.what()));
    }
    // FFileSystem then points into FContainer, so the container has to outlive every file opened
    // through it.
    FFileSystem = FContainer.get();
    // Without an extension ".dat" is looked for before ".vxbt", as the
    // catalog does.
    FFileName = u"/" + fs::u16(inner->Table);
    if (!std::filesystem::path(inner->Table).has_extension()) {
      // "/Eng_hun" becomes "/Eng_hun.dat" when that exists, else "/Eng_hun.vxbt", whose existence
      // the next line checks.
      FFileName += FFileSystem->FileExists(FFileName + u".dat") ? u".dat" : u".vxbt";
    }
    if (!FFileSystem->FileExists(FFileName)) throw errors::EVxbEngine(errors::vxbErrFileNotFound, fs::u16(path));
  } else {
    FFileName = fs::u16(FindTableFile(path).string());
  }
  auto storage = std::make_unique<index::TVxbClientStorage>(FPageManager, *FFileSystem, kToolClient);
  storage->SetName(FFileName);
  FDataFile = storage::SelectDataFile(FServices, std::move(storage), true, false);
  FDataFile->Open(true, false, FCryptor, FDefinition);
  // The first record's lengths prove the password, as the table's opener
  // checks them.
  if (FDataFile->GetRecordCount() > 0) {
    std::vector<uint8_t> first(static_cast<size_t>(FDataFile->RecordSize()), 0);
    const int32_t firstRecNo = FDataFile->GetFirstRecordNo();
    // A walk that fails (a damaged tree) says so itself.
    Check(firstRecNo);
    Check(FDataFile->ReadRecord(firstRecNo, first.data()));
    // Any overlong field in the first record is taken as a wrong password and raised as a
    // credentials error.
    if (storage::OverlongField(FDefinition.ColumnDefs, FDataFile->Version(), first.data()) > 0) {
      throw errors::EVxbEngine(errors::vxbErrCredentials, fs::FormatArgs{});
    }
  }
}

TToolTable::~TToolTable() {
  // The files go before the container that holds them.
  FBlob.reset();
  FMemo.reset();
  FDataFile.reset();
}

void TToolTable::Check(int32_t result) const {
  if (result >= 0) return;
  if (auto exc = FServices.CreateLastErrorExc()) throw *exc;
  // Unlike the session's Check, the fallback error names the table file.
  throw errors::EVxbEngine(static_cast<int16_t>(-result), FFileName);
}

storage::TVxbMemoFile& TToolTable::Memo() {
  if (!FMemo) {
    // The memo's file name follows from the data file's name and version, and the file is opened
    // on the first memo read only.
    auto client = std::make_unique<index::TVxbClientStorage>(FPageManager, *FFileSystem, kToolClient);
    client->SetName(storage::TVxbMemoFile::FileNameFor(FFileName, FDataFile->Version()));
    auto memo = std::make_unique<storage::TVxbMemoFile>(FServices, std::move(client), FDataFile->Version());
    Check(memo->Open(true, false));
    FMemo = std::move(memo);
  }
  return *FMemo;
}

storage::TVxbBlobFile& TToolTable::Blob() {
  if (!FBlob) {
    auto client = std::make_unique<index::TVxbClientStorage>(FPageManager, *FFileSystem, kToolClient);
    client->SetName(storage::TVxbBlobFile::FileNameFor(FFileName, FDataFile->Version()));
    auto blob = std::make_unique<storage::TVxbBlobFile>(FServices, std::move(client), FDataFile->Version(), 0);
    Check(blob->Open(true, false));
    FBlob = std::move(blob);
  }
  return *FBlob;
}

std::u16string TToolTable::ReadMemo(const storage::TVxbColumnDef& column, int32_t block) {
  std::string bytes;
  Check(Memo().ReadString(block, bytes));
  // The column's type must be a string type. Its collation turns the stored single-byte text into
  // UTF-16.
  const auto* type = static_cast<const types::TVxbStringType*>(column.DataType());
  return type->Collation().AnsiToWide(bytes);
}

std::u16string TToolTable::ReadWideMemo(int32_t block) {
  std::u16string text;
  // Wide memos are read from the blob file, not the memo file.
  Check(Blob().ReadWideString(block, text));
  return text;
}

std::string TToolTable::ReadBlob(int32_t block) {
  std::string bytes;
  Check(Blob().ReadString(block, bytes));
  return bytes;
}

}  // namespace vexilo::tools
