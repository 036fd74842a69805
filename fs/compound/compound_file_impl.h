// TvwCompoundFileImpl: one open compound file in this process, shared by
// every user (TvwCompoundFileIntf) of the same container. It keeps the
// container's handle, the open inner files with their tile caches, the
// users' counted read and write locks and the process's one physical lock
// on the container (container_lock.h), and it is the only unit that changes
// the container's structure: tiles given to and taken from chains, the FAT,
// directory entries, cutting and growing files. The layout it reads and
// writes is described in compound_layout.h.
//
// Coherence between processes. A process reads only under a physical read
// or write lock, and changes only under the write lock, whose taking raises
// the header's change counter. Taking a lock reads the change counter from
// the container: when it differs from the one cached, every cached tile and
// size is dropped. Changed tiles stay in memory until the lock is given
// back: the background thread (compound_file_thread.h) writes them back and
// gives the lock back once no user holds a count, about 50 ms after the last
// use, so a run of short accesses costs one lock and one write-back.
//
// Writing back keeps a crash cheap. First the tiles that are new to the
// container (nothing names them yet), then the master file (FAT and header,
// tile 0 last), then the directories with the files' new sizes and first
// tiles, and last the tiles that overwrite what was there, in the order they
// were changed. A process killed in the first steps leaves every file as it
// was (perhaps with tiles given to chains that nothing names yet); killed in
// the last, it leaves the files grown and a prefix of the overwrites, in the
// order the engine made them, as a crash in a directory database leaves
// the engine's writes. Cutting a file writes the shorter entry before it
// frees the tiles.
//
// A damaged container — a chain that leaves the container, runs short of
// its file's size or loops, a free list that does, a header whose numbers
// cannot be right — raises EvwCompoundFileError; no walk goes further than
// the container has tiles.
//
// Threads: every operation but Open, Close and TryReleaseStep requires the
// critical section (Mutex()) to be held; BeginRead and BeginWrite enter it
// and keep it entered when granted, EndRead and EndWrite leave it. The
// background thread only ever tries to enter it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fs/compound/container_lock.h"
#include "fs/compound/virtual_file.h"
#include "fs/file_system.h"
#include "fs/owned_mutex.h"

namespace vexilo::fs {

class TvwCompoundFileThread;

class TvwCompoundFileImpl {
 public:
  // Last-error codes of the container's own refusals beyond fs/file_system.h.
  static constexpr int32_t kErrorInvalidFunction = 1;
  static constexpr int32_t kErrorNameTooLong = 206;

  // A closed container object for the file `fileName`.
  TvwCompoundFileImpl(std::u16string fileName, bool readOnly, bool exclusive);
  // Closes quietly when still open.
  ~TvwCompoundFileImpl();
  TvwCompoundFileImpl(const TvwCompoundFileImpl&) = delete;
  TvwCompoundFileImpl& operator=(const TvwCompoundFileImpl&) = delete;

  // Writes a new, empty container at `fileName`, replacing nothing: raises
  // EvwInOutError "Cannot create file %s." when it cannot.
  static void NewFile(const std::u16string& fileName);
  // Whether `fileName` starts with the magic number, or cannot be opened.
  static bool IsCompoundFile(const std::u16string& fileName);

