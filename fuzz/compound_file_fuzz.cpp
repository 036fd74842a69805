// libFuzzer target: the compound file's reader (header, FAT, directories,
// chains) under arbitrary containers (see compound_file_entry.h). The
// committed corpus is in corpus/compound_file; the unit tests run it through
// the same entry.
#include <cstddef>
#include <cstdint>

#include "fuzz/compound_file_entry.h"
#include "fuzz/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vexilo::fuzz::ScratchDir dir;
  return vexilo::fuzz::RunCompoundFile(dir.Path(), data, size);
}
