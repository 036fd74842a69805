// TvwContainerLock: the lock one process holds on a compound file, taken
// with byte-range locks on the container's lock bytes (768..777) through
// the process's handle on it.
//
//   read   one of the ten lock bytes, tried in turn from the one held last;
//          after a round of all ten the process sleeps 10 to 19 ms and
//          tries again, 100 rounds at most. So at most ten processes read
//          at once.
//   write  all ten lock bytes together; a refusal sleeps 10 to 19 ms and
//          tries again, 100 times at most.
//
// A writer that is refused takes the writer's intent byte (778) while it
// waits, and a reader that finds it taken holds back for that round: with
// readers coming and going all the time, a writer would otherwise wait for a
// moment in which none holds a byte. A reader that is refused holds a shared
// lock on the reader's waiting byte (779) while it waits. A process that
// holds the lock lazily looks at both bytes (OthersWait) to give it back
// early.
//
// Results: granted, refused (all tries spent) or failed (the operating
// system refused to lock at all). Used under its container's critical
// section only.
#pragma once

#include <cstdint>
#include <random>

namespace vexilo::fs {

enum class TvwPhysicalLockType : uint8_t { pltNone, pltRead, pltWrite };
enum class TvwLockOutcome : uint8_t { Granted, Refused, Failed };

class TvwContainerLock {
 public:
  static constexpr int kAttempts = 100;

  // Locks through the native `handle` (not owned).
  explicit TvwContainerLock(int32_t handle);
  TvwContainerLock(const TvwContainerLock&) = delete;
  TvwContainerLock& operator=(const TvwContainerLock&) = delete;

  // Takes the read lock; nothing held before.
  TvwLockOutcome TakeRead();
  // Takes the write lock; nothing held before.
  TvwLockOutcome TakeWrite();
  // Gives back what is held.
  void Release();
  TvwPhysicalLockType Held() const { return FHeld; }
  // Whether another process waits for the lock.
  bool OthersWait() const;

 private:
  void Pause();
  bool WriterWaits() const;

  int32_t FHandle;
  int32_t FLockPosition;
  TvwPhysicalLockType FHeld = TvwPhysicalLockType::pltNone;
  std::minstd_rand FRandom;
};

}  // namespace vexilo::fs
