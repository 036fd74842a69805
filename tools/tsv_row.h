// TTsvRow: the values of one TSV row put into a record buffer as the table
// stores them, or the reason the row cannot be stored as it is written.
//
// A row is the values of one line, separated by tabs, one per column the
// header names. Inside a value the escapes \\, \t, \r and \n stand for a
// backslash, a tab, a CR and a line break; an empty value leaves the column
// as a new record has it (null). A value is UTF-8 and is read as its
// column's type reads text (strings and memos as they are, numbers, dates
// and so on in their text forms), and in the forms vxbtool dump writes
// them: Enum values by an item's name or number, time stamps with a "T"
// between date and time, blobs in base64. Memo texts get CR LF line breaks.
//
// Nothing is changed silently: a row of the wrong width, an unknown escape,
// bytes that are no UTF-8, a character an ANSI column's code page lacks, a
// text longer than its column, a value its column's type cannot read and a
// value outside its column's domain (an Enum number that names no item, a
// negative record id or link) each refuse the row, naming the column. Only
// when asked are overlong texts cut instead: at a character boundary, never
// inside a surrogate pair, and counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/table/base_table.h"

namespace vexilo::tools {

// Why a row cannot be stored: the column the fault lies in (empty when it
// is the row's) and what is wrong.
struct TTsvRefusal {
  std::u16string Column;
  std::string What;
};

class TTsvRow {
 public:
  // Rows of `table` whose values go to the columns `fieldNos` in this
  // order. `cutOverlong`: a text longer than its column is cut to fit
  // instead of refused. The table must outlive the object.
  TTsvRow(const storage::TVxbBaseTable& table, std::vector<int> fieldNos, bool cutOverlong);

  // Puts the values of `line` into `rec`, a record buffer the caller has
  // initialised, and the memo and blob values into Blobs(); the refusal
  // when the row cannot be stored as written (`rec` is then partly filled).
  // With `checkOnly`, a WideMemo value is checked but not put into Blobs()
  // (any text is a WideMemo value; no check of the record looks at it).
  std::optional<TTsvRefusal> Fill(std::string_view line, uint8_t* rec, bool checkOnly = false);
  // The memo and blob values of the row last filled (entries of other
  // columns have field number 0, which the table passes over).
  const storage::TVxbBlobDataList& Blobs() const { return FBlobs; }

  // The number of values a row has: one per column.
  size_t ColumnCount() const { return FFieldNos.size(); }

  // The values cut so far.
  int64_t CutValues() const { return FCutValues; }

 private:
  // Puts one value (unescaped, UTF-16) into column `index` of the row.
  std::optional<std::string> PutValue(size_t index, std::u16string_view text, uint8_t* rec);
  std::optional<std::string> PutWideString(int fieldNo, const storage::TVxbColumnDef& column, std::u16string_view text,
                                           uint8_t* rec);
  std::optional<std::string> PutAnsiString(int fieldNo, const storage::TVxbColumnDef& column, std::u16string_view text,
                                           uint8_t* rec);
  // The entry of Blobs() for column `fieldNo`, emptied.
  storage::TVxbBlobData& AddBlob(int fieldNo);

  const storage::TVxbBaseTable& FTable;
  std::vector<int> FFieldNos;
  std::vector<const storage::TVxbColumnDef*> FColumns;
  bool FCutOverlong;
  int64_t FCutValues = 0;
  // The row being filled is only checked.
  bool FCheckOnly = false;
  storage::TVxbBlobDataList FBlobs;
  size_t FBlobsUsed = 0;
  // Buffers kept from row to row.
  std::vector<std::string_view> FFields;
  std::string FValue;
  std::u16string FWide;
};

}  // namespace vexilo::tools
