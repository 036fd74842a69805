/*
 * Keeps the process's cursor slots: each filled slot owns a host, the cursor standing on it, and
 * the handle of the session that opened it. Add, SessionOf and the removals take the mutex, while
 * Get reads the FCursors mirror without it. That mirror is set after a cursor is made and cleared
 * before its slot is emptied. Removed slots are moved out under the lock and destroyed after it is
 * released.
 */
#include "engine/api/calls/cursor_table.h"

#include <utility>
#include <vector>

#include "engine/api/session_list.h"
#include "engine/cursor/cursor.h"
#include "engine/cursor/cursor_host.h"

namespace vexilo::api::calls {

struct TCursorTable::TSlot {
  int16_t SessionHdl = 0;
  std::unique_ptr<cursor::TVxbCursorHost> Host;
  // After the host: the cursor stands on it and goes first.
  std::unique_ptr<cursor::TVxbCursor> Cursor;
};

TCursorTable& TCursorTable::Instance() {
  // The sessions the cursors belong to must outlive the table when the
  // process ends: the list made first is destroyed last.
  TSessionList::Instance();
  // The table is made after TSessionList::Instance() has returned, so the table is destroyed
  // before the session list.
  static TCursorTable table;
  return table;
}

TCursorTable::TCursorTable() = default;

TCursorTable::~TCursorTable() = default;

int16_t TCursorTable::Add(int16_t sessionHdl, const TMake& make) {
  const std::lock_guard<std::mutex> lock(FMutex);
  for (size_t i = 0; i < FSlots.size(); ++i) {
    if (FSlots[i]) continue;
    // Handles are 1-based: slot 0 is handle 1, and handle 0 stays invalid.
    const auto handle = static_cast<int16_t>(i + 1);
    auto slot = std::make_unique<TSlot>();
    slot->SessionHdl = sessionHdl;
    const int16_t result = make(handle, slot->Host, slot->Cursor);
    // A failed make leaves the slot empty, and the partly filled slot object is freed when it goes
    // out of scope.
    if (result < 0) return result;
    if (!slot->Host || !slot->Cursor) return -2;
    // The cursor is published with release ordering, so a Get that sees it also sees the cursor
    // fully built.
    FCursors[i].store(slot->Cursor.get(), std::memory_order_release);
    FSlots[i] = std::move(slot);
    return handle;
  }
  return -2;
}

cursor::TVxbCursor* TCursorTable::Get(int16_t tableHdl) const {
  if (tableHdl < 1 || tableHdl > kSlotCount) return nullptr;
  return FCursors[static_cast<size_t>(tableHdl - 1)].load(std::memory_order_acquire);
}

int16_t TCursorTable::SessionOf(int16_t tableHdl) const {
  if (tableHdl < 1 || tableHdl > kSlotCount) return 0;
  const std::lock_guard<std::mutex> lock(FMutex);
  const std::unique_ptr<TSlot>& slot = FSlots[static_cast<size_t>(tableHdl - 1)];
  return slot ? slot->SessionHdl : 0;
}

void TCursorTable::Remove(int16_t tableHdl) {
  if (tableHdl < 1 || tableHdl > kSlotCount) return;
  std::unique_ptr<TSlot> removed;
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    // Cleared before the slot is moved out, so Get stops returning the cursor before it is freed.
    FCursors[static_cast<size_t>(tableHdl - 1)].store(nullptr, std::memory_order_release);
    removed = std::move(FSlots[static_cast<size_t>(tableHdl - 1)]);
  }
  // Closed outside the lock: closing may take the relation's locks.
}

void TCursorTable::RemoveSessionCursors(int16_t sessionHdl) {
  std::vector<std::unique_ptr<TSlot>> removed;
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    for (size_t i = 0; i < FSlots.size(); ++i) {
      if (!FSlots[i] || FSlots[i]->SessionHdl != sessionHdl) continue;
      FCursors[i].store(nullptr, std::memory_order_release);
      // Collected here and destroyed when removed goes out of scope, after the lock is released.
      removed.push_back(std::move(FSlots[i]));
    }
  }
}

}  // namespace vexilo::api::calls
