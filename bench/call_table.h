// The dictionary as the program reads it through the engine call interface,
// for the benchmarks: a session on the dictionary's directory, the table
// Eng_hun opened in it shared with all four rights (through its lock file),
// and a table handle on one of its indexes; the nearest-entry search of a
// keystroke and the reading of the entry found, its description included,
// as the search window does them. A call that fails ends the benchmark
// program with the engine's message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/dictionary_files.h"
#include "engine/api/calls/call_types.h"
#include "engine/api/calls/session_calls.h"
#include "engine/api/calls/table_calls.h"
#include "engine/types/field_codec.h"
#include "fs/text.h"

namespace vexilo::bench {

// One keystroke: the prefix typed so far of a sampled value, UTF-16 for the
// engine, UTF-8 for SQLite.
struct TKeystroke {
  std::u16string Wide;
  std::string Utf8;
};

// The keystrokes of 2,000 values sampled evenly from the dictionary's rows
// (in the rows' order), each typed character by character: `keystrokes[0]`
// of ENG values, `keystrokes[1]` of HUN values. Returns the number of rows.
inline int64_t SampleKeystrokes(TDictionaryFiles& files, std::vector<TKeystroke> (&keystrokes)[2]) {
  constexpr int kSampledValues = 2000;
  constexpr size_t kColumnWidth = 80;  // the WideString(80) columns ENG and HUN
  std::vector<std::string> values[2];
  files.ForEachRow([&](const std::string (&row)[3]) {
    values[0].push_back(row[0]);
    values[1].push_back(row[1]);
  });
  const auto rowCount = static_cast<int64_t>(values[0].size());
  if (rowCount < kSampledValues) Die("too few rows");
  for (int column = 0; column < 2; ++column) {
    for (int i = 0; i < kSampledValues; ++i) {
      std::u16string value = fs::u16(values[column][static_cast<size_t>(rowCount * i / kSampledValues)]);
      if (value.size() > kColumnWidth) value.resize(kColumnWidth);
      for (size_t length = 1; length <= value.size(); ++length) {
        // A surrogate pair is typed as one character.
        if (length < value.size() && value[length] >= 0xDC00 && value[length] <= 0xDFFF) continue;
        const std::u16string prefix = value.substr(0, length);
        keystrokes[column].push_back({prefix, fs::u8(prefix)});
      }
    }
  }
  return rowCount;
}

// The session's last error as "code message".
inline std::string LastError(api::TVxbSessHdl session) {
  int16_t code = 0;
  char16_t message[512] = {};
  api::VxbSessGetLastError(session, code, message, 511);
  return std::to_string(code) + " " + fs::u8(message);
}

// A session on the dictionary's directory, the table Eng_hun open in it
// shared and a table handle on it in the order of `indexName`, as the
// program makes them; all closed again when it goes.
class TCallTable {
 public:
  TCallTable(const std::string& dir, const char16_t* indexName) {
    const std::u16string location = fs::u16(dir);
    FSession = api::VxbCreateSession(location.c_str());
    if (FSession <= 0) Die("VxbCreateSession: " + std::to_string(FSession));
    api::TVxbNetParams params;
    Require(api::VxbSessGetDefaultNetParams(FSession, params), "VxbSessGetDefaultNetParams");
    Require(api::VxbSessSetNetParams(FSession, params), "VxbSessSetNetParams");
    Require(api::VxbSessOpenDb(FSession, location.c_str(), u"", u"", 0, 0), "VxbSessOpenDb");
    Require(api::VxbSessSetSettings(FSession, false, false, false, 20000), "VxbSessSetSettings");
    const api::TVxbRltnHdl relation = api::VxbSessOpenTable(FSession, u"Eng_hun", u"", 15, true, false);
    Require(relation, "VxbSessOpenTable");
    FTable = api::VxbTableCreate(relation, u"Bench");
    Require(FTable, "VxbTableCreate");
    Require(api::VxbTableSetIndex(FTable, indexName, false), "VxbTableSetIndex");
    FRecord.assign(static_cast<size_t>(api::VxbTableGetRecordSize(FTable)), 0);
    FKey = FRecord;
    FEng = Layout(u"ENG");
    FHun = Layout(u"HUN");
    FLeirNo = api::VxbTableGetFieldNo(FTable, u"LEIR");
    if (FLeirNo <= 0) Die("no column LEIR");
  }
  ~TCallTable() {
    if (FTable > 0) api::VxbTableDelete(FTable);
    if (FSession > 0) api::VxbSessDelete(FSession);
  }
  TCallTable(const TCallTable&) = delete;
  TCallTable& operator=(const TCallTable&) = delete;

