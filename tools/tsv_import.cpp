// Importing rows from a TSV file into a stored table.
#include "tools/tsv_import.h"

#include <algorithm>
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
#include "engine/types/collation.h"
#include "engine/types/column_type.h"
#include "engine/types/date_time_text.h"
#include "engine/types/enum_type.h"
#include "engine/types/string_type.h"
#include "engine/types/value_text.h"
#include "fs/text.h"
#include "tools/json_text.h"

namespace vexilo::tools {

namespace {

using storage::TVxbBaseTable;
using storage::TVxbBlobData;
using storage::TVxbBlobDataList;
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

// Reads the file line by line, counting lines and bytes.
class TLineReader {
 public:
  // The size of a pipe or a device is not known: it counts as 0, and the
  // file is read from where it stands, never sought.
  explicit TLineReader(const std::string& path) : FPath(path), FIn(path, std::ios::binary) {
    if (!FIn) throw EImportError(path + ": cannot be read");
    std::error_code failed;
    if (std::filesystem::is_regular_file(path, failed)) {
      const auto size = std::filesystem::file_size(path, failed);
      if (!failed) FSize = static_cast<int64_t>(size);
    }
  }

  // The next line without its LF (and a CR before it), at most `maxBytes`
  // long; false at the end.
  bool Next(std::string& line, size_t maxBytes = kMaxRowBytes) {
    line.clear();
    std::streambuf& in = *FIn.rdbuf();
    bool any = false;
    for (int c = in.sbumpc(); c != std::char_traits<char>::eof(); c = in.sbumpc()) {
      any = true;
      if (c == '\n') break;
      if (line.size() == maxBytes) {
        ++FLineNo;
        Fail("the line is longer than " + std::to_string(maxBytes) + " bytes");
      }
      line += static_cast<char>(c);
    }
    if (!any) {
      if (FIn.bad()) throw EImportError(FPath + ": cannot be read");
      return false;
    }
    FDone += static_cast<int64_t>(line.size()) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++FLineNo;
    return true;
  }

  int64_t LineNo() const { return FLineNo; }
  int64_t BytesRead() const { return FDone; }
  // The bytes read as the progress counts them: not beyond the size.
  int64_t Done() const { return FDone < FSize ? FDone : FSize; }
  int64_t Size() const { return FSize; }
  [[noreturn]] void Fail(const std::string& what) const {
    // Before the first line is read, the fault is the first line's.
    throw EImportError(FPath + ", line " + std::to_string(std::max<int64_t>(FLineNo, 1)) + ": " + what);
  }

 private:
  std::string FPath;
  std::ifstream FIn;
  int64_t FSize = 0;
  int64_t FDone = 0;
  int64_t FLineNo = 0;
};

// Splits `line` at its tabs into `fields` (views into `line`).
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// `field` with its escapes resolved into `out`; false for a backslash
// followed by anything but \, t, r or n.
bool Unescape(std::string_view field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      default: return false;
    }
  }
  return true;
}

// `text` into `out` with its line breaks as the memo columns keep them:
// CR LF.
void WithCrLf(std::u16string_view text, std::u16string& out) {
  out.clear();
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
    out += text[i];
  }
}

// The memo and blob values of the row being read. Its entries are kept
// from row to row, so that their buffers are reused; the ones a row does
// not fill have field number 0, which the table passes over.
class TRowBlobs {
 public:
  void StartRow() {
    for (TVxbBlobData& blob : FList) blob.FieldNo = 0;
    FUsed = 0;
  }
  TVxbBlobData& Add(int fieldNo) {
    if (FUsed == FList.size()) FList.emplace_back();
    TVxbBlobData& blob = FList[FUsed++];
    blob.FieldNo = fieldNo;
    blob.IsWide = false;
    blob.AnsiData.clear();
    blob.WideData.clear();
    return blob;
  }
  const TVxbBlobDataList& List() const { return FList; }

 private:
  TVxbBlobDataList FList;
  size_t FUsed = 0;
};

