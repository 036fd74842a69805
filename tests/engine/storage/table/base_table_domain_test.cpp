// Values a column can hold by its bytes but that lie outside what it means:
// an Enum number that names no item, a negative record id or link, a time
// before midnight or after a whole day. Appending or replacing a record that
// holds one is refused with error 43 naming the column and the value, and
// nothing is written; a stored record that holds one (written by an older
// program, or damaged) no longer locks the table out: it opens, the check
// reports every such value and the repair clears it.
#include <functional>
#include <map>

#include "engine/storage/file/data_file.h"
#include "engine/types/column_type.h"
#include "engine/types/date_time.h"
#include "tests/engine/storage/base_table_fixture.h"

namespace vexilo::storage::testing {
namespace {

constexpr int kDomainId = 1;
constexpr int kKind = 2;
constexpr int kRef = 3;
constexpr int kAt = 4;
constexpr int kWhen = 5;
constexpr int kWord = 6;

// One value outside its column's domain, and how the table names it.
struct TDomainCase {
  const char* What;
  int FieldNo;
  // Puts the value into the record buffer.
  std::function<void(TVxbBaseTable&, uint8_t*)> Put;
  // The text error 43 names.
  std::u16string Refusal;
};

// The value of the Time column AT written as the int32 milliseconds it is
// stored in, past the codec's own range check.
void PutTimeMilliseconds(TVxbBaseTable& table, uint8_t* rec, int32_t milliseconds) {
  const types::TVxbFieldLayout f = table.ColumnDefs().GetColumnDef(kAt)->FieldLayout(table.GetLevel());
  if (f.HasNullByte) rec[f.Position] = 1;
  types::TvwMemory::WriteInt32(rec, types::TVxbFieldCodec::ValueOffset(f), milliseconds);
}

const std::vector<TDomainCase>& DomainCases() {
  static const std::vector<TDomainCase> cases = {
      {"an Enum number that names no item", kKind, [](TVxbBaseTable& t, uint8_t* rec) { t.SetInteger(rec, kKind, 7); },
       u"KIND = 7 (allowed: 0 to 3)"},
      {"a negative record id", kDomainId, [](TVxbBaseTable& t, uint8_t* rec) { t.SetInteger(rec, kDomainId, -3); },
       u"Id = -3 (allowed: 0 or more)"},
      {"a negative link", kRef, [](TVxbBaseTable& t, uint8_t* rec) { t.SetInteger(rec, kRef, -1); },
       u"REF = -1 (allowed: 0 or more)"},
      {"a time before midnight", kAt, [](TVxbBaseTable& t, uint8_t* rec) { PutTimeMilliseconds(t, rec, -5); },
       u"AT = -5 ms (allowed: 0 to 24:00)"},
      {"a time stamp past the end of its day", kWhen,
       [](TVxbBaseTable& t, uint8_t* rec) {
         t.SetTimeStamp(rec, kWhen, types::TVxbTimeStamp{types::kDefaultDate, types::kMillisecondsPerDay});
       },
       u"WHEN = date 545, time 86400000 ms (allowed: date 0 or more, time 0 to 23:59:59.999)"},
  };
  return cases;
}

class BaseTableDomain : public BaseTableFixture {
 protected:
  static constexpr const char16_t* kKindsFile = u"Kinds.vxbt";

  void SetUp() override {
    auto table = MakeTable(kKindsFile);
    ASSERT_GT(table->AddColumn(Spec(u"Id", types::vxbRecordId)), 0) << Error();
    TVxbColumnSpec kind = Spec(u"KIND", types::vxbEnum, 0, true);
    kind.EnumNames = {u"noun", u"verb", u"adjective"};
    ASSERT_GT(table->AddColumn(kind), 0) << Error();
    TVxbColumnSpec ref = Spec(u"REF", types::vxbLink);
    ref.LinkedTable = u"Other";
    ASSERT_GT(table->AddColumn(ref), 0) << Error();
    ASSERT_GT(table->AddColumn(Spec(u"AT", types::vxbTime, 4, true)), 0) << Error();
    ASSERT_GT(table->AddColumn(Spec(u"WHEN", types::vxbTimeStamp, 0, true)), 0) << Error();
    ASSERT_GT(table->AddColumn(Spec(u"WORD", types::vxbWideString, 20)), 0) << Error();
    ASSERT_EQ(table->NewFile({}, {}, {}), 0) << Error();
    ASSERT_EQ(table->Setup(false), 0) << Error();
    ASSERT_GE(table->NewIndex(u"KIND", u"KIND"), 0) << Error();
    for (const char16_t* word : {u"alma", u"fut", u"piros"}) ASSERT_GT(AppendWord(*table, word), 0) << Error();
    ASSERT_EQ(table->Close(), 0);
  }

