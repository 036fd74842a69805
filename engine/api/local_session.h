// TVxbLocalSession: a session on a database on this machine's files. It owns
// its services object (settings, last error, log) and its catalog, and while
// a database is open it holds the database's file system (shared with the
// other sessions of the process on the same directory, see
// shared_file_systems.h).
//
// Life: Initialize (services with a random station number and its decimal
// text as the station name, log level 0, the catalog) -> the caller sets the
// catalog's location and open flags -> OpenDb -> work through the catalog ->
// CloseDb (the session may open a database again) -> Uninitialize.
//
// Opening a database (OpenDb) decides its kind from the location:
//   - an existing file: a compound file (fs/compound/compound_file_intf.h)
//     is a single-file database; the control file of a directory, or any
//     other file, opens the directory that holds it;
//   - no such file or directory: with an extension, engine error 37; without
//     one, the single-file database of that name with ".vxbd" added (37 when
//     there is none);
//   - an existing directory, or the empty location (the working directory):
//     a directory database, whose control file is written when missing.
// A single-file database's tables are named from the container's root (the
// catalog's location is empty); their lock, move and redo files live in the
// directory that holds the database file, named "<file>!<table>" with their
// extensions, since byte-range locks and other processes need real files.
// The compound file is shared by every session of the process on it; one
// that asks for it exclusively while another has it open gets error 130.
// Every failure leaves nothing acquired.
//
// Results: 0 or the negated engine error, recorded as the session's last
// error; exceptions from below are turned into numbers here.
//
// Used by one thread at a time (the catalog's unlock thread aside, which only
// reaches the catalog's tables).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/api/catalog.h"
#include "engine/api/session.h"
#include "engine/api/session_services.h"
#include "engine/api/shared_file_systems.h"

namespace vexilo::api {

class TVxbLocalSession : public TVxbSession {
 public:
  // A session whose databases' file systems come from `fileSystems` (not
  // owned; the process's list by default).
  explicit TVxbLocalSession(TVxbSharedFileSystems& fileSystems = TVxbSharedFileSystems::Instance());
  // Uninitialises the session.
  ~TVxbLocalSession() override;

  bool GetIsOpen() const override;
  int16_t Initialize(int16_t sessionHdl) override;
  void Uninitialize() override;

  // Opens the database at the catalog's location: 0 or the negated error.
  int16_t OpenDb();
  // Closes the catalog and gives the file systems back; 0.
  int16_t CloseDb();

  // Set by Initialize, gone after Uninitialize.
  TVxbSessionServices* Services() const { return FServices.get(); }
  TVxbCatalog* Catalog() const { return FCatalog.get(); }
  int16_t Handle() const { return FHandle; }

  // The settings the engine's callers give a session.
  void SetSettings(bool caseSensitive, bool autoCreateIndexes, int32_t lockingTimeout);

  // Interrupting long operations.
  bool StopPrg = false;
  bool CtrlU = false;
  bool MustBreak = true;
  // Whether the user asked to break off (CtrlU set).
  bool UserBreak() const { return CtrlU; }

 private:
  // Gives back the file systems the session holds.
  void CloseServices();
  int16_t OpenDirectory(const std::u16string& directory);
  // Opens the single-file database `fileName` (absolute); `given` names it
  // in messages.
  int16_t OpenSingleFile(const std::u16string& given, const std::u16string& fileName);

  TVxbSharedFileSystems& FFileSystems;
  int16_t FHandle = 0;
  std::unique_ptr<TVxbSessionServices> FServices;
  std::unique_ptr<TVxbCatalog> FCatalog;
  fs::TvwFileSystem* FFileSystem = nullptr;
  // The directory of a single-file database, for its lock files.
  fs::TvwFileSystem* FLockFileSystem = nullptr;
};

}  // namespace vexilo::api