  api::TVxbTableHdl Handle() const { return FTable; }
  api::TVxbSessHdl Session() const { return FSession; }
  const types::TVxbFieldLayout& Column(int column) const { return column == 0 ? FEng : FHun; }

  // The sessions the table's lock file counts.
  int32_t LockFileUsers() const {
    api::TVxbTableUsage usage;
    Require(api::VxbTableGetUsage(FTable, &usage), "VxbTableGetUsage");
    return usage.UserCount;
  }

  // The nearest record to `prefix` in column `column` (its index): the
  // record number found, 0 when none.
  int32_t Locate(int column, const char16_t* indexName, std::u16string_view prefix) {
    types::TVxbFieldCodec::WriteWideString(FKey.data(), Column(column), true, prefix);
    bool exact = false;
    const int32_t found = api::VxbTableLocateRec2(FTable, indexName, FKey.data(), 0, &exact);
    if (found < 0) Die("VxbTableLocateRec2: " + std::to_string(found) + ", " + LastError(FSession));
    return found;
  }

  // The current record: ENG and HUN decoded, LEIR read through the blob
  // calls; the characters read.
  // The ENG (column 0) or HUN (1) text of the record ReadRecord read last.
  const std::u16string& ReadText(int column) const { return column == 0 ? FEngText : FHunText; }

  size_t ReadRecord() {
    const int16_t got = api::VxbTableGetRecord(FTable, FRecord.data(), static_cast<int32_t>(FRecord.size()));
    if (got != 0) Die("VxbTableGetRecord: " + std::to_string(got) + ", " + LastError(FSession));
    types::TVxbFieldCodec::ReadWideString(FRecord.data(), FEng, FEngText);
    types::TVxbFieldCodec::ReadWideString(FRecord.data(), FHun, FHunText);
    int16_t blobType = 0;
    const int32_t size = api::VxbTableInitGetBlob(FTable, FLeirNo, 0, &blobType);
    if (size < 0) Die("VxbTableInitGetBlob: " + std::to_string(size) + ", " + LastError(FSession));
    FLeirText.resize(static_cast<size_t>(size / 2));
    const int32_t copied = api::VxbTablePerformGetBlob(FTable, FLeirText.data(), size);
    if (copied != size) Die("VxbTablePerformGetBlob: " + std::to_string(copied) + ", " + LastError(FSession));
    return FEngText.size() + FHunText.size() + FLeirText.size();
  }

 private:
  void Require(int32_t result, const char* call) const {
    if (result < 0) Die(std::string(call) + ": " + std::to_string(result) + ", " + LastError(FSession));
  }

  types::TVxbFieldLayout Layout(const char16_t* name) const {
    const int16_t fieldNo = api::VxbTableGetFieldNo(FTable, name);
    if (fieldNo <= 0) Die("no column " + fs::u8(name));
    api::TVxbFieldSpec spec;
    Require(api::VxbTableGetFieldSpec(FTable, fieldNo, &spec), "VxbTableGetFieldSpec");
    return types::TVxbFieldLayout{static_cast<size_t>(spec.InternalPosition), static_cast<size_t>(spec.InternalSize),
                                  api::VxbTableGetRltnVersion(FTable), (spec.Options & 0x08) != 0};
  }

  api::TVxbSessHdl FSession = 0;
  api::TVxbTableHdl FTable = 0;
  std::vector<uint8_t> FRecord, FKey;
  types::TVxbFieldLayout FEng, FHun;
  int16_t FLeirNo = 0;
  std::u16string FEngText, FHunText, FLeirText;
};

}  // namespace vexilo::bench
