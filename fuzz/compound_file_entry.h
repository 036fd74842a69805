// The compound file's reader under arbitrary containers: one input is the
// whole image of a single-file database. It is written to a file and opened;
// every directory is listed and every file in it read whole; then a file is
// made, written over several tiles, read back, cut and deleted, and a
// directory made and removed, as the engine would.
//
// Input layout: the container image itself (compound_layout.h describes it:
// the header and FAT in tile 0, the root directory from tile 1).
//
// Whatever the image holds, opening either refuses it (an input/output or
// compound-file error) or gives a container whose every walk ends: no crash,
// no loop, no read beyond what the container has, no broken contract. A
// damaged container may refuse any later step with an error; nothing else
// is promised of it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fs/compound/compound_file_intf.h"
#include "fs/fs_errors.h"
#include "fs/text.h"

namespace vexilo::fuzz {

namespace detail {

// Lists `directory` and reads every file below it; at most `depth` levels.
inline void ReadTree(fs::TvwCompoundFileIntf& container, const std::u16string& directory, int depth,
                     std::vector<char>& buffer) {
  std::vector<fs::TvwFindFileRec> found;
  fs::TvwFindFileRec rec;
  std::vector<std::pair<std::u16string, bool>> entries;
  for (bool more = container.FindFirstFile(directory + u"\\*", fs::kAttrDirectory, rec); more && entries.size() < 1000;
       more = container.FindNextFile(rec)) {
    entries.emplace_back(rec.Name, (rec.Attr & fs::kAttrDirectory) != 0);
  }
  container.FindFileClose(rec);
  for (const auto& [name, isDirectory] : entries) {
    const std::u16string path = directory + u"\\" + name;
    if (isDirectory) {
      if (depth > 0) ReadTree(container, path, depth - 1, buffer);
      continue;
    }
    const int32_t handle = container.OpenFile(path, fs::kOpenRead | fs::kShareDenyNone);
    if (handle < 0) continue;
    try {
      const int64_t size = container.GetFileSize(handle);
      for (int64_t pos = 0; pos < size;) {
        const int32_t read = container.FileRead(handle, pos, buffer.data(), static_cast<int32_t>(buffer.size()));
        if (read <= 0) break;
        pos += read;
      }
    } catch (const fs::EvwFileSystemError&) {
    }
    container.CloseFile(handle);
  }
}

}  // namespace detail

inline int RunCompoundFile(const std::string& directory, const uint8_t* data, size_t size) {
  const std::string path = directory + "/fuzz.vxbd";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  fs::TvwCompoundFileIntf container(fs::u16(path));
  try {
    container.Open();
  } catch (const fs::EvwFileSystemError&) {
    return 0;
  }
  std::vector<char> buffer(20000);
  try {
    detail::ReadTree(container, u"", 3, buffer);
    const int32_t handle = container.CreateFile(u"\\fuzz-new.vxbt");
    if (handle >= 0) {
      for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(i * 7);
      container.FileWrite(handle, 0, buffer.data(), static_cast<int32_t>(buffer.size()));
      container.FileRead(handle, 5000, buffer.data(), 10000);
      container.SetFileSize(handle, 3000);
      container.FileWrite(handle, 3000, buffer.data(), 9000);
      container.CloseFile(handle);
      container.RenameFile(u"\\fuzz-new.vxbt", u"\\fuzz-renamed.vxbt");
      container.DeleteFile(u"\\fuzz-renamed.vxbt");
    }
    if (container.CreateDir(u"\\fuzz-dir")) container.RemoveDir(u"\\fuzz-dir");
    detail::ReadTree(container, u"", 3, buffer);
  } catch (const fs::EvwFileSystemError&) {
  }
  try {
    container.Close();
  } catch (const fs::EvwFileSystemError&) {
  }
  return 0;
}

}  // namespace vexilo::fuzz
