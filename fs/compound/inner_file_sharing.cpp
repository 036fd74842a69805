/*
 * Announces or checks how inner files of a container are open, using byte-range locks on a
 * separate handle per object. Announce locks its intent bytes shared and then probes the
 * conflicting ones. ClaimUnused locks the in-use byte exclusively. Every failure path returns
 * null, and the object's destructor closes the handle it opened.
 */
#include "fs/compound/inner_file_sharing.h"

#include "fs/file_system.h"
#include "fs/platform.h"

namespace vexilo::fs {

namespace {

constexpr int64_t kInnerSharingBase = int64_t{1} << 61;
constexpr int64_t kInnerInUse = 0;
constexpr int64_t kInnerReading = 1;
constexpr int64_t kInnerWriting = 2;
constexpr int64_t kInnerDenyingRead = 3;
constexpr int64_t kInnerDenyingWrite = 4;

// Each key gets eight bytes, of which five are used. For example, KeyOf(1, 3) = (1 << 24) | 3 =
// 16777219, and its reading byte is 2^61 + 134217752 + 1. The largest key, below 2^55, keeps 2^61
// + 8 * key below 2^63.
int64_t ByteOf(uint64_t key, int64_t which) { return kInnerSharingBase + static_cast<int64_t>(key) * 8 + which; }

}  // namespace

uint64_t TvwInnerFileSharing::KeyOf(int32_t dirFirstTile, int32_t dirIndex) {
  // Only the low 31 bits of the tile and the low 24 bits of the index enter the key.
  const auto tile = static_cast<uint64_t>(static_cast<uint32_t>(dirFirstTile)) & 0x7FFFFFFF;
  return (tile << 24) | (static_cast<uint64_t>(static_cast<uint32_t>(dirIndex)) & 0xFFFFFF);
}

TvwInnerFileSharing::~TvwInnerFileSharing() { platform::CloseFile(FHandle); }

std::unique_ptr<TvwInnerFileSharing> TvwInnerFileSharing::Announce(const std::string& path, uint64_t key, bool read,
                                                                   bool write, bool denyRead, bool denyWrite,
                                                                   int32_t& error) {
  const int32_t handle = platform::OpenLockHandle(path);
  if (handle < 0) {
    error = platform::LastError();
    return nullptr;
  }
  // The object owns the handle from this point, so returning null below destroys it and closes the
  // handle.
  std::unique_ptr<TvwInnerFileSharing> sharing(new TvwInnerFileSharing(handle));
  const struct {
    bool Own;
    int64_t Which;
  } announcements[] = {{true, kInnerInUse},
                       {read, kInnerReading},
                       {write, kInnerWriting},
                       {denyRead, kInnerDenyingRead},
                       {denyWrite, kInnerDenyingWrite}};
  for (const auto& a : announcements) {
    if (!a.Own) continue;
    const platform::LockResult result = platform::LockRangeShared(handle, ByteOf(key, a.Which), 1);
    if (result != platform::LockResult::Granted) {
      // A refusal means some other holder locks the byte exclusively, for example a ClaimUnused in
      // progress.
      error = result == platform::LockResult::Refused ? kErrorSharingViolation : platform::LastError();
      return nullptr;
    }
  }
  const struct {
    bool Relevant;
    int64_t Which;
  } conflicts[] = {
      {read, kInnerDenyingRead}, {write, kInnerDenyingWrite}, {denyRead, kInnerReading}, {denyWrite, kInnerWriting}};
  for (const auto& c : conflicts) {
    if (!c.Relevant) continue;
    // Reading conflicts with holders that deny reading, and denying reading conflicts with holders
    // that read; the same pairing holds for writing. A positive probe result is a sharing
    // conflict, and a negative one is an error.
    const int32_t held = platform::ProbeRange(handle, ByteOf(key, c.Which));
    if (held != 0) {
      error = held > 0 ? kErrorSharingViolation : platform::LastError();
      return nullptr;
    }
  }
  return sharing;
}

std::unique_ptr<TvwInnerFileSharing> TvwInnerFileSharing::ClaimUnused(const std::string& path, uint64_t key,
                                                                      int32_t& error) {
  const int32_t handle = platform::OpenLockHandle(path);
  if (handle < 0) {
    error = platform::LastError();
    return nullptr;
  }
  std::unique_ptr<TvwInnerFileSharing> claim(new TvwInnerFileSharing(handle));
  // The exclusive lock is granted only while no handle holds its shared in-use lock. While it is
  // held, any new Announce fails at its in-use lock.
  if (platform::LockRange(handle, ByteOf(key, kInnerInUse), 1) != platform::LockResult::Granted) {
    error = kErrorSharingViolation;
    return nullptr;
  }
  return claim;
}

}  // namespace vexilo::fs
