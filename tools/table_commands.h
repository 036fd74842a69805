// vxbtool's table commands. Reading:
//   info TABLE [--password PW]             the table file's layout, level,
//                                          counts, collation, record size,
//                                          index names and every column
//   dump TABLE [--limit N] [--password PW] the records as JSON lines, memo
//                                          and blob values read from their
//                                          files (blobs in base64)
//   count TABLE CONDITION [--jokers]       how many records the search
//                                          condition selects, and the index
//                                          and range it chooses
//   locks TABLE                            who has the table open, and the
//                                          table and record locks they hold,
//                                          read from its lock file without
//                                          joining the table
// Administration:
//   create TABLE [--level N] [--collation NAME] [--capacity N]
//          [--password PW] [--blob-block-size N] COLUMN...
//          [--index NAME=SPEC]... [--check CONDITION]...
//          [--calculate COLUMN=EXPRESSION]...
//                                          a new table (column syntax:
//                                          column_syntax.h) with user indexes,
//                                          check constraints and calculated
//                                          columns
//   import TABLE FILE.tsv [--shared] [--cut] [--password PW]
//                                          appends the rows of a TSV file,
//                                          the table opened exclusively so
//                                          that its indexes are built in bulk
//                                          (or shared); every row is checked
//                                          before the first is written, and a
//                                          bad one changes nothing; --cut cuts
//                                          overlong texts instead
//   check TABLE [--password PW]            checks the records, the memo/blob
//                                          file and every index; one line per
//                                          finding
//   reindex TABLE [INDEX] [--password PW]  rebuilds every index, or one
//   repair TABLE [--password PW]           mends what check finds: values
//                                          outside their column's range
//                                          cleared, memo/blob
//                                          files written anew without the
//                                          values that cannot be read,
//                                          damaged indexes rebuilt; one line
//                                          per change
//   index add TABLE NAME SPEC [--unique], index drop TABLE NAME,
//   index rename TABLE OLD NEW             the table's user indexes
// Editing (the table opened shared; an edit waits up to --timeout
// milliseconds, 20000 by default, while another program edits the record,
// a deletion is refused at once then; table locks wait up to the timeout):
//   edit TABLE RECNO COLUMN=VALUE... [--timeout MS] [--hold]
//                                          sets columns of record RECNO (an
//                                          empty value: null) and posts;
//                                          --hold keeps the edit open until
//                                          a line arrives on standard input
//   delete TABLE RECNO [--timeout MS]      deletes record RECNO
// Searching, through the engine call interface (the table opened shared,
// read only):
//   find TABLE INDEX TEXT [--next N] [--filter CONDITION]
//                                          the entry a search for TEXT on
//                                          INDEX lands on and the N after it
//   query TABLE CONDITION [--index NAME] [--limit N]
//                                          the records a static filter lets
//                                          through, in the order of NAME
// Moving a whole database between its forms:
//   pack DIR DB.vxbd, unpack DB.vxbd DIR   copies the database files into a
//                                          new single-file database (or out
//                                          into a new directory), then
//                                          checks every table and its count
// TABLE is the path of the table file, with or without its extension, or
// DB.vxbd:NAME for the table NAME inside the single-file database DB.vxbd. Engine
// errors end a command with the engine's message on standard error and exit
// status 1; wrong arguments give status 2. check ends with status 1 when it
// found damage, repair when damage remains. Progress bars appear on standard
// error when it is a terminal.
#pragma once

#include <string>
#include <vector>

namespace vexilo::tools {

int TableInfoCommand(const std::vector<std::string>& args);
int TableDumpCommand(const std::vector<std::string>& args);
int TableLocksCommand(const std::vector<std::string>& args);
int TableCountCommand(const std::vector<std::string>& args);
int TableCreateCommand(const std::vector<std::string>& args);
int TableImportCommand(const std::vector<std::string>& args);
int TableCheckCommand(const std::vector<std::string>& args);
int TableReindexCommand(const std::vector<std::string>& args);
int TableRepairCommand(const std::vector<std::string>& args);
int TableIndexCommand(const std::vector<std::string>& args);
int TableEditCommand(const std::vector<std::string>& args);
int TableDeleteCommand(const std::vector<std::string>& args);
int TableFindCommand(const std::vector<std::string>& args);
int TableQueryCommand(const std::vector<std::string>& args);
// pack DIR DB.vxbd (`packing`) and unpack DB.vxbd DIR.
int DatabasePackCommand(const std::vector<std::string>& args, bool packing);

// The usage lines of the reading commands info and dump.
extern const char* const kTableCommandsUsage;
// The usage lines of locks and the administration commands.
extern const char* const kAdminCommandsUsage;

// Prints `usage` and the administration usage on standard error; returns
// exit status 2.
int WrongArguments(const char* usage);

}  // namespace vexilo::tools
