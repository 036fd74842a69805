// Table locks, record edit locks, change detection, record moves and
// exclusive access through the lock file, between sessions of separate
// processes and, for the plain grant rules, between two sessions of one
// process (each has its own handle, so the operating system keeps them apart
// just the same).
#include <gtest/gtest.h>

#include <chrono>

#include "engine/errors/engine_exception.h"

#include "tests/engine/storage/sharing/lock_fixture.h"
#include "tests/engine/storage/sharing/table_locks_fixture.h"

namespace vexilo::storage::testing {
namespace {

// Each case logs in two new sessions, `other` as session 1 and `self` as session 2, then sets up
// their locks and makes the one request under test.
TEST_F(LockFileTest, TableLocksAreGrantedByTheRules) {
  struct Case {
    const char* name;
    TVxbTableLockType otherHolds;  // the other session's lock
    // The lock held before the request; tltNone means the request takes a fresh lock rather than
    // moving from a held one.
    TVxbTableLockType from;        // what this session holds
    // The lock asked for; `granted` is the expected answer.
    TVxbTableLockType to;
    bool granted;
  };
  const Case cases[] = {
      {"read beside read", tltRead, tltNone, tltRead, true},
      {"read beside upgrade", tltUpgrade, tltNone, tltRead, true},
      {"read beside write", tltWrite, tltNone, tltRead, false},
      {"upgrade beside read", tltRead, tltNone, tltUpgrade, true},
      {"upgrade from own read beside read", tltRead, tltRead, tltUpgrade, true},
      {"upgrade beside upgrade", tltUpgrade, tltNone, tltUpgrade, false},
      {"upgrade beside write", tltWrite, tltNone, tltUpgrade, false},
      {"write alone", tltNone, tltNone, tltWrite, true},
      {"write from own read alone", tltNone, tltRead, tltWrite, true},
      {"write from own upgrade alone", tltNone, tltUpgrade, tltWrite, true},
      {"write beside read", tltRead, tltNone, tltWrite, false},
      {"write from own read beside read", tltRead, tltRead, tltWrite, false},
      {"write from own upgrade beside read", tltRead, tltUpgrade, tltWrite, false},
      {"write beside upgrade", tltUpgrade, tltNone, tltWrite, false},
      {"write beside write", tltWrite, tltNone, tltWrite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto other = LogIn(1);
    auto self = LogIn(2);
    // Self takes its own lock first, so the "from own read/upgrade" cases ask to move from a held
    // lock.
    if (c.from != tltNone) {
      ASSERT_TRUE(self->LockTable(tltNone, c.from, true));
    }
    // The other session locks after self, so in "write from own read beside read" both sessions
    // hold read locks when self asks for write.
    if (c.otherHolds != tltNone) {
      ASSERT_TRUE(other->LockTable(tltNone, c.otherHolds, true));
    }
    EXPECT_EQ(self->LockTable(c.from, c.to, true), c.granted);
    // A refused request must leave the session's lock as it was, so the expected lock is `from`
    // unless granted.
    EXPECT_EQ(self->TableLock(), c.granted ? c.to : c.from);
    const TVxbTableUsage usage = Usage(*self);
    // Counts how many of the two sessions should show `lock` in the usage table; e.g. "upgrade
    // from own read beside read", granted: other holds read and self now holds upgrade (its read
    // replaced), so ReadCount 1, UpgradeCount 1, WriteCount 0.
    const auto held = [&](TVxbTableLockType lock) {
      return (c.otherHolds == lock ? 1 : 0) + ((c.granted ? c.to : c.from) == lock ? 1 : 0);
    };
    EXPECT_EQ(usage.ReadCount, held(tltRead));
    EXPECT_EQ(usage.UpgradeCount, held(tltUpgrade));
    EXPECT_EQ(usage.WriteCount, held(tltWrite));
    // Every request here is made with `true`, and no case may leave a waiting session behind,
    // granted or not.
    EXPECT_EQ(usage.WaitCount, 0);
  }
}

// A read lock and its release leave the change count at 0; giving up the upgrade lock (by the move
// to write) and then the write lock add one each, so the count reaches 2.
TEST_F(LockFileTest, GivingUpUpgradeOrWriteCountsAChange) {
  auto session = LogIn(1);
  ASSERT_TRUE(session->LockTable(tltNone, tltRead, true));
  session->UnlockTable(tltRead, tltNone);
  EXPECT_EQ(Header(kRawChangeCount), 0);

  ASSERT_TRUE(session->LockTable(tltNone, tltUpgrade, true));
  ASSERT_TRUE(session->LockTable(tltUpgrade, tltWrite, true));  // gives the upgrade lock up
  // Moving down from write to read keeps a read lock, which the header's read count of 1 then
  // shows.
  session->UnlockTable(tltWrite, tltRead);
  EXPECT_EQ(Header(kRawChangeCount), 2);
  EXPECT_EQ(session->SessionChangeCount(), 2);
  EXPECT_EQ(Header(kRawReadLocks), 1);
  EXPECT_EQ(Header(kRawWriteLocks), 0);
  // The session's own change count follows the header's, so CheckUpdate sees no change made
  // elsewhere.
  EXPECT_FALSE(session->CheckUpdate());
}

// A holds a read lock; B waits for a write lock and is counted as a waiting
// writer; C's read request is then refused; when A lets go, B gets its lock.
TEST_F(LockFileTest, ReadersYieldToAWaitingWriter) {
  auto a = LogIn(1, u"A");
  ASSERT_TRUE(a->LockTable(tltNone, tltRead, true));

  // B sends 'w' just before asking to wait for write, then reports 'g' or 'r', and stays logged in
  // until it gets 'q' so its lock can be seen from here.
  TChildProcess b(ChildSession(BaseName(), 2, [](TVxbLockFile& session, const TChannel& channel) {
    channel.Send('w');
    const bool granted = session.LockTable(tltNone, tltWrite, false);
    channel.Send(granted ? 'g' : 'r');
    return channel.Receive() == 'q' ? 0 : 1;
  }));
  ASSERT_EQ(b.Receive(), 'w');
  // 'w' comes before B really waits, so the waiting-writer count is polled until it shows up.
  ASSERT_TRUE(Eventually([&] { return Usage(*a).WaitWriteCount == 1; }));
  const TVxbTableUsage waiting = Usage(*a);
  EXPECT_EQ(waiting.WaitCount, 1);
  // Seen from A, B is the one session its read lock holds up.
  EXPECT_EQ(a->ReadLockWaiters(), 1);

  // C asks for read without waiting; exit code 0 means refused, although beside A's read lock
  // alone a read would be granted.
  TChildProcess c(ChildSession(BaseName(), 3, [](TVxbLockFile& session, const TChannel&) {
    return session.LockTable(tltNone, tltRead, true) ? 1 : 0;
  }));
  EXPECT_EQ(c.Wait(), 0);

  // Releasing A's read lock ends B's wait with the grant, and no waiter stays counted.
  a->UnlockTable(tltRead, tltNone);
  EXPECT_EQ(b.Receive(), 'g');
  const TVxbTableUsage after = Usage(*a);
  EXPECT_EQ(after.WriteCount, 1);
  EXPECT_EQ(after.WaitCount, 0);
  EXPECT_EQ(after.WaitWriteCount, 0);
  b.Send('q');
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_EQ(Header(kRawWriteLocks), 0);  // cleared by the sweep of B's log-out
}

// With nobody waiting, UnlockTableIfRequired returns false and keeps the read lock; once the
// child's waiting write is counted it releases, returns true and lets the child through (exit 0).
TEST_F(LockFileTest, UnlockIfRequiredReleasesOnlyForWaitingSessions) {
  auto a = LogIn(1);
  ASSERT_TRUE(a->LockTable(tltNone, tltRead, true));
  EXPECT_FALSE(a->UnlockTableIfRequired(tltRead, tltNone));
  EXPECT_EQ(a->TableLock(), tltRead);

  TChildProcess writer(ChildSession(BaseName(), 2, [](TVxbLockFile& session, const TChannel&) {
    return session.LockTable(tltNone, tltWrite, false) ? 0 : 1;
  }));
  ASSERT_TRUE(Eventually([&] { return a->ReadLockWaiters() == 1; }));
  EXPECT_TRUE(a->UnlockTableIfRequired(tltRead, tltNone));
  EXPECT_EQ(a->TableLock(), tltNone);
  EXPECT_EQ(writer.Wait(), 0);
}

TEST_F(LockFileTest, WaitingRequestGivesUpAfterItsAttempts) {
  auto holder = LogIn(1);
  ASSERT_TRUE(holder->LockTable(tltNone, tltWrite, true));
  // The third argument 20 is the waiter's attempt limit; the 40 ms lower bound below takes each
  // attempt to last at least 2 ms.
  auto waiter = LogIn(2, u"", 20);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(waiter->LockTable(tltNone, tltRead, false));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(20 * 2));
  // A request that gives up must leave no trace: no waiter in the header, and the usage slot at
  // index 1 shows lock 0.
  EXPECT_EQ(Header(kRawLockWaiters), 0);
  EXPECT_EQ(Header(kRawWriteWaiters), 0);
  EXPECT_EQ(Usage(*holder).Sessions[1].Lock, 0);
}

// The child writes an index count of 3 under a write lock and releases it; the parent then sees
// the change with table change count 1 and index count 3.
TEST_F(LockFileTest, ChangesOfAnotherProcessAreSeen) {
  auto session = LogIn(1);
  EXPECT_FALSE(session->CheckUpdate());
  TChildProcess writer(ChildSession(BaseName(), 2, [](TVxbLockFile& other, const TChannel& channel) {
    if (!other.LockTable(tltNone, tltWrite, true)) return 1;
    other.WriteIndexCount(3);
    other.UnlockTable(tltWrite, tltNone);
    channel.Send('c');
    return channel.Receive() == 'q' ? 0 : 2;
  }));
  ASSERT_EQ(writer.Receive(), 'c');
  EXPECT_TRUE(session->CheckUpdate());
  EXPECT_EQ(session->TableChangeCount(), 1);
  EXPECT_EQ(session->TableIndexCount(), 3);
  // Copying the table's count into the session's acknowledges the change, so CheckUpdate turns
  // false again.
  session->SetSessionChangeCount(session->TableChangeCount());
  EXPECT_FALSE(session->CheckUpdate());
  writer.Send('q');
  EXPECT_EQ(writer.Wait(), 0);
}

TEST_F(LockFileTest, RecordEditedInAnotherProcessIsRefused) {
  // The child edits record 7, moves the edit to 3, then releases it, waiting for a one-letter
  // signal before each step, so the parent is tested against each state in turn.
  TChildProcess editor(ChildSession(BaseName(), 2, [](TVxbLockFile& other, const TChannel& channel) {
    if (!other.LockRecord(7)) return 1;
    channel.Send('e');
    if (channel.Receive() != 's') return 2;
    other.SwitchRecordLock(7, 3);  // a deletion moved the record
    channel.Send('m');
    if (channel.Receive() != 'u') return 3;
    other.UnlockRecord(3);
    channel.Send('f');
    return channel.Receive() == 'q' ? 0 : 4;
  }));
  auto session = LogIn(1);
  ASSERT_EQ(editor.Receive(), 'e');
  EXPECT_FALSE(session->LockRecord(7));
  // Another record is free; the session's locked record reads 8 while held and 0 after release.
  EXPECT_TRUE(session->LockRecord(8));
  EXPECT_EQ(session->GetLockedRecord(), 8);
  session->UnlockRecord(8);
  EXPECT_EQ(session->GetLockedRecord(), 0);

  editor.Send('s');
  ASSERT_EQ(editor.Receive(), 'm');
  // After the switch record 7 is free and record 3 is taken instead.
  EXPECT_TRUE(session->LockRecord(7));
  session->UnlockRecord(7);
  EXPECT_FALSE(session->LockRecord(3));

  editor.Send('u');
  ASSERT_EQ(editor.Receive(), 'f');
  EXPECT_TRUE(session->LockRecord(3));
  editor.Send('q');
  EXPECT_EQ(editor.Wait(), 0);
}

// Both sessions are in this process; another session's write lock refuses an edit lock, its own
// holder gets one.
TEST_F(LockFileTest, RecordLockWaitsForNoOtherSessionsWriteLock) {
  auto writer = LogIn(1);
  auto editor = LogIn(2);
  ASSERT_TRUE(writer->LockTable(tltNone, tltWrite, true));
  EXPECT_FALSE(editor->LockRecord(5));
  EXPECT_TRUE(writer->LockRecord(5));  // the write lock's holder may edit
}

TEST_F(LockFileTest, RecordMovesReachOtherSessionsButNotTheirAuthor) {
  auto reader = LogIn(1);
  // A session must not read back its own moves, so a move seen here ends the child with exit code
  // 1.
  TChildProcess deleter(ChildSession(BaseName(), 2, [](TVxbLockFile& other, const TChannel& channel) {
    other.AddRecordMove(10, 3);
    other.AddRecordMove(9, 4);
    int32_t from = 0, to = 0;
    const bool ownSeen = other.ReadRecordMove(from, to);
    channel.Send('d');
    return ownSeen ? 1 : (channel.Receive() == 'q' ? 0 : 2);
  }));
  ASSERT_EQ(deleter.Receive(), 'd');
  int32_t from = 0, to = 0;
  // Moves are read in the order they were added, then none is left.
  ASSERT_TRUE(reader->ReadRecordMove(from, to));
  EXPECT_EQ(from, 10);
  EXPECT_EQ(to, 3);
  ASSERT_TRUE(reader->ReadRecordMove(from, to));
  EXPECT_EQ(from, 9);
  EXPECT_EQ(to, 4);
  EXPECT_FALSE(reader->ReadRecordMove(from, to));
  // Stored as "moved to" then "moved from".
  const std::vector<uint8_t> bytes = ReadFileBytes(MovePath());
  // Two moves of 8 bytes each; the first holds the target 3 and then the source 10, as 4-byte
  // numbers.
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(RawNumber(bytes, 0, 4), 3);
  EXPECT_EQ(RawNumber(bytes, 4, 4), 10);
  deleter.Send('q');
  EXPECT_EQ(deleter.Wait(), 0);
}

TEST_F(LockFileTest, OwnMovesAreSkippedEvenAfterUnreadMovesOfOthers) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  // B's move lies in the file before a's own, so a reads b's and skips its own; b reads only a's.
  b->AddRecordMove(8, 2);
  a->AddRecordMove(7, 1);  // a has not read b's move yet
  int32_t from = 0, to = 0;
  ASSERT_TRUE(a->ReadRecordMove(from, to));
  EXPECT_EQ(from, 8);
  EXPECT_FALSE(a->ReadRecordMove(from, to));
  ASSERT_TRUE(b->ReadRecordMove(from, to));
  EXPECT_EQ(from, 7);
  EXPECT_FALSE(b->ReadRecordMove(from, to));
}

TEST_F(LockFileTest, MovesBeforeLogInAreNotReplayed) {
  auto a = LogIn(1);
  a->AddRecordMove(5, 2);
  // B logs in after the move was added, so its reading starts past it.
  auto b = LogIn(2);
  int32_t from = 0, to = 0;
  EXPECT_FALSE(b->ReadRecordMove(from, to));
}

TEST_F(LockFileTest, InvalidRecordMoveIsAnError) {
  auto a = LogIn(1);
  auto b = LogIn(2);
  // A move from record 0 is accepted when written but makes the reading session throw an engine
  // error with code 52.
  a->AddRecordMove(0, 2);
  int32_t from = 0, to = 0;
  try {
    b->ReadRecordMove(from, to);
    FAIL() << "an invalid move was accepted";
  } catch (const errors::EVxbEngine& error) {
    EXPECT_EQ(error.Code(), 52);
  }
}

TEST_F(LockFileTest, ExclusiveAccessOnlyForTheOnlySession) {
  auto session = LogIn(1);
  TChildProcess other(ChildSession(BaseName(), 2, [](TVxbLockFile&, const TChannel& channel) {
    channel.Send('i');
    return channel.Receive() == 'q' ? 0 : 1;
  }));
  ASSERT_EQ(other.Receive(), 'i');
  // Refused while the child is logged in; after it exits the same call succeeds.
  EXPECT_FALSE(session->LockExclusive());
  other.Send('q');
  ASSERT_EQ(other.Wait(), 0);

  ASSERT_TRUE(session->LockExclusive());
  // Its own lock-file work goes on while the mutex is held.
  EXPECT_TRUE(session->LockTable(tltNone, tltWrite, true));
  session->UnlockTable(tltWrite, tltNone);
  session->UnlockExclusive();

  // With the mutex left, another process can log in again.
  TChildProcess later(ChildSession(BaseName(), 3, [](TVxbLockFile&, const TChannel&) { return 0; }));
  EXPECT_EQ(later.Wait(), 0);
}

// Exclusive access keeps the lock-file mutex: while it lasts no other
// session can change what refuses a lock, so a request that is not granted
// at once is refused without waiting out its limit. Left, the same request
// waits as ever.
TEST_F(LockFileTest, ARequestThatMustWaitUnderExclusiveAccessIsRefusedAtOnce) {
  // TestClock counts sleeps, so the waiting is measured without real time; the session's attempt
  // limit is 20.
  TestClock clock;
  TVxbLockFile session(FileSystem, 1, u"Self", &clock, 20);
  session.LogIn(BaseName(), kLevel, false);
  ASSERT_TRUE(session.LockExclusive());
  ASSERT_TRUE(session.LockTable(tltNone, tltWrite, true));
  const int sleepsBefore = clock.sleeps;
  // The session's own write lock refuses a read lock asked for beside it.
  EXPECT_FALSE(session.LockTable(tltNone, tltRead, false));
  EXPECT_EQ(clock.sleeps, sleepsBefore) << "refused without a wait";
  // The refused request counts no waiter, and the session's own write lock stays.
  EXPECT_EQ(Header(kRawLockWaiters), 0);
  EXPECT_EQ(Header(kRawWriteLocks), 1);

  session.UnlockExclusive();
  EXPECT_FALSE(session.LockTable(tltNone, tltRead, false));
  // Passes once at least 20 sleeps, one per attempt up to the limit, were counted.
  EXPECT_GE(clock.sleeps, sleepsBefore + 20) << "outside exclusive access the request waits its limit";
  EXPECT_EQ(Header(kRawLockWaiters), 0);
  session.UnlockTable(tltWrite, tltNone);
  // With its own write lock gone, the same waiting read request is granted.
  EXPECT_TRUE(session.LockTable(tltNone, tltRead, false));
}

}  // namespace
}  // namespace vexilo::storage::testing
