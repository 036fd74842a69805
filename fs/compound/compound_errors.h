// EvwCompoundFileError: what a compound file raises when its own rules are
// broken — a damaged container (a chain that leaves the container or runs
// short, a header or FAT that cannot be right), a tile that cannot be
// written, or a lock protocol used out of order. The code is the
// operating-system error behind it, or 0.
#pragma once

#include <cstdint>
#include <string>

#include "fs/fs_errors.h"

namespace vexilo::fs {

class EvwCompoundFileError : public EvwInOutError {
 public:
  explicit EvwCompoundFileError(std::u16string message, int32_t code = 0) : EvwInOutError(std::move(message), code) {}
};

}  // namespace vexilo::fs
