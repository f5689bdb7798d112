// Zeroed memory for large buffers that are written whole soon after they are made (pictures,
// surfaces). From 2 MB up it is a mapping of whole 2 MB pages at a 2 MB boundary, advised for
// huge pages, so that writing it the first time costs a page fault per 2 MB instead of one per
// 4 KiB; smaller sizes get whole 4 KiB pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// nullptr when there is no memory; *length is what UnmapLargeBlock takes.
std::uint8_t* MapLargeBlock(std::size_t size, std::size_t* length);
void UnmapLargeBlock(std::uint8_t* block, std::size_t length);

struct LargeBlockUnmap {
  std::size_t length = 0;
  void operator()(std::uint8_t* block) const { UnmapLargeBlock(block, length); }
};
using LargeBlockPtr = std::unique_ptr<std::uint8_t, LargeBlockUnmap>;

inline LargeBlockPtr MakeLargeBlock(std::size_t size) {
  std::size_t length = 0;
  std::uint8_t* block = MapLargeBlock(size, &length);
  return LargeBlockPtr(block, LargeBlockUnmap{length});
}
