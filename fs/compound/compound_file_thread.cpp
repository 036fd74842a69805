/*
 * Runs the compound file's release step on a background thread every 10 ms until Stop. Every fifth
 * tick it asks for the full step; the other ticks ask only for the step that serves waiting
 * processes. The first exception ends the loop and leaves its message for Failure().
 */
#include "fs/compound/compound_file_thread.h"

#include <chrono>

#include "fs/compound/compound_file_impl.h"
#include "fs/fs_errors.h"
#include "fs/text.h"

namespace vexilo::fs {

// FThread is declared last, so the mutex, stop flag and failure string are built before Run starts
// on the new thread.
TvwCompoundFileThread::TvwCompoundFileThread(TvwCompoundFileImpl& compoundFile)
    : FCompoundFile(compoundFile), FThread([this] { Run(); }) {}

TvwCompoundFileThread::~TvwCompoundFileThread() { Stop(); }

void TvwCompoundFileThread::Stop() {
  {
    const std::lock_guard<std::mutex> guard(FMutex);
    FStopping = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

std::u16string TvwCompoundFileThread::Failure() const {
  const std::lock_guard<std::mutex> guard(FMutex);
  return FFailure;
}

void TvwCompoundFileThread::Run() {
  std::unique_lock<std::mutex> guard(FMutex);
  // The wait returns true as soon as FStopping is set, which ends the loop; with 50 / 10 = 5,
  // ticks 5, 10, 15 and so on run the full step.
  for (int tick = 1; !FWake.wait_for(guard, std::chrono::milliseconds(kWaiterPeriodMs), [this] { return FStopping; });
       ++tick) {
    // The step runs without FMutex, so Stop and Failure never wait for it.
    guard.unlock();
    std::u16string failure;
    try {
      FCompoundFile.TryReleaseStep(/*onlyForWaiters=*/tick % (kPeriodMs / kWaiterPeriodMs) != 0);
    } catch (const EvwFileSystemError& e) {
      failure = e.Message();
    } catch (const std::exception& e) {
      failure = u16(e.what());
    }
    guard.lock();
    if (!failure.empty()) {
      FFailure = std::move(failure);
      return;
    }
  }
}

}  // namespace vexilo::fs
