// Importing rows from a TSV file into a stored table.
//
// The file is UTF-8 (a byte-order mark at its start is skipped), lines end
// with LF (a CR before it is dropped). The first line names the table's
// columns the values go to, separated by tabs, in any order; columns not
// named keep the values a new record gets. Every further line is one row
// with exactly as many values as the header has names; tsv_row.h says how
// the values are read and what refuses a row. An empty line is passed over
// when the header names more than one column.
//
// Bad input changes nothing: every row is checked before the first one is
// written — its width, its escapes and its values, each converted into a
// scratch record as it would be stored, the calculated columns computed and
// the record's values checked as the table checks them (domains, check
// constraints). A row that fails refuses the import with the file, the line
// and the column named, and the table is left as it was. Input that cannot
// be read twice (a pipe) is kept in a temporary file while it is checked
// and read from there again. A line longer than 64 KiB (the header) or
// 16 MiB (a row) is refused, so that input that is no TSV file (a device)
// is never read into memory without end.
//
// What the checks cannot see ends the import while rows are being written:
// a row the table refuses for the records it holds (a duplicate key of a
// unique index) or a file that cannot be written. The rows before it stay in
// the table, and the import tells how many they are and the line the rest of
// the file starts at.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/storage/table/base_table.h"

namespace vexilo::tools {

// A file that cannot be read, a header naming an unknown column, or a row
// that cannot be stored as written; the message names the file, the line
// and, for a value, the column.
class EImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Progress of an import: how far it came of the total (the file is read
// twice: once to check the rows, once to write them).
using TImportProgress = std::function<void(int64_t done, int64_t total)>;

// Asked before every row; true ends the import there, as the end of the
// file would.
using TImportStop = std::function<bool()>;

// How an import goes about its rows.
struct TImportOptions {
  // A text longer than its column is cut at a character boundary (never
  // inside a surrogate pair) instead of refusing its row.
  bool CutOverlong = false;
};

// How far an import came: the rows appended and the line of the file the
// next row would come from (also when the import failed).
struct TImportReach {
  int64_t Rows = 0;
  int64_t NextLine = 2;
  // Every row passed the checks: the import went on to write them.
  bool Checked = false;
  // The values cut to fit their columns (with TImportOptions::CutOverlong)
  // among the rows appended.
  int64_t CutValues = 0;
  // A file of the table could not be written (a full disk, say): the rows
  // appended may not have reached it, and the indexes taken out of the
  // upkeep were left as they were rather than built over them.
  bool WriteFailed = false;
};

// Appends the rows of the TSV file at `path` to `table`, which is open and
// set up with the append right, once every row has passed the checks. When
// the table is open exclusively with the index right, its user indexes that
// need not be unique are taken out of the upkeep and built in bulk after
// the rows are in (also after a refused row or a stop) instead of growing
// row by row; they stay listed with their files meanwhile, so a process
// that dies half-way leaves them behind the records, which the table check
// reports and a rebuild mends. A shared table is written under its write
// lock, held while the rows are written. Returns
// the number of rows appended; a row the table refuses raises EVxbEngine
// with the table's error, a malformed file EImportError. `reach`, when
// given, tells how far the import came, also after a failure. A stop asked
// for while the rows are checked ends the import with nothing written.
int64_t ImportTsv(storage::TVxbBaseTable& table, const std::string& path, const TImportProgress& progress = nullptr,
                  const TImportStop& stop = nullptr, TImportReach* reach = nullptr, const TImportOptions& options = {});

}  // namespace vexilo::tools
