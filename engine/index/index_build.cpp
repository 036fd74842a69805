/*
 * Builds an index from its table's records in sorted batches, opens an index when it is first
 * needed, and tests keys for uniqueness. BuildIndex prepares the file, either emptying it or
 * creating new storage, then holds a table lock through TTableLock. Under that lock it repeats
 * FillBatch, a sort and TVxbIndexFile::BulkInsert until the records run out. OpenIndexOnDemand
 * opens under a read lock; for an automatic index it diverts reported errors into THeldErrors, so
 * they can be dropped when BuildIndex rebuilds the file. Each sorter entry is a 4-byte record
 * number followed by the key bytes, and each function returns 0 or a negated, reported error.
 */
#include "engine/index/index_build.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/index/index_spec.h"
#include "engine/index/sorter.h"
#include "engine/types/memory.h"
#include "fs/text.h"

namespace vexilo::index {

using types::TVxbLongIndexInfo;
using types::TvwMemory;

namespace {

// Ends a table lock when it goes out of scope.
class TTableLock {
 public:
  // The lock is not taken here. Acquire must be called, and only a successful Acquire makes
  // Release or the destructor end the lock.
  TTableLock(TVxbIndexedTable& table, bool write) : FTable(table), FWrite(write) {}
  ~TTableLock() { Release(); }
  TTableLock(const TTableLock&) = delete;
  TTableLock& operator=(const TTableLock&) = delete;

  // Takes the write lock when FWrite is set, else the read lock. A negative result leaves FHeld
  // false, so nothing is ended later.
  int16_t Acquire() {
    const int16_t result = FWrite ? FTable.WriteLock() : FTable.ReadLock();
    FHeld = result >= 0;
    return result;
  }
  // Clearing FHeld first makes a second Release do nothing, such as the destructor running after
  // an explicit call.
  void Release() {
    if (!FHeld) return;
    FHeld = false;
    if (FWrite) FTable.EndWriteLock();
    else FTable.EndReadLock();
  }

 private:
  TVxbIndexedTable& FTable;
  bool FWrite;
  bool FHeld = false;
};

// Records an engine exception as the index's error; returns its negated code.
int16_t RecordException(TVxbIndexFile& index, const errors::EVxbEngine& e) {
  // When the index has no error handler but engine services are present, the exception's error is
  // stored in the services. Otherwise its code is reported under the index's name.
  if (!index.GetOnError() && index.GetServices()) return index.GetServices()->SetLastError(e);
  return index.ReportError(e.Code(), {index.GetName()});
}

// Errors reported while an automatic index is opened, kept back until it is
// clear whether the index is rebuilt (then they are dropped).
class THeldErrors {
 public:
  // Swaps the index's error handler for one that stores each code with a copy of its arguments,
  // because the FormatArgs view may not outlive the call. The lambda captures this, so copying is
  // deleted.
  explicit THeldErrors(TVxbIndexFile& index) : FIndex(index), FOriginal(index.GetOnError()) {
    FIndex.SetOnError([this](int16_t code, fs::FormatArgs args) {
      FErrors.push_back({code, std::vector<fs::FormatArg>(args.begin(), args.end())});
    });
  }
  // Restores the saved handler, so destroying the object without calling Forward drops every kept
  // error.
  ~THeldErrors() { FIndex.SetOnError(FOriginal); }
  THeldErrors(const THeldErrors&) = delete;
  THeldErrors& operator=(const THeldErrors&) = delete;

  // Passes the kept errors on as they would have been reported.
  void Forward() {
    // The handler is restored before replaying, so errors raised while forwarding reach the
    // original reporter instead of being kept again.
    FIndex.SetOnError(FOriginal);
    for (const auto& [code, args] : FErrors) {
      ReportIndexError(FOriginal, FIndex.GetServices(), code, fs::FormatArgs(args.data(), args.size()));
    }
    FErrors.clear();
  }

