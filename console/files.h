// Bytes to and from file descriptors, the one place that retries what a signal
// interrupted: the console's output, the studies' tables and plots, the command
// line's texts.
#pragma once

#include <cstddef>
#include <string_view>

namespace console::platform {

// Writes every byte, again after a signal and, on a descriptor left non-blocking,
// once it takes more. False on a real failure (errno tells). Safe in a signal
// handler.
bool WriteAll(int fd, const char* data, std::size_t size);
inline bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

// Reads up to `size` bytes, again after a signal: the count, 0 at the end, -1 on a
// failure (errno tells).
long ReadSome(int fd, char* buffer, std::size_t size);

}  // namespace console::platform
