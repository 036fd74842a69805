/*
 * Takes and gives back one process's read or write lock on a container by locking its lock bytes
 * through the platform's byte-range calls. Refused attempts retry after random pauses. While it
 * waits, a writer locks the intent byte and a reader locks the waiting byte; both are given back
 * before Take returns, whatever the outcome. FLockPosition records which byte a read lock holds,
 * and Release relies on it.
 */
#include "fs/compound/container_lock.h"

#include <chrono>
#include <thread>

#include "fs/compound/compound_layout.h"
#include "fs/contract.h"
#include "fs/platform.h"

namespace vexilo::fs {

using compound::kLockByteCount;
using compound::kLockBytesPos;
using compound::kWriterIntentPos;

// Reading starts from the first lock byte. The generator is seeded per object, so pauses differ
// between lock holders.
TvwContainerLock::TvwContainerLock(int32_t handle)
    : FHandle(handle), FLockPosition(kLockBytesPos), FRandom(std::random_device{}()) {}

void TvwContainerLock::Pause() {
  // 10 + (0..9) gives a pause of 10 to 19 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(10 + static_cast<int>(FRandom() % 10)));
}

// A probe result of 1 means some holder has the intent byte. Any other result, including an error,
// counts as no writer waiting.
bool TvwContainerLock::WriterWaits() const { return platform::ProbeRange(FHandle, kWriterIntentPos) == 1; }

bool TvwContainerLock::OthersWait() const {
  return WriterWaits() || platform::ProbeRange(FHandle, compound::kReaderWaitsPos) == 1;
}

TvwLockOutcome TvwContainerLock::TakeRead() {
  VEXILO_REQUIRE(FHeld == TvwPhysicalLockType::pltNone);
  bool waiting = false;
  TvwLockOutcome outcome = TvwLockOutcome::Refused;
  for (int round = 0; round < kAttempts && outcome == TvwLockOutcome::Refused; ++round) {
    if (!WriterWaits()) {
      for (int tried = 0; tried < kLockByteCount; ++tried) {
        const platform::LockResult result = platform::LockRange(FHandle, FLockPosition, 1);
        if (result == platform::LockResult::Granted) {
          FHeld = TvwPhysicalLockType::pltRead;
          outcome = TvwLockOutcome::Granted;
          break;
        }
        if (result == platform::LockResult::Failed) {
          outcome = TvwLockOutcome::Failed;
          break;
        }
        // The byte position wraps around, for example from 777 back to 768. After a success it
        // stays on the byte held.
        FLockPosition = FLockPosition + 1 < kLockBytesPos + kLockByteCount ? FLockPosition + 1 : kLockBytesPos;
      }
    }
    if (outcome != TvwLockOutcome::Refused) break;
    if (!waiting) {
      // The shared waiting lock is tried once per call. It is given back below whether or not the
      // read lock was won.
      waiting = platform::LockRangeShared(FHandle, compound::kReaderWaitsPos, 1) == platform::LockResult::Granted;
    }
    Pause();
  }
  if (waiting) platform::UnlockRange(FHandle, compound::kReaderWaitsPos, 1);
  return outcome;
}

TvwLockOutcome TvwContainerLock::TakeWrite() {
  VEXILO_REQUIRE(FHeld == TvwPhysicalLockType::pltNone);
  bool intent = false;
  TvwLockOutcome outcome = TvwLockOutcome::Refused;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const platform::LockResult result = platform::LockRange(FHandle, kLockBytesPos, kLockByteCount);
    if (result == platform::LockResult::Granted) {
      FHeld = TvwPhysicalLockType::pltWrite;
      // The next read lock starts its search from the first byte again.
      FLockPosition = kLockBytesPos;
      outcome = TvwLockOutcome::Granted;
      break;
    }
    if (result == platform::LockResult::Failed) {
      outcome = TvwLockOutcome::Failed;
      break;
    }
    // The intent byte is locked exclusively, and only once; a second writer that fails to get it
    // simply goes on retrying.
    if (!intent) intent = platform::LockRange(FHandle, kWriterIntentPos, 1) == platform::LockResult::Granted;
    Pause();
  }
  if (intent) platform::UnlockRange(FHandle, kWriterIntentPos, 1);
  return outcome;
}

void TvwContainerLock::Release() {
  // Only the range actually held is unlocked. With nothing held, Release just keeps the state at
  // none, so a second call does no harm.
  if (FHeld == TvwPhysicalLockType::pltRead) platform::UnlockRange(FHandle, FLockPosition, 1);
  if (FHeld == TvwPhysicalLockType::pltWrite) platform::UnlockRange(FHandle, kLockBytesPos, kLockByteCount);
  FHeld = TvwPhysicalLockType::pltNone;
}

}  // namespace vexilo::fs
