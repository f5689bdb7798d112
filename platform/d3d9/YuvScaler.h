// Planar YUV (YV12, NV12) to X8R8G8B8 at another size, area-filtered: a frame shown much
// smaller than its size is sampled from such a copy. Each plane is scaled to the new size
// (4:4:4), then turned to RGB there: the same as one swscale call with full chroma, at less cost.
#pragma once

#include <cstdint>
#include <vector>

#include "D3D9Formats.h"

struct SwsContext;

class YuvScaler {
 public:
  YuvScaler() = default;
  ~YuvScaler();
  YuvScaler(const YuvScaler&) = delete;
  YuvScaler& operator=(const YuvScaler&) = delete;

  // block: the surface's memory (LockRect's layout) with the given first-plane pitch; out:
  // outWidth * outHeight pixels, rows from the top. A large frame is scaled on two threads.
  // False when swscale refuses.
  bool Convert(D3DFORMAT format, const std::uint8_t* block, unsigned pitch, unsigned width, unsigned height,
               const YuvColorInfo& info, unsigned outWidth, unsigned outHeight, std::uint32_t* out);

 private:
  // The context for these sizes, formats and colours (made anew when one changes).
  bool Prepare(D3DFORMAT format, unsigned width, unsigned height, const YuvColorInfo& info, unsigned outWidth,
               unsigned outHeight);

  SwsContext* context_ = nullptr;  // the planes to 4:4:4 at the new size
  SwsContext* toRgb_ = nullptr;    // 4:4:4 to BGRA, same size
  std::vector<std::uint8_t> planar_;
  unsigned planarStride_ = 0;
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  unsigned width_ = 0, height_ = 0, outWidth_ = 0, outHeight_ = 0;
  bool bt709_ = false;
  bool fullRange_ = false;
};