// A time stamp "date T time" (as vxbtool dump writes it, ISO 8601) with
// a space for its "T"; any other text as it is.
std::u16string WithoutIsoT(std::u16string_view text) {
  std::u16string plain(text);
  const size_t t = plain.find_first_of(u"Tt");
  if (t != std::u16string::npos && t > 0 && t + 1 < plain.size() && plain[t - 1] >= u'0' && plain[t - 1] <= u'9' &&
      plain[t + 1] >= u'0' && plain[t + 1] <= u'9') {
    plain[t] = u' ';
  }
  return plain;
}

// The collation an ANSI column's text is converted through.
const types::TVxbCollation& AnsiCollation(const TVxbColumnDef& column) {
  const auto* type = dynamic_cast<const types::TVxbStringType*>(column.DataType());
  return type ? type->Collation() : types::TVxbCollation::Engine();
}

// Puts `text` into column `fieldNo` of `rec` (memo and blob values into
// `blobs`); an error text when the column cannot take it.
std::optional<std::string> SetValue(const TVxbBaseTable& table, const TVxbColumnDef& column, int fieldNo,
                                    std::u16string_view text, uint8_t* rec, TRowBlobs& blobs) {
  const auto refused = [&]() {
    std::string message = "\"";
    message += fs::u8(text);
    message += "\" does not fit column ";
    message += fs::u8(column.Name());
    return std::optional<std::string>(std::move(message));
  };
  const auto integer = [&](std::optional<int64_t> value) -> std::optional<std::string> {
    if (!value || !table.SetInteger(rec, fieldNo, *value)) return refused();
    return std::nullopt;
  };
  switch (column.TypeCode()) {
    case types::vxbWideString:
      if (!table.SetWideString(rec, fieldNo, text)) return refused();
      return std::nullopt;
    case types::vxbChar:
    case types::vxbString:
      if (!table.SetAnsiString(rec, fieldNo, AnsiCollation(column).WideToAnsi(text))) return refused();
      return std::nullopt;
    case types::vxbWideMemo: {
      TVxbBlobData& blob = blobs.Add(fieldNo);
      blob.IsWide = true;
      WithCrLf(text, blob.WideData);
      return std::nullopt;
    }
    case types::vxbMemo: {
      TVxbBlobData& blob = blobs.Add(fieldNo);
      std::u16string lines;
      WithCrLf(text, lines);
      blob.AnsiData = AnsiCollation(column).WideToAnsi(lines);
      return std::nullopt;
    }
    case types::vxbBlob: {
      // Base64, as vxbtool dump writes a blob.
      std::optional<std::string> bytes = FromBase64(fs::u8(text));
      if (!bytes) return refused();
      TVxbBlobData& blob = blobs.Add(fieldNo);
      blob.AnsiData = std::move(*bytes);
      return std::nullopt;
    }
    case types::vxbSmallInt:
    case types::vxbByte:
    case types::vxbInteger:
    case types::vxbRecordId:
    case types::vxbLink:
    case types::vxbBigInt:
      return integer(types::IntegerFromText(text));
    case types::vxbEnum:
      // An item's name, as vxbtool dump writes it, or its value.
      if (const auto* type = dynamic_cast<const types::TVxbEnumType*>(column.DataType())) {
        if (const types::TVxbEnumItem* item = type->FindName(text)) return integer(item->Value);
      }
      return integer(types::IntegerFromText(text));
    case types::vxbBoolean: {
      const std::optional<bool> value = types::BooleanFromText(text);
      return integer(value ? std::optional<int64_t>(*value ? 1 : 0) : std::nullopt);
    }
    case types::vxbFloat: {
      const std::optional<double> value = types::DoubleFromText(text);
      if (!value || !table.SetDouble(rec, fieldNo, *value)) return refused();
      return std::nullopt;
    }
    case types::vxbDate: {
      const std::optional<int32_t> value = types::DateFromText(text);
      if (!value || !table.SetDate(rec, fieldNo, *value)) return refused();
      return std::nullopt;
    }
    case types::vxbTime: {
      const std::optional<int64_t> value = types::TimeFromText(text);
      if (!value || !table.SetTime(rec, fieldNo, *value)) return refused();
      return std::nullopt;
    }
    case types::vxbTimeStamp: {
      const std::optional<types::TVxbTimeStamp> value = types::TimeStampFromText(WithoutIsoT(text));
      if (!value || !table.SetTimeStamp(rec, fieldNo, *value)) return refused();
      return std::nullopt;
    }
    case types::vxbGuid: {
      const std::optional<types::TGuid> value = types::GuidFromText(text);
      if (!value || !table.SetGuid(rec, fieldNo, *value)) return refused();
      return std::nullopt;
    }
    default:
      return "column " + fs::u8(column.Name()) + " cannot be imported";
  }
}