  std::unique_ptr<TVxbBaseTable> OpenKinds() { return Open(kNewTableRights, kKindsFile); }

  // Appends a sound record holding `word`, of kind 1 and linked to record 5.
  int32_t AppendWord(TVxbBaseTable& table, std::u16string_view word) {
    std::vector<uint8_t> rec = Buffer(table);
    EXPECT_EQ(table.InitRecord(rec.data(), true), 0) << Error();
    table.SetInteger(rec.data(), kKind, 1);
    table.SetInteger(rec.data(), kRef, 5);
    table.SetWideString(rec.data(), kWord, word);
    return table.AppendRecord(rec.data(), {});
  }

  // Every file of the table, name and bytes.
  std::map<std::string, std::vector<uint8_t>> TableFiles() const {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Kinds", 0) == 0) files[name] = FileBytes(name);
    }
    return files;
  }
};

TEST_F(BaseTableDomain, AValueOutsideItsColumnIsRefusedWithError43AndNothingIsWritten) {
  for (const TDomainCase& c : DomainCases()) {
    SCOPED_TRACE(c.What);
    const std::map<std::string, std::vector<uint8_t>> before = TableFiles();
    {
      auto table = OpenKinds();
      std::vector<uint8_t> rec = Buffer(*table);
      // A record id of its own, so that appending asks nothing of the table.
      ASSERT_EQ(table->InitRecord(rec.data(), false), 0);
      table->SetRecordId(rec.data(), 100);
      table->SetWideString(rec.data(), kWord, u"új");
      c.Put(*table, rec.data());
      EXPECT_EQ(table->AppendRecord(rec.data(), {}), -43);
      EXPECT_EQ(Services.LastErrorMsg(), u"The value is outside the allowed range: \"" + c.Refusal + u"\"");
      EXPECT_EQ(table->GetRecordCount(), 3);

      std::vector<uint8_t> stored = Buffer(*table);
      ASSERT_EQ(table->ReadRecord(2, stored.data()), 0);
      std::vector<uint8_t> changed = stored;
      c.Put(*table, changed.data());
      EXPECT_EQ(table->ReplaceRecord(changed.data(), stored.data(), {}, 2), -43);
      EXPECT_EQ(Services.LastErrorMsg(), u"The value is outside the allowed range: \"" + c.Refusal + u"\"");
      std::vector<uint8_t> after = Buffer(*table);
      ASSERT_EQ(table->ReadRecord(2, after.data()), 0);
      EXPECT_EQ(after, stored);
      EXPECT_EQ(table->CheckRecordValues(changed.data()), -43);
      EXPECT_EQ(table->CheckRecordValues(stored.data()), 0) << Error();
      ASSERT_EQ(table->Close(), 0);
    }
    EXPECT_TRUE(TableFiles() == before) << "the files are as they were";
  }
}

TEST_F(BaseTableDomain, AStoredValueOutsideItsColumnOpensTheTableIsReportedAndIsRepaired) {
  // Record 1, the one the opener reads, holds every such value at once;
  // written past the table's checks, as an older program could have.
  {
    auto table = OpenKinds();
    std::vector<uint8_t> rec = Buffer(*table);
    ASSERT_EQ(table->ReadRecord(1, rec.data()), 0);
    for (const TDomainCase& c : DomainCases()) c.Put(*table, rec.data());
    ASSERT_EQ(table->DataFile()->WriteRecord(1, rec.data()), 0);
    ASSERT_EQ(table->Close(), 0);
  }
  auto table = MakeTable(kKindsFile);
  table->SetRights(kNewTableRights);
  ASSERT_EQ(table->Open(false), 0) << "no cipher: damage, not a wrong key; " << Error();
  ASSERT_EQ(table->Setup(false), 0) << Error();

  auto report = MakeTable(u"Report.vxbt");
  ASSERT_GT(report->AddColumn(Spec(u"TABLE", types::vxbWideString, 40)), 0) << Error();
  ASSERT_GT(report->AddColumn(Spec(u"KIND", types::vxbByte)), 0) << Error();
  ASSERT_GT(report->AddColumn(Spec(u"OBJECT", types::vxbWideString, 40)), 0) << Error();
  ASSERT_GT(report->AddColumn(Spec(u"SEVERITY", types::vxbByte)), 0) << Error();
  ASSERT_GT(report->AddColumn(Spec(u"MESSAGE", types::vxbWideString, 200)), 0) << Error();
  ASSERT_EQ(report->NewFile({}, {}, {}), 0) << Error();
  ASSERT_EQ(report->Setup(false), 0) << Error();
  // The report holds the findings of one check.
  const auto check = [&] {
    EXPECT_GE(report->ClearDat(), 0) << Error();
    EXPECT_EQ(table->Check(*report), 0) << Error();
  };
  check();
  std::vector<std::u16string> found;
  std::vector<uint8_t> line = Buffer(*report);
  for (int32_t n = 1; n <= report->GetRecordCount(); ++n) {
    ASSERT_EQ(report->ReadRecord(n, line.data()), 0);
    std::u16string object, message;
    report->GetWideString(line.data(), 3, object);
    report->GetWideString(line.data(), 5, message);
    if (object == u"Records") found.push_back(message);
  }
  const std::vector<std::u16string> expected = {
      u"Record 1, field Id - Value -3 is outside the column's range (0 or more).",
      u"Record 1, field KIND - Value 7 is outside the column's range (0 to 3).",
      u"Record 1, field REF - Value -1 is outside the column's range (0 or more).",
      u"Record 1, field AT - Value -5 ms is outside the column's range (0 to 24:00).",
      u"Record 1, field WHEN - Value date 545, time 86400000 ms is outside the column's range (date 0 or more, time "
      u"0 to 23:59:59.999).",
  };
  EXPECT_EQ(found, expected);

  std::vector<std::u16string> notes;
  EXPECT_EQ(table->ClearOutOfDomainValues([&](std::u16string_view note) { notes.emplace_back(note); }), 1) << Error();
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_EQ(notes[0],
            u"Record 1, field Id: value -3 is outside the column's range (0 or more); the record was given the new "
            u"record id 4");
  EXPECT_EQ(notes[1], u"Record 1, field KIND: value 7 is outside the column's range (0 to 3); the value was cleared");
  ASSERT_EQ(table->RegenIndex(), 0) << Error();

  std::vector<uint8_t> rec = Buffer(*table);
  ASSERT_EQ(table->ReadRecord(1, rec.data()), 0);
  EXPECT_EQ(table->GetRecordId(rec.data()), 4);
  int64_t number = 0;
  EXPECT_FALSE(table->GetInteger(rec.data(), kKind, number)) << "null";
  EXPECT_FALSE(table->GetInteger(rec.data(), kRef, number)) << "null";
  int64_t ticks = 0;
  EXPECT_FALSE(table->GetTime(rec.data(), kAt, ticks)) << "null";
  types::TVxbTimeStamp stamp;
  EXPECT_FALSE(table->GetTimeStamp(rec.data(), kWhen, stamp)) << "null";
  std::u16string word;
  table->GetWideString(rec.data(), kWord, word);
  EXPECT_EQ(word, u"alma") << "the other values are kept";
  EXPECT_EQ(table->CheckRecordValues(rec.data()), 0) << Error();
  check();
  EXPECT_EQ(report->GetRecordCount(), 0) << "no finding is left";
  EXPECT_EQ(table->ClearOutOfDomainValues(nullptr), 0);
}

}  // namespace
}  // namespace vexilo::storage::testing
