#pragma once
// For tests only: reads of the file opened under exactly this path fail from byte offset on, with the
// error code given (an I/O error), or with 0 by finding the file ended there (as when it shrank after it
// was opened). An empty path removes the fault. Programs never call this.

#include <cstdint>
#include <string>

namespace platform::testing {

void setReadFault(const std::string& path, uint64_t offset, int error);

} // namespace platform::testing
