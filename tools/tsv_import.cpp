// Importing rows from a TSV file into a stored table: the rows are read
// twice, checked the first time and written the second.
#include "tools/tsv_import.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/index/index_file.h"
#include "engine/index/index_names.h"
#include "engine/storage/columns/column_def.h"
#include "engine/storage/sharing/table_lock_guard.h"
#include "fs/text.h"
#include "tools/tsv_row.h"

namespace vexilo::tools {

namespace {

using storage::TVxbBaseTable;
using storage::TVxbColumnDef;
using storage::TVxbTableLockGuard;

// Rows appended, and bytes of the file read, between two flushes: the pages
// they fill are written and can leave the page cache (modified pages stay
// in it until they are written, so long descriptions would swell it).
constexpr int64_t kRowsPerFlush = 8192;
constexpr int64_t kBytesPerFlush = int64_t{1} << 20;

// The longest header line and the longest row, in bytes: a file that is
// no TSV file (a device, a binary) is refused instead of read into memory
// without end.
constexpr size_t kMaxHeaderBytes = 65536;
constexpr size_t kMaxRowBytes = size_t{16} << 20;

// Reads a file line by line, counting lines and bytes; every line it reads
// can also be kept in a spool, so that input read once can be read again.
class TLineReader {
 public:
  // Reads the file at `path`; messages name it `shownName`. The size of a
  // pipe or a device is not known: it counts as 0, and the file is read
  // from where it stands, never sought.
  TLineReader(const std::string& path, std::string shownName)
      : FShownName(std::move(shownName)), FIn(path, std::ios::binary) {
    if (!FIn) throw EImportError(FShownName + ": cannot be read");
    std::error_code failed;
    FRegular = std::filesystem::is_regular_file(path, failed);
    if (FRegular) {
      const auto size = std::filesystem::file_size(path, failed);
      if (!failed) FSize = static_cast<int64_t>(size);
    }
  }

  // Whether the file can be read again from its start.
  bool IsRegular() const { return FRegular; }
  // Every line read from now on is also written to `spool`, with a line
  // feed after it.
  void SpoolTo(std::ostream* spool) { FSpool = spool; }

  // The next line without its LF (and a CR before it), at most `maxBytes`
  // long; false at the end.
  bool Next(std::string& line, size_t maxBytes = kMaxRowBytes) {
    line.clear();
    bool any = false;
    for (;;) {
      if (FPos == FEnd && !Refill()) break;
      any = true;
      const char* start = FBuffer.data() + FPos;
      const size_t left = FEnd - FPos;
      const auto* lf = static_cast<const char*>(std::memchr(start, '\n', left));
      const size_t part = lf ? static_cast<size_t>(lf - start) : left;
      if (part > maxBytes - line.size()) {
        ++FLineNo;
        Fail("the line is longer than " + std::to_string(maxBytes) + " bytes");
      }
      line.append(start, part);
      FPos += part;
      if (lf) {
        ++FPos;
        break;
      }
    }
    if (!any) {
      if (FIn.bad()) throw EImportError(FShownName + ": cannot be read");
      return false;
    }
    FDone += static_cast<int64_t>(line.size()) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++FLineNo;
    if (FSpool) {
      FSpool->write(line.data(), static_cast<std::streamsize>(line.size()));
      FSpool->put('\n');
    }
    return true;
  }

  int64_t LineNo() const { return FLineNo; }
  int64_t BytesRead() const { return FDone; }
  // The bytes read as the progress counts them: not beyond the size.
  int64_t Done() const { return FDone < FSize ? FDone : FSize; }
  int64_t Size() const { return FSize; }
  [[noreturn]] void Fail(const std::string& what) const {
    // Before the first line is read, the fault is the first line's.
    throw EImportError(Where() + ": " + what);
  }
  // Fails naming the row's column `column` (or the row, when empty).
  [[noreturn]] void Fail(const TTsvRefusal& refusal) const {
    if (refusal.Column.empty()) Fail(refusal.What);
    throw EImportError(Where() + ", column " + fs::u8(refusal.Column) + ": " + refusal.What);
  }
  // "FILE, line N" of the line read last.
  std::string Where() const { return FShownName + ", line " + std::to_string(std::max<int64_t>(FLineNo, 1)); }

 private:
  // Reads the next part of the file into the buffer; false at its end.
  bool Refill() {
    FIn.read(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
    FPos = 0;
    FEnd = static_cast<size_t>(FIn.gcount());
    return FEnd > 0;
  }

  std::string FShownName;
  std::ifstream FIn;
  // What was read from the file and not yet handed out: FBuffer[FPos, FEnd).
  std::vector<char> FBuffer = std::vector<char>(size_t{64} << 10);
  size_t FPos = 0;
  size_t FEnd = 0;
  bool FRegular = false;
  int64_t FSize = 0;
  int64_t FDone = 0;
  int64_t FLineNo = 0;
  std::ostream* FSpool = nullptr;
};

// A temporary file (in the temporary directory TMPDIR names) that keeps
// input which cannot be read twice; removed when the object goes.
class TSpoolFile {
 public:
  TSpoolFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxbtool-import-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      throw EImportError("the input cannot be kept in a temporary file in " +
                         std::filesystem::temp_directory_path().string());
    }
    ::close(fd);
    FPath = pattern;
    FOut.open(FPath, std::ios::binary | std::ios::trunc);
  }
  ~TSpoolFile() {
    FOut.close();
    std::error_code ignored;
    std::filesystem::remove(FPath, ignored);
  }
  TSpoolFile(const TSpoolFile&) = delete;
  TSpoolFile& operator=(const TSpoolFile&) = delete;

