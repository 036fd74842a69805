// What vxbtool dump writes, vxbtool import reads: a record holding a value
// of every column type, dumped, written back as TSV from the dump's values
// alone and imported into a table of the same columns, dumps the same.
#include <string>
#include <vector>

#include "tests/tools/vxbtool_fixture.h"

namespace vexilo::tools::testing {
namespace {

// One column of every type, and a value for it in the import's text form.
struct TTypedColumn {
  std::string Definition;
  std::string Name;
  std::string Value;
};

const std::vector<TTypedColumn>& EveryColumnType() {
  static const std::vector<TTypedColumn> columns = {
      {"C:Char", "C", "x"},
      {"NAME:String:20", "NAME", "k\xC3\xB6nyv"},
      {"ENG:WideString:20", "ENG", "\xC5\x91z"},
      {"S:SmallInt", "S", "-12"},
      {"F:Float:2", "F", "3.25"},
      {"B:Byte", "B", "200"},
      {"OK:Boolean", "OK", "true"},
      {"D:Date", "D", "2024-02-29"},
      {"M:Memo", "M", "first\\nsecond"},
      {"E:Enum:red|green|blue", "E", "green"},
      {"L:Link:Other", "L", "7"},
      {"K:Blob", "K", "AAH/YWI="},
      {"T:Time:4", "T", "13:45:07.250"},
      {"N:Integer", "N", "42"},
      {"W:DateTime", "W", "2024-02-29 23:59:58.125"},
      {"LEIR:WideMemo", "LEIR", "fn. \xC5\x91"},
      {"G:BigInt", "G", "-9000000000"},
      {"U:Guid", "U", "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
  };
  return columns;
}

class VxbToolDumpRoundTrip : public VxbToolFixture {
 protected:
  void Create(const std::string& table) {
    std::vector<std::string> args{"create", Table(table)};
    for (const TTypedColumn& column : EveryColumnType()) args.push_back(column.Definition);
    Ok(args);
  }

  // A JSON value of the dump as a TSV field: texts with their escapes,
  // numbers and booleans as written, null empty.
  static std::string TsvField(const TJsonValue& value) {
    if (value.Type == TJsonValue::Kind::Null) return "";
    std::string field;
    for (const char c : value.Text) {
      switch (c) {
        case '\\': field += "\\\\"; break;
        case '\t': field += "\\t"; break;
        case '\r': field += "\\r"; break;
        case '\n': field += "\\n"; break;
        default: field += c;
      }
    }
    return field;
  }
};

TEST_F(VxbToolDumpRoundTrip, EveryColumnTypeComesBackAsItWasDumped) {
  Create("A");
  std::string header;
  std::string row;
  for (const TTypedColumn& column : EveryColumnType()) {
    header += (header.empty() ? "" : "\t") + column.Name;
    row += (row.empty() ? "" : "\t") + column.Value;
  }
  Write("first.tsv", header + "\n" + row + "\n");
  Ok({"import", Table("A"), Dir.File("first.tsv")});
  const std::vector<TJsonValue> dumped = Dump(Table("A"));
  ASSERT_EQ(dumped.size(), 1u);
  // The forms import did not read before: an Enum's name, a time stamp
  // with "T", a blob in base64.
  EXPECT_EQ(dumped[0].Member("E")->Text, "green");
  EXPECT_EQ(dumped[0].Member("W")->Text, "2024-02-29T23:59:58.125");
  EXPECT_EQ(dumped[0].Member("K")->Text, "AAH/YWI=");

  std::string again;
  for (const TTypedColumn& column : EveryColumnType()) {
    const TJsonValue* value = dumped[0].Member(column.Name);
    ASSERT_NE(value, nullptr) << column.Name;
    again += (again.empty() ? "" : "\t") + TsvField(*value);
  }
  Write("again.tsv", header + "\n" + again + "\n");
  Create("B");
  const TToolRun imported = Run({"import", Table("B"), Dir.File("again.tsv")});
  ASSERT_EQ(imported.Status, 0) << imported.Err;
  const std::vector<TJsonValue> back = Dump(Table("B"));
  ASSERT_EQ(back.size(), 1u);
  for (const TTypedColumn& column : EveryColumnType()) {
    SCOPED_TRACE(column.Name);
    const TJsonValue* value = back[0].Member(column.Name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Type, dumped[0].Member(column.Name)->Type);
    EXPECT_EQ(value->Text, dumped[0].Member(column.Name)->Text);
  }
}

}  // namespace
}  // namespace vexilo::tools::testing
