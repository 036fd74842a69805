/*
 * Opens one table through the engine's call API, turns its current record into a JSON line, and
 * builds key records for searches. Open runs a fixed sequence: session, network parameters,
 * database in the table's directory, settings, relation, table handle, and then caches every field
 * spec in FColumns. RecordJson, KeyRecord and FirstKeyColumn all rely on those cached specs and on
 * the open handles. Each API result goes through Check, which turns a negative result into
 * ECallFailed carrying the session's error text. Release is called both when the constructor fails
 * and from the destructor.
 */
#include "tools/call_table.h"

#include <optional>

#include "tools/table_location.h"

#include <filesystem>
#include <optional>

#include "engine/api/calls/relation_calls.h"
#include "engine/api/calls/session_calls.h"
#include "engine/api/calls/table_calls.h"
#include "engine/types/collation.h"
#include "engine/types/column_type.h"
#include "engine/types/field_codec.h"
#include "fs/text.h"
#include "tools/json_text.h"
#include "tools/record_json.h"

namespace vexilo::tools {

namespace {

// The texts of a fixed-capacity field of an exchange record.
std::u16string FieldText(const char16_t* text, size_t capacity) {
  // Stops at the first zero or at capacity, so a full field without a terminator still yields its
  // text.
  size_t length = 0;
  while (length < capacity && text[length] != 0) ++length;
  return std::u16string(text, length);
}

types::TVxbFieldLayout LayoutOf(const api::TVxbFieldSpec& spec, int16_t level) {
  return types::TVxbFieldLayout{static_cast<size_t>(spec.InternalPosition), static_cast<size_t>(spec.InternalSize),
                                level, (spec.Options & 0x08) != 0};
}

// The table's directory and its name in it: "dir/Eng_hun.vxbt" and
// "dir/Eng_hun" both name Eng_hun in dir.
std::pair<std::string, std::string> SplitTablePath(const std::string& path) {
  // A table inside a single-file database: the database file and the name.
  if (const std::optional<TTableLocation> inner = TableInDatabaseFile(path))
    return {inner->Database.string(), inner->Table};
  // Making the path absolute gives a bare name such as "Eng_hun" the current directory as its
  // parent, rather than an empty one.
  const std::filesystem::path given = std::filesystem::absolute(path);
  return {given.parent_path().string(), given.filename().string()};
}

}  // namespace

// A destructor does not run when its constructor throws, so handles opened before the failure are
// released here before rethrowing.
TCallTable::TCallTable(const std::string& path, uint16_t rights, const std::u16string& password) {
  try {
    Open(path, rights, password);
  } catch (...) {
    Release();
    throw;
  }
}

void TCallTable::Open(const std::string& path, uint16_t rights, const std::u16string& password) {
  const auto [directory, name] = SplitTablePath(path);
  FSession = api::VxbCreateSession(fs::u16(directory).c_str());
  // FSession is not positive here, so ErrorText falls back to the generic message for the returned
  // code.
  if (FSession <= 0) throw ECallFailed(FSession, "cannot create a session: " + ErrorText(FSession));
  api::TVxbNetParams netParams;
  // The default network parameters are read and then set back unchanged before the database is
  // opened.
  Check(api::VxbSessGetDefaultNetParams(FSession, netParams), "VxbSessGetDefaultNetParams");
  Check(api::VxbSessSetNetParams(FSession, netParams), "VxbSessSetNetParams");
  Check(api::VxbSessOpenDb(FSession, fs::u16(directory).c_str(), u"", password.c_str(), 0, 0), "VxbSessOpenDb");
  Check(api::VxbSessSetSettings(FSession, false, false, false, 20000), "VxbSessSetSettings");
  FRelation = static_cast<api::TVxbRltnHdl>(
      Check(api::VxbSessOpenTable(FSession, fs::u16(name).c_str(), password.c_str(), rights, true, false),
            "VxbSessOpenTable"));
  // The table handle is created on the opened relation; its records are read through this handle.
  FTable = static_cast<api::TVxbTableHdl>(Check(api::VxbTableCreate(FRelation, u"vxbtool"), "VxbTableCreate"));
  const int16_t count = static_cast<int16_t>(Check(api::VxbTableGetNumFields(FTable), "VxbTableGetNumFields"));
  // Fields are numbered from 1, so FColumns[n-1] holds field n. KeyRecord relies on this indexing.
  for (int16_t fieldNo = 1; fieldNo <= count; ++fieldNo) {
    api::TVxbFieldSpec spec;
    Check(api::VxbTableGetFieldSpec(FTable, fieldNo, &spec), "VxbTableGetFieldSpec");
    FColumns.push_back(spec);
  }
}

TCallTable::~TCallTable() { Release(); }

// Handles are zeroed after deletion, so a second call (destructor after a failed constructor) does
// nothing. The table handle is deleted before the session's database is closed.
void TCallTable::Release() {
  if (FTable > 0) api::VxbTableDelete(FTable);
  FTable = 0;
  if (FSession > 0) {
    api::VxbSessCloseDb(FSession);
    api::VxbSessDelete(FSession);
  }
  FSession = 0;
}

// Prefers the session's last error when it has a nonzero code and a nonempty text. Otherwise it
// uses the generic message for the result code. Passing 255 into the 256-slot buffers leaves room
// for the terminating zero.
std::string TCallTable::ErrorText(int32_t result) const {
  if (FSession > 0) {
    int16_t code = 0;
    char16_t message[256] = {};
    if (api::VxbSessGetLastError(FSession, code, message, 255) == 0 && code != 0 && message[0] != 0) {
      return fs::u8(message);
    }
  }
  char16_t text[256] = {};
  api::VxbGetErrorMsg(static_cast<int16_t>(result), text, 255);
  return fs::u8(text);
}

// A non-negative result is returned unchanged, so handles, counts and sizes pass through. A
// negative result throws, for example "... (VxbSessOpenTable gave -5)".
int32_t TCallTable::Check(int32_t result, const char* what) const {
  if (result >= 0) return result;
  throw ECallFailed(result, ErrorText(result) + " (" + what + " gave " + std::to_string(result) + ")");
}

// Reads the current record into a buffer of the reported size. The line starts with _recno, then
// adds each column in field order, skipping relation columns.
std::string TCallTable::RecordJson() const {
  std::vector<uint8_t> record(static_cast<size_t>(Check(api::VxbTableGetRecordSize(FTable), "VxbTableGetRecordSize")));
  Check(api::VxbTableGetRecord(FTable, record.data(), static_cast<int32_t>(record.size())), "VxbTableGetRecord");
  const auto level = static_cast<int16_t>(api::VxbTableGetRltnVersion(FTable));
  std::string line = "{\"_recno\":" + std::to_string(api::VxbTableGetRecNo(FTable));
  for (const api::TVxbFieldSpec& spec : FColumns) {
    if (spec.FldType == types::vxbRelation) continue;
    TFieldJsonContext context;
    // Without the column's collation at hand, ANSI texts are read in the
    // engine's own code page.
    context.AnsiToWide = [](std::string_view bytes) { return types::TVxbCollation::Engine().AnsiToWide(bytes); };
    // The names come from a comma-separated list, and value n picks the nth entry. For
    // "red,green", value 1 gives "green" (start 4, comma clamped to 9). Value 2 leaves start at
    // 10, past the size, so the loop ends and nullopt is returned.
    context.EnumName = [&spec](uint8_t value) -> std::optional<std::u16string> {
      const std::u16string names = FieldText(spec.SelectOrLink, 2001);
      size_t start = 0;
      for (uint8_t n = 0; start <= names.size(); ++n) {
        const size_t comma = std::min(names.find(u',', start), names.size());
        if (n == value) return names.substr(start, comma - start);
        start = comma + 1;
      }
      return std::nullopt;
    };
    // Fetches the whole value with an init/perform pair. A wide memo reinterprets each byte pair
    // as one UTF-16 unit, dropping an odd trailing byte. A memo is converted from the engine code
    // page. Any other type is written as base64.
    context.Content = [&](int32_t) {
      int16_t blobType = 0;
      const int32_t size = Check(api::VxbTableInitGetBlob(FTable, spec.No, 0, &blobType), "VxbTableInitGetBlob");
      std::string bytes(static_cast<size_t>(size), '\0');
      Check(api::VxbTablePerformGetBlob(FTable, bytes.data(), size), "VxbTablePerformGetBlob");
      if (spec.FldType == types::vxbWideMemo) {
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        return JsonString(text);
      }
      if (spec.FldType == types::vxbMemo) return JsonString(types::TVxbCollation::Engine().AnsiToWide(bytes));
      return "\"" + Base64(bytes) + "\"";
    };
    line += ',';
    // The column name is read from its 41-unit field.
    line += JsonString(FieldText(spec.Name, 41));
    line += ':';
    line += FieldValueJson(record.data(), LayoutOf(spec, level), spec.FldType, context);
  }
  return line + "}";
}

// Returns a zeroed record with only the given field written as present, for use as a search key.
// An unknown field, an unsupported type, an unparsable number or a value that does not fit each
// throw ECallFailed with code -10.
std::vector<uint8_t> TCallTable::KeyRecord(int16_t fieldNo, const std::u16string& text) const {
  std::vector<uint8_t> record(static_cast<size_t>(Check(api::VxbTableGetRecordSize(FTable), "VxbTableGetRecordSize")));
  if (fieldNo < 1 || fieldNo > static_cast<int16_t>(FColumns.size())) throw ECallFailed(-10, "no such column");
  const api::TVxbFieldSpec& spec = FColumns[static_cast<size_t>(fieldNo - 1)];
  const types::TVxbFieldLayout layout = LayoutOf(spec, static_cast<int16_t>(api::VxbTableGetRltnVersion(FTable)));
  bool written = false;
  switch (spec.FldType) {
    case types::vxbWideString:
      written = types::TVxbFieldCodec::WriteWideString(record.data(), layout, true, text);
      break;
    case types::vxbString:
      written = types::TVxbFieldCodec::WriteString(record.data(), layout, true,
                                                   types::TVxbCollation::Engine().WideToAnsi(text));
      break;
    case types::vxbSmallInt:
    case types::vxbInteger:
    case types::vxbBigInt: {
      long long value = 0;
      const std::string digits = fs::u8(text);
      size_t used = 0;
      try {
        // The number must use every character: "12x" stops at 2 of 3 characters and is refused. An
        // empty or out-of-range text makes stoll throw, which sets used to 0.
        value = std::stoll(digits, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used == 0 || used != digits.size()) throw ECallFailed(-10, "\"" + digits + "\" is not a whole number");
      // The writer is chosen by column type. A false result from any writer becomes the "does not
      // fit" error below.
      written =
          spec.FldType == types::vxbSmallInt  ? types::TVxbFieldCodec::WriteSmallInt(record.data(), layout, true, value)
          : spec.FldType == types::vxbInteger ? types::TVxbFieldCodec::WriteInteger(record.data(), layout, true, value)
                                              : types::TVxbFieldCodec::WriteBigInt(record.data(), layout, true, value);
      break;
    }
    default:
      throw ECallFailed(-10, "column \"" + fs::u8(FieldText(spec.Name, 41)) + "\" cannot be searched by a text");
  }
  // This also covers texts too long for a String or WideString column.
  if (!written) throw ECallFailed(-10, "\"" + fs::u8(text) + "\" does not fit the column");
  return record;
}

// Reads the index description, keeps the text before the first comma, and strips a leading "-"
// that marks descending order. For example, "-ENG,HUN" gives ENG. The name is then looked up as a
// field number, and a non-positive number throws.
int16_t TCallTable::FirstKeyColumn(const std::u16string& indexName) const {
  char16_t description[1024] = {};
  Check(api::VxbRltnGetIndexDesc(FRelation, indexName.c_str(), description, 1023, true, false), "VxbRltnGetIndexDesc");
  // The buffer was filled with at most 1023 units after zero initialization, so a terminator is
  // always found.
  std::u16string first = FieldText(description, 1024);
  first = first.substr(0, first.find(u','));
  if (!first.empty() && first[0] == u'-') first.erase(0, 1);
  const int16_t fieldNo = api::VxbTableGetFieldNo(FTable, first.c_str());
  if (fieldNo <= 0) throw ECallFailed(-10, "index \"" + fs::u8(indexName) + "\" has no key column to search");
  return fieldNo;
}

}  // namespace vexilo::tools