  std::ostream& Out() { return FOut; }
  const std::string& Path() const { return FPath; }
  // Closes the file for reading; raises EImportError when it could not be
  // written whole (a full temporary directory).
  void Finish() {
    FOut.close();
    if (!FOut) throw EImportError(FPath + ": the input could not be kept in the temporary file (is its disk full?)");
  }

 private:
  std::string FPath;
  std::ofstream FOut;
};

// Splits the header `line` at its tabs into `names` (views into `line`).
void SplitHeader(std::string_view line, std::vector<std::string_view>& names) {
  names.clear();
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      names.push_back(line.substr(start));
      return;
    }
    names.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// The header line's column numbers.
std::vector<int> ReadHeader(const TVxbBaseTable& table, TLineReader& reader) {
  std::string line;
  if (!reader.Next(line, kMaxHeaderBytes)) reader.Fail("the header line naming the columns is missing");
  if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  std::vector<std::string_view> names;
  SplitHeader(line, names);
  std::vector<int> fieldNos;
  for (const std::string_view name : names) {
    const std::u16string wanted = fs::u16(name);
    int found = 0;
    for (int fieldNo = 1; fieldNo <= table.ColumnCount() && found == 0; ++fieldNo) {
      const TVxbColumnDef* column = table.ColumnDefs().GetColumnDef(fieldNo);
      if (column && index::IsSameIndexName(column->Name(), wanted)) found = fieldNo;
    }
    if (found == 0) reader.Fail("the table has no column \"" + std::string(name) + "\"");
    for (const int earlier : fieldNos) {
      if (earlier == found) reader.Fail("column \"" + std::string(name) + "\" is named twice");
    }
    fieldNos.push_back(found);
  }
  return fieldNos;
}

// Raises the table's last error as EVxbEngine, its message after `where`.
[[noreturn]] void RaiseLastError(const TVxbBaseTable& table, const std::string& where) {
  const errors::TVxbServices& services = table.Services();
  throw errors::EVxbEngine::CreateMsg(services.LastErrorCode(), fs::u16(where) + services.LastErrorMsg());
}

// Whether engine error `code` is a file that could not be written.
bool IsWriteError(int16_t code) {
  return code == errors::vxbErrWriteFile || code == errors::vxbErrWriteMemo || code == errors::vxbErrWriteIndex;
}

// Takes the user indexes of an exclusively opened table out of the record
// upkeep, so that the rows go in without it, and builds them in bulk when
// done (also when the import fails half-way, over the rows that went in).
// The indexes stay listed with their files meanwhile: a process that dies
// half-way leaves them behind the records, for the table check to report
// and a rebuild to mend.
class TDeferredIndexes {
 public:
  explicit TDeferredIndexes(TVxbBaseTable& table) : FTable(table) {
    if (!table.GetExclusive()) return;
    for (int place = table.FirstIndexNo(); place <= table.LastIndexNo(); ++place) {
      const index::TVxbIndexFile* file = table.GetIndexFile(place);
      if (!file || file->GetKind() != index::tikUser) continue;
      // A unique index refuses a duplicate row by row; an index that cannot
      // be taken out (no index right) is kept up row by row as well.
      if (table.SuspendIndexUpkeep(place) < 0) {
        table.Services().ClearLastError();
        continue;
      }
      FAny = true;
    }
  }
  ~TDeferredIndexes() noexcept {
    try {
      Restore(nullptr);
    } catch (...) {
    }
  }
  TDeferredIndexes(const TDeferredIndexes&) = delete;
  TDeferredIndexes& operator=(const TDeferredIndexes&) = delete;

  // Leaves the indexes taken out as their files are, unbuilt: after a
  // write failed, the records on disk are those before the import (the
  // table file's header is written last), and the index files, which the
  // import did not touch, still match them; a build now would write the
  // entries of rows that never reached the disk.
  void Abandon() { FAny = false; }

  // Builds the indexes taken out; the progress of each build goes to
  // `progress`.
  void Restore(const index::TVxbBuildProgress& progress) {
    if (!FAny) return;
    FAny = false;
    if (FTable.ResumeIndexUpkeep(progress) < 0) RaiseLastError(FTable, "");
  }