  // Opens the container (see TvwCompoundFileIntf::Open); raises
  // EvwInOutError.
  void Open();
  // Stops the background thread, writes back and gives back the lock, and
  // closes the file. Raises EvwCompoundFileError when the thread failed or
  // a lock is still held.
  void Close();
  bool IsOpen() const { return FHandle >= 0; }
  const std::u16string& FileName() const { return FFileName; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  TvwOwnedMutex& Mutex() { return FMutex; }

  // --- users and their counted locks ---
  // A new user number (from 1).
  int32_t AddUser();
  void RemoveUser(int32_t client);
  bool HasUsers() const;
  // Read or write access for `client`: true when granted, and then the
  // critical section stays entered until the matching End. The physical
  // lock is taken as needed and the cache checked.
  bool BeginRead(int32_t client);
  bool BeginWrite(int32_t client);
  // Raise EvwCompoundFileError "EndRead without BeginRead called." /
  // "EndWrite without BeginWrite called." without a count to end.
  void EndRead(int32_t client);
  void EndWrite(int32_t client);
  // Why the last Begin was refused: 32 (another user, or the lock could not
  // be had) or 1000 (no locking support).
  int32_t RefusalCode() const { return FRefusalCode; }

  // The background thread's step: writes back and lets the physical lock go
  // when no user holds a count (a read lock kept when someone still reads).
  // Requires the critical section.
  void ReleaseStep();
  // ReleaseStep when the critical section is free at once; with
  // `onlyForWaiters` only while another process waits for the lock.
  void TryReleaseStep(bool onlyForWaiters = false);

  // --- inner files (critical section and the access named held) ---
  // The open object of the file `path`, one use more; with `create` the file
  // is made, or cut to 0 when it exists and nobody has it open (write
  // access). Null with `error` (2 missing or a directory, 3 directory
  // missing, 32 open, 206 name too long).
  TvwVirtualFile* OpenFile(std::u16string_view path, bool create, int32_t& error);
  // One use less; the last writes the file back and frees the object.
  void CloseFile(TvwVirtualFile& file);
  // Read access: bytes read, stopping at the end (0 beyond it).
  int32_t Read(TvwVirtualFile& file, int64_t pos, void* data, int32_t count);
  // Write access: bytes written, the file growing past its end; 0 when `pos`
  // lies beyond the end.
  int32_t Write(TvwVirtualFile& file, int64_t pos, const void* data, int32_t count);
  // Read access.
  int64_t SizeOf(TvwVirtualFile& file);
  // Write access: cuts the file, or grows it with zero bytes.
  void SetSize(TvwVirtualFile& file, int64_t size);
  // The key under which handles announce how they share `file`.
  uint64_t SharingKey(TvwVirtualFile& file);
  // The key of the file `path` names without opening it; false with
  // `error` (2, 3) when there is none.
  bool EntryKey(std::u16string_view path, uint64_t& key, int32_t& error);
  std::string PathForLocks() const;

  // --- directories (write access for changes, read access for searches) ---
  bool CreateDir(std::u16string_view path, int32_t& error);
  bool RemoveDir(std::u16string_view path, int32_t& error);
  bool DeleteFile(std::u16string_view path, int32_t& error);
  bool RenameFile(std::u16string_view oldPath, std::u16string_view newPath, int32_t& error);
  // Fills `rec` with the first entry of the directory `path` names (name
  // part: a name, or "*..." for every name) at or after entry `from`.
  bool Find(std::u16string_view path, int32_t attr, TvwFindFileRec& rec, int32_t& error);
  bool FindNext(TvwFindFileRec& rec, int32_t& error);
  // Whether an inner file other than the master file and the root
  // directory is open.
  bool HasOpenFiles() const;

  // --- inspection (critical section held) ---
  int32_t TileCount();
  int32_t FreeListHead();
  int32_t ChangeCounter();
  // The FAT entry of `tile`.
  int32_t FatEntry(int32_t tile);

 private:
  struct TUserLocks {
    int16_t Read = -1;
    int16_t Write = -1;
    bool Free() const { return Read < 0; }
  };
  // A path split into its directory's parts and its name.
  struct TSplitPath {
    std::vector<std::string> Directories;
    std::string Name;
  };

  // --- physical locks and the cache ---
  TvwLockOutcome TakePhysical(TvwPhysicalLockType type);
  // Enters the critical section for a Begin… of `client` and gives its
  // lock counts.
  TUserLocks& EnterFor(int32_t client);
  // Refuses a Begin…: notes `code` and leaves the critical section.
  bool Refuse(int32_t code);
  // Reads what another process changed (and runs `then`) right after the
  // physical lock was taken; a failure gives the lock back and leaves the
  // critical section before it goes on.
  template <class TThen>
  void CheckCacheUnderNewLock(TThen&& then);
  void CheckCache();
  void DropCaches();
  void RequireWritable() const;

  // --- tiles ---
  void ReadTile(int32_t tileNo, uint8_t* data);
  void WriteSlot(TvwVirtualFile& file, TvwTileSlot& slot);
  [[noreturn]] void Damaged(std::u16string_view what) const;

  // --- the master file: header and FAT ---
  uint8_t* Header();
  void MarkHeaderModified();
  void SetTileCount(int32_t count);
  void SetFreeListHead(int32_t tile);
  void SetRootSize(int64_t size);
  void SetFatEntry(int32_t tile, int32_t value);
  int32_t MasterTile(int64_t tileIndex);
  void ReloadHeader();

  // --- chains ---
  // The tile holding tile index `tileIndex` of `file`; -1 when it has none
  // yet (a new tile at the end).
  int32_t TileOf(TvwVirtualFile& file, int64_t tileIndex);
  // The cached slot of tile index `tileIndex`, read from the container when
  // needed; `forWrite` makes a new slot for a tile the file has not got.
  TvwTileSlot& SlotOf(TvwVirtualFile& file, int64_t tileIndex, bool forWrite);
  void MarkModified(TvwTileSlot& slot);
  int32_t TakeFreeTile();
  int32_t AppendTile();
  // Gives `file` tiles for its new slots, in the order of their positions.
  void AllocateNewSlots(TvwVirtualFile& file);
  // Puts the chain from `firstTile` in front of the free list, then drops
  // free tiles at the container's end.
  void FreeChain(int32_t firstTile);
  void TrimFreeTail();
  bool ValidTile(int32_t tile);

  // --- write-back ---
  // Writes every changed tile back (see the header comment).
  void Commit();
  // Brings the directory entry of `file` up to its size and first tile.
  void UpdateEntry(TvwVirtualFile& file);
  void WriteBackFile(TvwVirtualFile& file);

  // --- entries and paths ---
  void Refresh(TvwVirtualFile& file);
  compound::TvwDirEntry ReadEntry(TvwVirtualFile& directory, int32_t index);
  void WriteEntry(TvwVirtualFile& directory, int32_t index, const compound::TvwDirEntry& entry);
  int32_t EntryCount(TvwVirtualFile& directory);
  // The index of the first entry at or after `from` that `pattern` matches
  // ("*...": every used entry), or -1.
  int32_t FindEntry(TvwVirtualFile& directory, std::string_view pattern, int32_t from);
  int32_t AddEntry(TvwVirtualFile& directory, const compound::TvwDirEntry& entry);
  bool Split(std::u16string_view path, TSplitPath& split, int32_t& error);
  // The directory the parts name, opened (one use more), or null with
  // `error` 3.
  TvwVirtualFile* OpenDirectory(const std::vector<std::string>& parts, int32_t& error);
  // The open object of entry `index` of `directory`, or null.
  TvwVirtualFile* FindOpen(const TvwVirtualFile& directory, int32_t index) const;
  TvwVirtualFile& Adopt(std::unique_ptr<TvwVirtualFile> file);
  void Unuse(TvwVirtualFile& file);
  // A directory in use for the length of one operation: Unuse when the
  // holder goes, whichever way the operation ends.
  class TDirectoryInUse {
   public:
    TDirectoryInUse(TvwCompoundFileImpl& impl, TvwVirtualFile& directory) : FImpl(impl), FDirectory(directory) {}
    ~TDirectoryInUse() { FImpl.Unuse(FDirectory); }
    TDirectoryInUse(const TDirectoryInUse&) = delete;
    TDirectoryInUse& operator=(const TDirectoryInUse&) = delete;

   private:
    TvwCompoundFileImpl& FImpl;
    TvwVirtualFile& FDirectory;
  };
  void Forget(TvwVirtualFile& file);
  TvwVirtualFile& Master() { return *FFiles[0]; }
  TvwVirtualFile& Root() { return *FFiles[1]; }

  std::u16string FFileName;
  bool FReadOnly;
  bool FExclusive;
  int32_t FHandle = -1;
  std::vector<std::unique_ptr<TvwVirtualFile>> FFiles;
  std::vector<TUserLocks> FLocks;
  std::unique_ptr<TvwContainerLock> FLock;
  int32_t FRefusalCode = 0;
  uint64_t FNextSequence = 1;
  TvwOwnedMutex FMutex;
  std::unique_ptr<TvwCompoundFileThread> FThread;
};

}  // namespace vexilo::fs
