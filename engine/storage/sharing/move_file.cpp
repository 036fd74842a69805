/*
 * Keeps one session's handle on a table's shared move file, a sequence of fixed-size entries each
 * holding a new record number and then the old one. The constructor opens or creates the file and
 * starts reading at its current end, so only moves appended afterwards are seen. Append writes at
 * the end; ReadNext walks entries from the read position and skips the offsets this session wrote
 * itself.
 */
#include "engine/storage/sharing/move_file.h"

#include <algorithm>

#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/types/memory.h"
#include "fs/file_system_stream.h"
#include "fs/fs_errors.h"

namespace vexilo::storage {

using fs::TvwFileSystemStream;
using types::TvwMemory;

namespace {

constexpr uint32_t kMoveFileMode = fs::kOpenReadWrite | fs::kShareDenyNone;

std::unique_ptr<TvwFileSystemStream> OpenOrCreate(fs::TvwFileSystem& fileSystem, std::u16string_view fileName) {
  for (int attempt = 0;; ++attempt) {
    try {
      return std::make_unique<TvwFileSystemStream>(fileName, kMoveFileMode, fileSystem);
    } catch (const fs::EvwFileNotFoundError&) {
      // A second not-found, after a create attempt, is raised rather than retried.
      if (attempt > 0) throw;
    }
    // Missing: create it empty and open it shared. Creating fails while
    // someone else has just created and opened it; the next open finds it.
    try {
      // The created stream closes at the end of this scope; only the file's existence matters for
      // the next open.
      TvwFileSystemStream created(fileName, fs::kStreamCreate, fileSystem);
    } catch (const fs::EvwFileCreateError&) {
    }
  }
}

}  // namespace

TVxbMoveFile::TVxbMoveFile(fs::TvwFileSystem& fileSystem, std::u16string_view fileName)
    : FFileSystem(fileSystem), FFile(OpenOrCreate(fileSystem, fileName)) {
  FMovePos = FFile->Size();
}

TVxbMoveFile::~TVxbMoveFile() = default;

void TVxbMoveFile::Append(int32_t fromRecNo, int32_t toRecNo) {
  uint8_t entry[kMoveEntrySize];
  TvwMemory::WriteInt32(entry, 0, toRecNo);
  TvwMemory::WriteInt32(entry, 4, fromRecNo);
  const int64_t end = FFile->Size();
  FFile->Seek(end, fs::TvwSeekOrigin::soBeginning);
  if (FFile->Write(entry, kMoveEntrySize) != kMoveEntrySize) {
    throw errors::EVxbEngine(errors::vxbErrWriteFile, FFile->FileName());
  }
  if (end == FMovePos) {
    FMovePos = end + kMoveEntrySize;  // everything before was read already
  } else {
    // Another session appended after the read position, so this offset is remembered for ReadNext
    // to skip.
    FOwnEntries.push_back(end);
  }
}

bool TVxbMoveFile::ReadNext(int32_t& fromRecNo, int32_t& toRecNo) {
  const int64_t size = FFile->Size();
  // A partly written trailing entry is left until its last bytes arrive.
  while (FMovePos + kMoveEntrySize <= size) {
    const int64_t pos = FMovePos;
    FMovePos += kMoveEntrySize;
    auto own = std::find(FOwnEntries.begin(), FOwnEntries.end(), pos);
    if (own != FOwnEntries.end()) {
      // Offsets only grow, so a passed own entry is never met again.
      FOwnEntries.erase(own);
      continue;
    }
    uint8_t entry[kMoveEntrySize];
    FFile->Seek(pos, fs::TvwSeekOrigin::soBeginning);
    if (FFile->Read(entry, kMoveEntrySize) != kMoveEntrySize) {
      throw errors::EVxbEngine(errors::vxbErrReadFile, FFile->FileName());
    }
    toRecNo = TvwMemory::ReadInt32(entry, 0);
    fromRecNo = TvwMemory::ReadInt32(entry, 4);
    if (toRecNo < 1 || fromRecNo < 1) {
      throw errors::EVxbEngine(errors::vxbErrUnknown, u"invalid record move in \"" + FFile->FileName() + u"\"");
    }
    return true;
  }
  return false;
}

}  // namespace vexilo::storage
