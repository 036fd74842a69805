#include "engine/storage/sharing/table_lock_guard.h"

#include <utility>

#include "engine/storage/sharing/table_locks.h"

namespace vexilo::storage {

TVxbTableLockGuard::TVxbTableLockGuard(TVxbTableLocks& locks, TVxbTableLockKind kind, bool wait)
    : FKind(kind) {
  switch (kind) {
    case TVxbTableLockKind::Read:
      FResult = locks.BeginRead(wait);
      break;
    case TVxbTableLockKind::Upgrade:
      FResult = locks.BeginUpgrade(wait);
      break;
    case TVxbTableLockKind::Write:
      FResult = locks.BeginWrite(wait);
      break;
    case TVxbTableLockKind::Exclusive:
      FResult = locks.BeginExclusive();
      break;
  }
  if (FResult >= 0) FLocks = &locks;
}

TVxbTableLockGuard::TVxbTableLockGuard(TVxbTableLockGuard&& other) noexcept
    : FLocks(std::exchange(other.FLocks, nullptr)),
      FKind(other.FKind),
      FResult(other.FResult) {}

TVxbTableLockGuard::~TVxbTableLockGuard() noexcept(false) {
  // Exceptions in flight are counted only when the end failed: a guard
  // ends on every call of the engine, and the count is a thread-local
  // lookup in the C++ runtime.
  try {
    Release();
  } catch (...) {
    // Another exception in flight (the one leaving the scope) is the one to
    // report.
    if (std::uncaught_exceptions() == 0) throw;
  }
}

TVxbTableLockGuard& TVxbTableLockGuard::operator=(TVxbTableLockGuard&& other) {
  if (this != &other) {
    Release();
    FLocks = std::exchange(other.FLocks, nullptr);
    FKind = other.FKind;
    FResult = other.FResult;
  }
  return *this;
}

void TVxbTableLockGuard::Release() {
  TVxbTableLocks* locks = std::exchange(FLocks, nullptr);
  if (locks == nullptr) return;
  switch (FKind) {
    case TVxbTableLockKind::Read:
      locks->EndRead();
      break;
    case TVxbTableLockKind::Upgrade:
      locks->EndUpgrade();
      break;
    case TVxbTableLockKind::Write:
      locks->EndWrite();
      break;
    case TVxbTableLockKind::Exclusive:
      locks->EndExclusive();
      break;
  }
}

}  // namespace vexilo::storage
