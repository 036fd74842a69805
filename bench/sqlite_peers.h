// SQLite peers that do the engine's own work, for the dictionary benchmarks.
// The plain SQLite file (dictionary_files.h) orders its indexes by bytes or
// by NOCASE (ASCII letters folded) and stores its texts as UTF-8 of their
// own length; the dictionary orders its indexes by the "Hungarian" collation
// (ICU's Hungarian tailoring, case-insensitive, accent-sensitive) and stores
// ENG and HUN in WideString(80) slots and LEIR as UTF-16. These peers take
// one difference away at a time, so that a ratio to them shows what is left
// of the engine's own cost:
//
//   Eng_hun-hungarian.sqlite
//            a copy of the plain file with the indexes ENG_HU and HUN_HU
//            under the collation HUNGARIAN, which TSqliteHungarian gives a
//            connection: ICU's "hu" collator at secondary strength without
//            a case level, as the engine opens it for "Hungarian".
//   Eng_hun-same-bytes.sqlite
//            the same rows in a UTF-16le database, ENG and HUN padded with
//            spaces to the table's 80 characters, LEIR as it is; indexes
//            ENG_TRIM and HUN_TRIM on rtrim(ENG) and rtrim(HUN), the texts
//            the engine's indexes hold. Its size is the dictionary's files'
//            size (249.8 MB against 249.5 MB).
//
// Both are made on first use in the benchmark's directory and kept there as
// the other files are.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unicode/ucol.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/dictionary_files.h"

namespace vexilo::bench {

// Reads the text of each of the first `columns` columns of the row `statement`
// stands on, as UTF-16 when `wide` (the same-bytes peer's encoding, read
// without conversion), else as UTF-8; returns the bytes read.
inline int64_t ReadRowTexts(sqlite3_stmt* statement, int columns, bool wide) {
  int64_t bytes = 0;
  for (int column = 0; column < columns; ++column) {
    if (wide) {
      benchmark::DoNotOptimize(sqlite3_column_text16(statement, column));
      bytes += sqlite3_column_bytes16(statement, column);
    } else {
      benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
      bytes += sqlite3_column_bytes(statement, column);
    }
  }
  return bytes;
}

// The collation HUNGARIAN for SQLite connections (UTF-8 texts).
class TSqliteHungarian {
 public:
  TSqliteHungarian() {
    UErrorCode status = U_ZERO_ERROR;
    FCollator.reset(ucol_open("hu", &status));
    if (U_SUCCESS(status)) {
      ucol_setStrength(FCollator.get(), UCOL_SECONDARY);
      ucol_setAttribute(FCollator.get(), UCOL_CASE_LEVEL, UCOL_OFF, &status);
    }
    if (U_FAILURE(status)) Die(std::string("ICU Hungarian collator: ") + u_errorName(status));
  }

  // Gives `db` the collation; it lives as long as this object.
  void Register(sqlite3* db) const {
    SqliteCheck(sqlite3_create_collation_v2(db, "HUNGARIAN", SQLITE_UTF8, FCollator.get(), &Compare, nullptr), db,
                "collation HUNGARIAN");
  }

  static const TSqliteHungarian& Instance() {
    static const TSqliteHungarian collation;
    return collation;
  }

 private:
  struct TClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
  };

  static int Compare(void* collator, int length1, const void* text1, int length2, const void* text2) {
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(static_cast<UCollator*>(collator), static_cast<const char*>(text1), length1,
                            static_cast<const char*>(text2), length2, &status);
  }

  std::unique_ptr<UCollator, TClose> FCollator;
};

namespace detail {

inline sqlite3* OpenForWriting(const std::string& file) {
  sqlite3* db = nullptr;
  SqliteCheck(sqlite3_open(file.c_str(), &db), db, "open");
  return db;
}

}  // namespace detail