// The header line's column numbers.
std::vector<int> ReadHeader(const TVxbBaseTable& table, TLineReader& reader) {
  std::string line;
  if (!reader.Next(line, kMaxHeaderBytes)) reader.Fail("the header line naming the columns is missing");
  if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  std::vector<std::string_view> names;
  SplitFields(line, names);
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

}  // namespace

int64_t ImportTsv(storage::TVxbBaseTable& table, const std::string& path, const TImportProgress& progress,
                  const TImportStop& stop, TImportReach* reach) {
  TImportReach ignored;
  TImportReach& reached = reach ? *reach : ignored;
  reached = TImportReach{};
  TLineReader reader(path);
  const std::vector<int> fieldNos = ReadHeader(table, reader);
  std::vector<const TVxbColumnDef*> columns;
  for (const int fieldNo : fieldNos) columns.push_back(table.ColumnDefs().GetColumnDef(fieldNo));

  // A shared table's write lock is held for the whole import, so that other
  // sessions see the rows all at once and the lock is not asked for row by
  // row.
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
  std::vector<std::string_view> fields;
  std::string line, value;
  TRowBlobs blobs;
  std::u16string wide;
  int64_t rows = 0;
  int64_t flushedRows = 0;
  int64_t flushedBytes = 0;
  if (progress) progress(0, reader.Size());
  reached.NextLine = reader.LineNo() + 1;
  while (!(stop && stop()) && reader.Next(line)) {
    if (line.empty() && fieldNos.size() > 1) continue;
    SplitFields(line, fields);
    if (fields.size() != fieldNos.size()) {
      reader.Fail("the row has " + std::to_string(fields.size()) + " values, the header names " +
                  std::to_string(fieldNos.size()) + " columns");
    }
    if (table.InitRecord(rec.data(), true) < 0) RaiseLastError(table, "");
    blobs.StartRow();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].empty()) continue;
      if (!Unescape(fields[i], value)) reader.Fail("a backslash starts no known escape");
      fs::Utf8ToUtf16(value, wide);
      if (auto refusal = SetValue(table, *columns[i], fieldNos[i], wide, rec.data(), blobs)) {
        reader.Fail(*refusal);
      }
    }
    // Calculated columns, as an append through an accessor computes them.
    if (table.BerechneFormeln(rec.data(), storage::clpAppending | storage::clpUpdating) < 0 ||
        table.AppendRecord(rec.data(), blobs.List()) < 0) {
      if (IsWriteError(table.Services().LastErrorCode())) failedWrite();
      RaiseLastError(table, path + ", line " + std::to_string(reader.LineNo()) + ": ");
    }
    ++rows;
    reached.Rows = rows;
    reached.NextLine = reader.LineNo() + 1;
    if (rows - flushedRows == kRowsPerFlush || reader.BytesRead() - flushedBytes >= kBytesPerFlush) {
      if (table.Flush(false) < 0) failedWrite();
      flushedRows = rows;
      flushedBytes = reader.BytesRead();
    }
    if (progress && rows % 4096 == 0) progress(reader.Done(), reader.Size());
  }
  // A flush before the build: rows that cannot be written get no index
  // entries.
  if (table.Flush(false) < 0) failedWrite();
  deferred.Restore(nullptr);
  if (table.Flush(true) < 0) failedWrite();
  if (progress) progress(reader.Size(), reader.Size());
  return rows;
}

}  // namespace vexilo::tools
