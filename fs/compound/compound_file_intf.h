// TvwCompoundFileIntf: a compound file — one operating-system file holding a
// whole database's files — presented as a TvwFileSystem, so the engine reads
// and writes the inner files exactly as it does the operating system's. One
// object is one user of the container; users of the same file in one process
// share one container object (TvwCompoundFileImpl) unless SharedAccess is
// switched off. Lock files are never kept inside: they stay beside the
// container in the real directory.
//
// Paths inside use "\" (or "/") between directories; the empty path and "\"
// name the root directory; names are at most 79 bytes of UTF-8 and compare
// without regard to ASCII case.
//
// Every operation takes the access it needs for the length of the call: a
// read (FileRead, GetFileSize, FindFirstFile, ...) or a write (FileWrite,
// CreateFile, SetFileSize, DeleteFile, ...). When another process holds the
// container's write lock the call waits for it (about 1.5 s at most) and
// then fails with last error 32. LockFile and UnlockFile take and end such
// an access across calls (BeginWrite / BeginRead), whatever range they name.
//
// Handles are shared the way the operating system shares files: OpenFile
// honours the access and sharing bits of its mode, between the handles of
// this process and of others (inner_file_sharing.h); CreateFile shares with
// nobody; deleting or renaming a file some handle has open fails with 32.
//
// Failures: as fs/file_system.h says — -1, false or 0 with the cause in
// GetLastError (2 missing, 3 directory missing, 6 invalid handle, 32 in use
// or access refused, 183 exists, 206 name too long, 1 rename into another
// directory); GetFileSize raises EvwFileSystemError and SetFileSize
// EvwInOutError as the operating-system file system does; a damaged
// container raises EvwCompoundFileError; operations on a container that is
// not open raise EvwInOutError "Compound file \"%s\" not open." (writing to
// a read-only one: "... not open for writing.").
//
// Threads: any thread; the container's critical section serialises them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file_system.h"

namespace vexilo::fs {

class TvwCompoundFileImpl;
class TvwInnerFileSharing;
class TvwVirtualFile;

class TvwCompoundFileIntf : public TvwFileSystem {
 public:
  static constexpr int32_t kFirstHandle = 32;

  // A user of the container `fileName`, not yet open.
  explicit TvwCompoundFileIntf(std::u16string fileName);
  // Closes the user.
  ~TvwCompoundFileIntf() override;

  // Whether `fileName` is a compound file: it starts with the magic number,
  // or it cannot be opened at all (so a missing location can be made one).
  static bool IsCompoundFile(std::u16string_view fileName);

  // Writes a new, empty container under the file name; raises
  // EvwInOutError "Cannot create file %s." (an existing file is never
  // replaced).
  void NewFile();
  // Joins the container object of this process for the same file, or opens
  // it: raises EvwInOutError ("Cannot open file %s.", "Cannot lock file
  // %s.", "File %s is not a valid VexBase Compound file.", "Do not support
  // VexBase Compound file version %d (%s).") and EvwCompoundFileError for a
  // damaged header.
  void Open() override;
  // Closes every handle, then leaves the container (the last user closes
  // it, writing back what it holds).
  void Close() override;
  bool IsOpen() const { return FImpl != nullptr; }

  const std::u16string& FileName() const { return FFileName; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool SharedAccess() const { return FSharedAccess; }
  // Raises EvwInOutError "Compound file is already open." while open.
  void SetSharedAccess(bool value);
  // Any inner file open besides the master file and the root directory.
  bool HasOpenFiles();
  // Writes the container anew without its free tiles: every file is copied
  // into "<name>.tmp<ext>" (made for this process alone), the container is
  // renamed to "<name>.bak<ext>" (an older backup of that name deleted) and
  // the copy takes its name; then it is opened again. Raises
  // EvwCompoundFileError "Cannot compress with open files." while a file is
  // open, "Cannot rename compound file \"%s\"." when a rename fails (the
  // previous contents then remain under the backup name, or under the
  // container's own), and what copying raises; a failed copy is deleted and
  // the container opened again. Another user of the container (in this
  // process or another) makes the renames fail.
  void Compress();

  // This user's counted access, held across calls: true when granted.
  bool BeginRead();
  bool BeginWrite();
  void EndRead();
  void EndWrite();

  int32_t GetPageSize() const override { return FPageSize; }
  void SetPageSize(int32_t value) override { FPageSize = value; }
  void SetLastError(int32_t code) override { FLastError = code; }
  bool SupportsExclusiveFiles() const override { return false; }
  int32_t GetLastError() override { return FLastError; }
  int32_t CreateFile(std::u16string_view filePath) override;
  int32_t OpenFile(std::u16string_view filePath, uint32_t mode) override;
  int32_t FileRead(int32_t handle, int64_t pos, void* data, int32_t count) override;
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override;
  int64_t GetFileSize(int32_t handle) override;
  void SetFileSize(int32_t handle, int64_t size) override;
  bool EndOfFile(int32_t handle, int64_t pos) override;
  void CloseFile(int32_t handle) override;
  int32_t LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  void UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) override;
  bool CreateDir(std::u16string_view dirPath) override;
  bool RemoveDir(std::u16string_view dirPath) override;
  bool FindFirstFile(std::u16string_view path, int32_t attr, TvwFindFileRec& rec) override;
  bool FindNextFile(TvwFindFileRec& rec) override;
  void FindFileClose(TvwFindFileRec& rec) override;
  bool DeleteFile(std::u16string_view fileName) override;
  int32_t Clear() override { return 0; }
  bool RenameFile(std::u16string_view oldName, std::u16string_view newName) override;
  // A name with a directory part as it is; a bare name with "\" in front.
  std::u16string ExpandFileName(std::u16string_view fileName) override;
  char16_t GetPathDelimiter() const override { return u'\\'; }

 private:
  struct THandle {
    TvwVirtualFile* File = nullptr;
    std::unique_ptr<TvwInnerFileSharing> Sharing;
    bool CanRead = false;
    bool CanWrite = false;
  };
  class TAccess;

  TvwCompoundFileImpl& Impl();
  void RequireWritable();
  THandle* Find(int32_t handle);
  // A handle on `file` sharing as asked, or -1 (the file let go).
  int32_t AddHandle(TvwVirtualFile& file, bool read, bool write, bool denyRead, bool denyWrite);
  bool Fail(int32_t code) {
    FLastError = code;
    return false;
  }

  std::u16string FFileName;
  std::shared_ptr<TvwCompoundFileImpl> FImpl;
  int32_t FClientHdl = 0;
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FSharedAccess = true;
  int32_t FPageSize = 8192;
  int32_t FLastError = 0;
  std::vector<std::unique_ptr<THandle>> FFileHandles;
};

}  // namespace vexilo::fs
