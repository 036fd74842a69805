// TvwCompoundFileThread: the background thread of an open compound file.
// Every 50 milliseconds it tries to enter the container's critical section
// without waiting and, when it gets in, runs the release step: changed tiles
// go back to the container and the physical lock is given back once no user
// holds a count. In between, every 10 milliseconds, it does the same when
// another process waits for the lock this one keeps lazily, so a hand-over
// between processes costs a few milliseconds, not up to 50. An exception ends the thread; Failure() then holds its
// message, which closing the container raises again.
//
// The thread is started by the constructor and stopped and joined by Stop
// or the destructor.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vexilo::fs {

class TvwCompoundFileImpl;

class TvwCompoundFileThread {
 public:
  static constexpr int kPeriodMs = 50;
  static constexpr int kWaiterPeriodMs = 10;

  explicit TvwCompoundFileThread(TvwCompoundFileImpl& compoundFile);
  ~TvwCompoundFileThread();
  TvwCompoundFileThread(const TvwCompoundFileThread&) = delete;
  TvwCompoundFileThread& operator=(const TvwCompoundFileThread&) = delete;

  void Stop();
  // The message of the exception that ended the thread; empty when none.
  std::u16string Failure() const;

 private:
  void Run();

  TvwCompoundFileImpl& FCompoundFile;
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  bool FStopping = false;
  std::u16string FFailure;
  std::thread FThread;
};

}  // namespace vexilo::fs
