/*
 * Hands out one serialized file system per directory or per compound database file. The owning
 * objects are kept in FEntries, and each wrapper is registered in the page manager under its key.
 * Acquire and AcquireContainer first look the key up in the registry: a hit adds a user to the
 * entry holding that pointer, while a miss builds the OS file system or opened compound file,
 * wraps it, registers the wrapper and stores the entry. Release hands the wrapper back to the page
 * manager and drops the entry when its user count reaches zero. FMutex is held by every method, so
 * a lookup and the registration that may follow it happen as one step.
 */
#include "engine/api/shared_file_systems.h"

#include <algorithm>

#include "engine/errors/error_codes.h"

namespace vexilo::api {

TVxbSharedFileSystems& TVxbSharedFileSystems::Instance() {
  static TVxbSharedFileSystems instance(index::TVxbPageManager::Instance());
  return instance;
}

fs::TvwFileSystem& TVxbSharedFileSystems::Acquire(std::u16string_view directory) {
  const std::lock_guard<std::mutex> guard(FMutex);
  if (fs::TvwFileSystem* registered = FPageManager.GetFileSystem(directory)) {
    for (TEntry& entry : FEntries) {
      if (entry.FFileSystem.get() == registered) ++entry.FUsers;
    }
    return *registered;
  }
  // On a miss the entry is pushed only after AddFileSystem, so an exception from the registration
  // frees the local entry's objects and leaves the list unchanged.
  TEntry entry;
  entry.FOsFileSystem = std::make_unique<fs::TvwOSFileSystem>();
  entry.FOsFileSystem->SetBaseDirectory(directory);
  entry.FFileSystem = std::make_unique<TVxbSerializedFileSystem>(*entry.FOsFileSystem);
  entry.FUsers = 1;
  FPageManager.AddFileSystem(directory, *entry.FFileSystem);
  fs::TvwFileSystem* registered = FPageManager.GetFileSystem(directory);
  // The entry is moved into the vector, but its objects are held by unique_ptr, so the registered
  // wrapper keeps its address when the vector reallocates.
  FEntries.push_back(std::move(entry));
  return *registered;
}

fs::TvwFileSystem* TVxbSharedFileSystems::AcquireContainer(std::u16string_view fileName, bool readOnly, bool exclusive,
                                                           int16_t& error) {
  const std::lock_guard<std::mutex> guard(FMutex);
  if (fs::TvwFileSystem* registered = FPageManager.GetFileSystem(fileName)) {
    if (exclusive) {
      // The lookup's hit is handed back to the page manager before failing, so a refused exclusive
      // request leaves the shared container as it found it.
      FPageManager.ReleaseFileSystem(*registered);
      error = errors::vxbErrFileInUse;
      return nullptr;
    }
    for (TEntry& entry : FEntries) {
      if (entry.FFileSystem.get() == registered) ++entry.FUsers;
    }
    return registered;
  }
  TEntry entry;
  entry.FContainer = std::make_unique<fs::TvwCompoundFileIntf>(std::u16string(fileName));
  entry.FContainer->SetReadOnly(readOnly);
  entry.FContainer->SetExclusive(exclusive);
  // Any std::exception from opening the compound file becomes error 37; the entry is discarded and
  // nothing is registered.
  try {
    entry.FContainer->Open();
  } catch (const std::exception&) {
    error = errors::vxbErrFileNotFound;
    return nullptr;
  }
  entry.FFileSystem = std::make_unique<TVxbSerializedFileSystem>(*entry.FContainer);
  entry.FUsers = 1;
  FPageManager.AddFileSystem(fileName, *entry.FFileSystem);
  fs::TvwFileSystem* registered = FPageManager.GetFileSystem(fileName);
  FEntries.push_back(std::move(entry));
  return registered;
}

void TVxbSharedFileSystems::Release(fs::TvwFileSystem& fileSystem) {
  const std::lock_guard<std::mutex> guard(FMutex);
  FPageManager.ReleaseFileSystem(fileSystem);
  const auto found = std::find_if(FEntries.begin(), FEntries.end(),
                                  [&](const TEntry& entry) { return entry.FFileSystem.get() == &fileSystem; });
  // A file system that is not in the list is still released in the page manager. Erasing an entry
  // destroys FFileSystem before FContainer and FOsFileSystem (reverse declaration order), so the
  // wrapper goes before what it wraps.
  if (found != FEntries.end() && --found->FUsers == 0) FEntries.erase(found);
}

size_t TVxbSharedFileSystems::Count() const {
  const std::lock_guard<std::mutex> guard(FMutex);
  return FEntries.size();
}

}  // namespace vexilo::api
