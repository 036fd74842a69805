// How the open handles of inner files of a compound file are shared, between
// the handles of this process and those of other processes, in the same way
// the operating-system file system shares its files: a table opened
// exclusively by one program cannot be opened by another, and a file some
// handle has open cannot be deleted or renamed.
//
// Each handle on an inner file holds a handle of its own on the container,
// only for byte-range locks, and announces with shared locks on five bytes of
// the inner file far beyond any data (2^61 + 8 * key, key = first tile of the
// file's directory * 2^24 + its entry number):
//
//   +0  held by every open handle ("in use"; deleting or renaming takes it
//       exclusively to make sure no handle is open)
//   +1  held by handles with read access      +2  with write access
//   +3  held by handles that deny reading     +4  that deny writing
//
// then probes the bytes that conflict with what it asks for. Since every
// handle announces before it probes, of two conflicting opens at least one
// sees the other. Used under the container's critical section.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vexilo::fs {

class TvwInnerFileSharing {
 public:
  // The key of the entry `dirIndex` of the directory whose chain starts at
  // `dirFirstTile`.
  static uint64_t KeyOf(int32_t dirFirstTile, int32_t dirIndex);

  // Announces a handle on the inner file `key` of the container `path`
  // (UTF-8): its access and what it denies others. Null with `error` set
  // (32: a sharing conflict) when it cannot be had.
  static std::unique_ptr<TvwInnerFileSharing> Announce(const std::string& path, uint64_t key, bool read, bool write,
                                                       bool denyRead, bool denyWrite, int32_t& error);
  // Makes sure no handle in any process has the inner file `key` open, and
  // keeps that so while the result lives (a deletion or rename). Null with
  // `error` 32 when some handle has it open.
  static std::unique_ptr<TvwInnerFileSharing> ClaimUnused(const std::string& path, uint64_t key, int32_t& error);

  ~TvwInnerFileSharing();
  TvwInnerFileSharing(const TvwInnerFileSharing&) = delete;
  TvwInnerFileSharing& operator=(const TvwInnerFileSharing&) = delete;

 private:
  explicit TvwInnerFileSharing(int32_t handle) : FHandle(handle) {}
  int32_t FHandle;
};

}  // namespace vexilo::fs