 private:
  TVxbBaseTable& FTable;
  bool FAny = false;
};

// Checks every row of the file `reader` reads (its header read already)
// into a scratch record, as the rows would be stored, without writing
// anything. Raises EImportError naming the file, the line and the column of
// the first row that fails, or EVxbEngine with the table's error for a row
// whose calculated columns or checks the table refuses. False when `stop`
// asked to end first.
bool CheckRows(TVxbBaseTable& table, TLineReader& reader, TTsvRow& row, const TImportStop& stop,
               const std::function<void()>& progress) {
  std::vector<uint8_t> rec(static_cast<size_t>(std::max(table.GetRecordSize(), 1)));
  std::string line;
  int64_t rows = 0;
  const size_t columns = row.ColumnCount();
  while (reader.Next(line)) {
    if (stop && stop()) return false;
    if (line.empty() && columns > 1) continue;
    if (table.InitRecord(rec.data(), false) < 0) RaiseLastError(table, "");
    if (const std::optional<TTsvRefusal> refusal = row.Fill(line, rec.data(), true)) reader.Fail(*refusal);
    // Calculated columns and the record's own checks, as the append makes
    // them.
    if (table.BerechneFormeln(rec.data(), storage::clpAppending | storage::clpUpdating) < 0 ||
        table.CheckRecordValues(rec.data()) < 0) {
      RaiseLastError(table, reader.Where() + ": ");
    }
    if (progress && ++rows % 4096 == 0) progress();
  }
  return true;
}

}  // namespace

int64_t ImportTsv(storage::TVxbBaseTable& table, const std::string& path, const TImportProgress& progress,
                  const TImportStop& stop, TImportReach* reach, const TImportOptions& options) {
  TImportReach ignored;
  TImportReach& reached = reach ? *reach : ignored;
  reached = TImportReach{};

  // The first reading checks every row; input that cannot be read again is
  // kept meanwhile.
  std::optional<TSpoolFile> spool;
  std::vector<int> fieldNos;
  int64_t size = 0;
  {
    TLineReader checking(path, path);
    if (!checking.IsRegular()) {
      spool.emplace();
      checking.SpoolTo(&spool->Out());
    }
    fieldNos = ReadHeader(table, checking);
    TTsvRow row(table, fieldNos, options.CutOverlong);
    size = checking.Size();
    if (progress) progress(0, 2 * size);
    const auto checked = [&] {
      if (progress) progress(checking.Done(), 2 * size);
    };
    if (!CheckRows(table, checking, row, stop, checked)) return 0;
    if (spool) spool->Finish();
  }
  reached.Checked = true;

  TLineReader reader(spool ? spool->Path() : path, path);
  if (spool) size = reader.Size();
  if (ReadHeader(table, reader) != fieldNos) reader.Fail("the header changed while the file was imported");
  TTsvRow row(table, fieldNos, options.CutOverlong);

  // A shared table's write lock is held while the rows are written, so that
  // other sessions see them all at once and the lock is not asked for row
  // by row.
  TVxbTableLockGuard writeLock;
  if (!table.GetExclusive()) {
    writeLock = TVxbTableLockGuard::Write(table.Locks());
    if (!writeLock) RaiseLastError(table, "");
  }
  TDeferredIndexes deferred(table);
  // A file that could not be written (a full disk): nothing more is built
  // or written, and the rows of the import are not counted as kept.
  const auto failedWrite = [&]() {
    deferred.Abandon();
    reached.WriteFailed = true;
    RaiseLastError(table, "");
  };
  std::vector<uint8_t> rec(static_cast<size_t>(table.GetRecordSize()));
  std::string line;
  int64_t rows = 0;
  int64_t flushedRows = 0;
  int64_t flushedBytes = 0;
  if (progress) progress(size, 2 * size);
  reached.NextLine = reader.LineNo() + 1;
  while (!(stop && stop()) && reader.Next(line)) {
    if (line.empty() && fieldNos.size() > 1) continue;
    if (table.InitRecord(rec.data(), true) < 0) RaiseLastError(table, "");
    // The rows were checked; a file changed since is refused here all the
    // same.
    if (const std::optional<TTsvRefusal> refusal = row.Fill(line, rec.data())) reader.Fail(*refusal);
    // Calculated columns, as an append through an accessor computes them.
    if (table.BerechneFormeln(rec.data(), storage::clpAppending | storage::clpUpdating) < 0 ||
        table.AppendRecord(rec.data(), row.Blobs()) < 0) {
      if (IsWriteError(table.Services().LastErrorCode())) failedWrite();
      RaiseLastError(table, reader.Where() + ": ");
    }
    ++rows;
    reached.Rows = rows;
    reached.CutValues = row.CutValues();
    reached.NextLine = reader.LineNo() + 1;
    if (rows - flushedRows == kRowsPerFlush || reader.BytesRead() - flushedBytes >= kBytesPerFlush) {
      if (table.Flush(false) < 0) failedWrite();
      flushedRows = rows;
      flushedBytes = reader.BytesRead();
    }
    if (progress && rows % 4096 == 0) progress(size + reader.Done(), 2 * size);
  }
  // A flush before the build: rows that cannot be written get no index
  // entries.
  if (table.Flush(false) < 0) failedWrite();
  deferred.Restore(nullptr);
  if (table.Flush(true) < 0) failedWrite();
  if (progress) progress(2 * size, 2 * size);
  return rows;
}

}  // namespace vexilo::tools