 private:
  TVxbIndexFile& FIndex;
  TVxbErrorReporter FOriginal;
  std::vector<std::pair<int16_t, std::vector<fs::FormatArg>>> FErrors;
};

// Lists the results for which OpenIndexOnDemand rebuilds an automatic index instead of reporting:
// an inconsistent or missing file, and the raw results -1 and -2.
bool IsRebuildable(int16_t result) {
  return result == -errors::vxbErrInconsistentIndex || result == -errors::vxbErrFileNotFound || result == -1 ||
         result == -2;
}

// Fills the sorter with entries of records from `nextRecord` on (0: none
// left) until the batch is full; returns the record after the last one
// taken, and counts the records taken in `taken`.
int32_t FillBatch(TVxbIndexFile& index, TVxbIndexedTable& table, TVxbSorter& sorter, int32_t nextRecord,
                  size_t batchBytes, TVxbLongIndexInfo& entry, std::vector<uint8_t>& buffer, int64_t& taken) {
  // The size test runs before each entry, so the last entry taken may carry the sorter's data past
  // batchBytes.
  while (nextRecord > 0 && sorter.DataSize() < batchBytes) {
    const size_t size = table.BuildEntry(index, nextRecord, entry);
    // The next record number is fetched before the entry is checked, so a skipped record still
    // advances the walk and counts in taken.
    nextRecord = table.NextRecordNo(nextRecord);
    ++taken;
    // A size under 4 (0 means the record has no entry) or over the buffer is skipped. For example,
    // with an entry size of 24, a 24-byte entry puts the record number in bytes 0–3 and 20 key
    // bytes after it.
    if (size < 4 || size > buffer.size()) continue;
    TvwMemory::WriteInt32(buffer.data(), 0, entry.DateiVerweis);
    std::memcpy(buffer.data() + 4, entry.Key, size - 4);
    sorter.ToSort(buffer.data(), size);
  }
  return nextRecord;
}

}  // namespace

int16_t BuildIndex(TVxbIndexFile& index, TVxbIndexedTable& table, bool repair, int64_t capacity,
                   const TVxbBuildProgress& progress, bool closeAfter, size_t batchBytes) {
  // A repair keeps the open file and its definition and only removes the entries. A new index
  // first has its definition checked against the table's level and columns, and any problem is
  // reported through the index's current handler.
  if (repair) {
    if (const int16_t r = index.Clear_Index(); r < 0) return r;
  } else {
    if (const int16_t r = CheckIndexDefinition(index.GetIndexDefinition(), table.Level(), table.Columns(),
                                               [&index](int16_t code, fs::FormatArgs args) {
                                                 ReportIndexError(index.GetOnError(), index.GetServices(), code, args);
                                               });
        r < 0) {
      return r;
    }
    // For example, capacity 0 takes table.Capacity(). The page size then follows from the capacity
    // and the entry size, and is fixed for a B+ tree.
    if (capacity < 1) capacity = table.Capacity();
    if (const int16_t r = index.NewStorage(table.Level(), index.CalcPageSizeForCapacity(capacity)); r < 0) return r;
  }
  // A repair writes into an index the table already uses, so it takes the write lock; a new file
  // needs only the read lock.
  TTableLock lock(table, repair);
  if (const int16_t r = lock.Acquire(); r < 0) {
    if (closeAfter) index.Close(false);
    return r;
  }
  int16_t result = 0;
  try {
    // The comparison is fetched once. The sort callback splits each sorter entry into its 4-byte
    // record number and its key, and passes both key lengths on.
    const TVxbEntryCompare compare = index.Comparison();
    const TVxbSortLess less = [&compare](const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize,
                                         const void*, types::TStrCmpOptions) {
      return compare(TvwMemory::ReadInt32(a, 0), a + 4, aSize - 4, TvwMemory::ReadInt32(b, 0), b + 4, bSize - 4,
                     nullptr) < 0;
    };
    // One buffer of the index's entry size serves both to fill the sorter and to read entries back
    // out of it.
    std::vector<uint8_t> buffer(static_cast<size_t>(index.GetIndSize()));
    auto entry = index.CreateLongIndexInfo();
    TVxbSorter sorter;
    // The entry comparison reads only the two entries and the collation,
    // which may be used from two threads at once.
    sorter.SetTwoThreads(true);
    // Without a comparison of the table's own, entries order by the key
    // layout, whose first item gives a cheap first glance.
    if (!index.HasOwnComparison()) {
      const types::TVxbKeyLayout& layout = index.GetKeyLayout();
      sorter.SetOrderPrefix([&layout](const uint8_t* data, size_t size) -> uint64_t {
        return size > 4 ? types::KeyOrderPrefix(layout, data + 4, size - 4) : 0;
      });
    }
    // The record count only scales progress. The loop ends on a 0 record number from NextRecordNo,
    // not on the count.
    const int32_t recordCount = table.RecordCount();
    int32_t nextRecord = table.FirstRecordNo();
    int64_t taken = 0;
    if (progress) progress(0, recordCount);
    // Each pass sorts one batch and inserts it. A failed insert ends the loop, so the records
    // after that batch are not indexed.
    while (nextRecord > 0 && result == 0) {
      sorter.InitSort();
      nextRecord = FillBatch(index, table, sorter, nextRecord, batchBytes, *entry, buffer, taken);
      sorter.SortStart(less);
      // The source returns 0 once FromSort yields fewer than 4 bytes, which ends BulkInsert's
      // loop. Otherwise it rebuilds the record number and key from the buffer.
      result = index.BulkInsert(static_cast<int64_t>(sorter.Count()),
                                [&](TVxbLongIndexInfo& out) -> size_t {
                                  const int32_t size = sorter.FromSort(buffer.data(), buffer.size());
                                  if (size < 4) return 0;
                                  out.DateiVerweis = TvwMemory::ReadInt32(buffer.data(), 0);
                                  std::memcpy(out.Key, buffer.data() + 4, static_cast<size_t>(size) - 4);
                                  return static_cast<size_t>(size);
                                },
                                nullptr);
      sorter.ExitSort();
      if (progress) progress(taken, recordCount);
    }
  } catch (const errors::EVxbEngine& e) {
    // An engine exception keeps its own code; any other exception is reported as unknown, with its
    // text.
    result = RecordException(index, e);
  } catch (const std::exception& e) {
    result = index.ReportError(errors::vxbErrUnknown, {fs::Utf8ToUtf16(e.what())});
  }
  // Only a complete build is flushed.
  if (result == 0) result = index.Flush();
  // A failed new index is closed, so a partly built file is not left open. A failed repair stays
  // open unless closeAfter is set.
  if (closeAfter || (result < 0 && !repair)) index.Close(false);
  return result;
}

int16_t OpenIndexOnDemand(TVxbIndexFile& index, TVxbIndexedTable& table) {
  if (index.IsOpen) return 0;
  if (index.IsLost) return index.ReportError(errors::vxbErrIndexCorrupt, {index.GetName()});
  const bool automatic = index.GetIsAutomatic();
  try {
    int16_t result;
    {
      std::unique_ptr<THeldErrors> held;
      // Only automatic indexes hold their errors back, because only they may be rebuilt instead.
      if (automatic) held = std::make_unique<THeldErrors>(index);
      TTableLock lock(table, false);
      result = lock.Acquire();
      if (result >= 0) {
        result = index.Open();
        // A calculated index needs its expression prepared before it is used.
        if (result == 0 && index.GetCalculated()) result = table.PrepareCalculation(index);
        if (result == 0 &&
            CheckIndexDefinition(index.GetIndexDefinition(), table.Level(), table.Columns(), nullptr) < 0) {
          index.Close(false);
          index.IsLost = true;
          result = index.ReportError(errors::vxbErrInconsistentIndex, {index.GetName()});
        }
      }
      // The read lock is released before a rebuild, because BuildIndex takes the table lock
      // itself.
      lock.Release();
      if (result < 0 && automatic && IsRebuildable(result)) {
        TVxbSortDef def;
        // Without a derived definition the index is not rebuilt, and the kept errors are forwarded
        // below.
        if (table.DeriveIndexDefinition(index, def)) {
          held.reset();  // the rebuild replaces what went wrong
          index.SetIndexDefinition(def);
          // NewStorage writes a new file, so read-only is lifted for the build and restored
          // afterwards whatever the result.
          const bool readOnly = index.GetReadOnly();
          index.SetReadOnly(false);
          index.IsLost = false;
          // Capacity 0 lets BuildIndex use the table's capacity, and closeAfter false leaves the
          // rebuilt index open for the caller.
          result = BuildIndex(index, table, false, 0, nullptr, false);
          index.SetReadOnly(readOnly);
          if (result < 0) {
            index.Close(false);
            index.IsLost = true;
          }
          return result;
        }
      }
      // Reached when nothing is rebuilt: the kept errors are reported as if they had never been
      // held.
      if (held) held->Forward();
    }
    if (result < 0) {
      if (index.IsOpen) index.Close(false);
      // A file that cannot be had now (in use, or not writable) is not
      // lost: its own error stands, and the next open tries again.
      index.IsLost = result != -errors::vxbErrNoWriteAccess && result != -errors::vxbErrFileInUse;
    }
    return result;
  } catch (const errors::EVxbEngine& e) {
    // An engine exception from the table or the rebuild leaves the index closed, marked not open,
    // and lost.
    index.Close(false);
    index.IsOpen = false;
    index.IsLost = true;
    return RecordException(index, e);
  }
}

int16_t CheckNoDuplicateKeys(TVxbIndexFile& index, const TVxbIndexColumns& columns) {
  // An index that need not be unique passes at once.
  if (!index.GetMustBeUnique()) return 0;
  const TVxbEntryCompare compare = index.Comparison();
  const size_t keySize = static_cast<size_t>(index.GetIndSize()) - 4;
  auto entry = index.CreateLongIndexInfo();
  auto previous = index.CreateLongIndexInfo();
  bool first = true;
  // Walks the whole index in key order, keeping a copy of the previous entry. Equal keys sort next
  // to each other, so comparing neighbours finds any duplicate.
  int16_t step = index.Erster_Index(*entry);
  while (step == 0) {
    if (!first) {
      bool keysEqual = false;
      // The comparison's order result is unused; only the keysEqual flag it sets is read.
      compare(entry->DateiVerweis, entry->Key, keySize, previous->DateiVerweis, previous->Key, keySize, &keysEqual);
      if (keysEqual) {
        return index.ReportError(errors::vxbErrNotUnique, {index.GetIndexDefinition().SpecificationText(&columns)});
      }
    }
    first = false;
    previous->DateiVerweis = entry->DateiVerweis;
    std::memcpy(previous->Key, entry->Key, keySize);
    step = index.Naechster_Index(*entry);
  }
  // The walk stops on a nonzero step. A positive step ends it with 0, and a negative one is
  // reported as a corrupt index.
  return step < 0 ? index.ReportError(errors::vxbErrIndexCorrupt, {index.GetName()}) : 0;
}

int16_t CheckUniqueEntry(TVxbIndexFile& index, const TVxbIndexColumns& columns, const TVxbLongIndexInfo& entry,
                         int32_t recordNo) {
  if (!index.GetMustBeUnique()) return 0;
  // Uses work slot 2, which the search itself (slot 0) and BulkInsert (slot 1) leave untouched.
  TVxbLongIndexInfo& probe = index.GetWorkInfo(2);
  const size_t keySize = static_cast<size_t>(index.GetIndSize()) - 4;
  // The probe carries the key with record number 0. On result 0 the search copies the entry it
  // found into the probe.
  probe.DateiVerweis = 0;
  std::memcpy(probe.Key, entry.Key, keySize);
  const int16_t found = index.Suche_Index(probe);
  // Results 1 and -1 count as no entry with this key; any other negative result is returned as it
  // is.
  if (found == 1 || found == -1) return 0;
  if (found < 0) return found;
  bool keysEqual = false;
  index.Comparison()(entry.DateiVerweis, entry.Key, keySize, probe.DateiVerweis, probe.Key, keySize, &keysEqual);
  // An equal key that belongs to the record being written is not a conflict, so rewriting a record
  // keeps its own key.
  if (keysEqual && probe.DateiVerweis != recordNo) {
    return index.ReportError(errors::vxbErrNotUnique, {index.GetIndexDefinition().SpecificationText(&columns)});
  }
  return 0;
}

}  // namespace vexilo::index
