/*
 * Maps private anonymous memory rounded up to whole pages. From 2 MB up it maps 2 MB extra, unmaps
 * the head and tail so that the kept part starts on a 2 MB boundary, and advises that part for
 * huge pages.
 */
#include "largeblock.h"

#include <sys/mman.h>

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;
std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
}  // namespace

std::uint8_t* MapLargeBlock(std::size_t size, std::size_t* length) {
  const bool huge = size >= kHugePage;
  *length = RoundUp(size ? size : 1, huge ? kHugePage : kPage);
  const std::size_t slack = huge ? kHugePage : 0;  // to find a 2 MB boundary in
  void* mapped = mmap(nullptr, *length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* block = static_cast<std::uint8_t*>(mapped);
  if (huge) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    // Example: a mapping that starts 1 MB past a boundary has a 1 MB head, and the unmapped tail
    // is 2 MB minus 1 MB, also 1 MB.
    const std::size_t head = RoundUp(at, kHugePage) - at;
    if (head) munmap(block, head);
    if (slack - head) munmap(block + head + *length, slack - head);
    block += head;
    madvise(block, *length, MADV_HUGEPAGE);
  }
  return block;
}

void UnmapLargeBlock(std::uint8_t* block, std::size_t length) {
  if (block) munmap(block, length);
}