// A copy of the plain SQLite file, `fileName` in the files' directory,
// with the indexes `indexSql` creates (and ANALYZE), made unless kept from
// an earlier run; `prepare` readies the connection first (a collation the
// indexes need). Returns its path.
inline std::string IndexedSqliteCopy(TDictionaryFiles& files, const char* fileName, const std::string& indexSql,
                                     void (*prepare)(sqlite3*) = nullptr) {
  const std::filesystem::path file = std::filesystem::path(files.Dir()) / fileName;
  if (!detail::Kept(file)) {
    std::filesystem::copy_file(files.SqlitePath(), file, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = detail::OpenForWriting(file.string());
    if (prepare) prepare(db);
    SqliteCheck(sqlite3_exec(db, (indexSql + "ANALYZE;").c_str(), nullptr, nullptr, nullptr), db, "indexes");
    sqlite3_close(db);
  }
  return file.string();
}

// Eng_hun-hungarian.sqlite (above), made on first use.
inline const std::string& HungarianSqlitePath(TDictionaryFiles& files) {
  static const std::string path = IndexedSqliteCopy(
      files, "Eng_hun-hungarian.sqlite",
      "CREATE INDEX ENG_HU ON Eng_hun (ENG COLLATE HUNGARIAN);"
      "CREATE INDEX HUN_HU ON Eng_hun (HUN COLLATE HUNGARIAN);",
      [](sqlite3* db) { TSqliteHungarian::Instance().Register(db); });
  return path;
}

// Opens the Hungarian peer read-only with its collation.
inline sqlite3* OpenHungarianSqlite(TDictionaryFiles& files) {
  sqlite3* db = nullptr;
  SqliteCheck(sqlite3_open_v2(HungarianSqlitePath(files).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
  TSqliteHungarian::Instance().Register(db);
  return db;
}

// Eng_hun-same-bytes.sqlite (above), made on first use.
inline const std::string& SameBytesSqlitePath(TDictionaryFiles& files) {
  static const std::string path = [&files] {
    constexpr size_t kSlotCharacters = 80;
    const std::filesystem::path file = std::filesystem::path(files.Dir()) / "Eng_hun-same-bytes.sqlite";
    if (!detail::Kept(file)) {
      std::filesystem::remove(file);
      sqlite3* source = nullptr;
      SqliteCheck(sqlite3_open_v2(files.SqlitePath().c_str(), &source, SQLITE_OPEN_READONLY, nullptr), source, "open");
      sqlite3* db = detail::OpenForWriting(file.string());
      SqliteCheck(sqlite3_exec(db,
                               "PRAGMA encoding = 'UTF-16le';"
                               "CREATE TABLE Eng_hun (ENG TEXT, HUN TEXT, LEIR TEXT);"
                               "BEGIN;",
                               nullptr, nullptr, nullptr),
                  db, "create");
      sqlite3_stmt* rows = nullptr;
      SqliteCheck(sqlite3_prepare_v2(source, "SELECT ENG, HUN, LEIR FROM Eng_hun ORDER BY rowid", -1, &rows, nullptr),
                  source, "prepare");
      sqlite3_stmt* insert = nullptr;
      SqliteCheck(sqlite3_prepare_v2(db, "INSERT INTO Eng_hun VALUES (?, ?, ?)", -1, &insert, nullptr), db, "prepare");
      std::u16string slot;
      int rc;
      while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        for (int column = 0; column < 3; ++column) {
          const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(rows, column));
          slot.assign(text ? text : u"", static_cast<size_t>(sqlite3_column_bytes16(rows, column)) / 2);
          if (column < 2 && slot.size() < kSlotCharacters) slot.resize(kSlotCharacters, u' ');
          sqlite3_bind_text16(insert, column + 1, slot.data(), static_cast<int>(2 * slot.size()), SQLITE_TRANSIENT);
        }
        SqliteCheck(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
      }
      SqliteCheck(rc, source, "read");
      sqlite3_finalize(insert);
      sqlite3_finalize(rows);
      sqlite3_close(source);
      SqliteCheck(sqlite3_exec(db,
                               "COMMIT;"
                               "CREATE INDEX ENG_TRIM ON Eng_hun (rtrim(ENG));"
                               "CREATE INDEX HUN_TRIM ON Eng_hun (rtrim(HUN));"
                               "VACUUM;",
                               nullptr, nullptr, nullptr),
                  db, "indexes");
      sqlite3_close(db);
    }
    return file.string();
  }();
  return path;
}

}  // namespace vexilo::bench
