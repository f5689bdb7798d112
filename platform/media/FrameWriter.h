// Writes decoded pictures into the allocator-presenter's surfaces: a plain copy when the
// surface has the picture's own layout, a swscale conversion otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FfmpegTypes.h"
#include "d3d9.h"

struct SwsContext;

// The planar YUV format the renderer offers first for pictures of this pixel format: NV12
// for nv12, YV12 for everything else (converted when it is not 4:2:0 planar).
D3DFORMAT YuvFormatFor(AVPixelFormat format);
// How the YUV values of the picture are to be read.
YuvColorInfo ColorInfoOf(const AVFrame* frame);

// How a picture is turned to stand upright: its pixel (p, q) lands at
// (xp * p + xq * q, yp * p + yq * q), shifted so that the upright picture starts at (0, 0).
// Each factor is -1, 0 or 1, so this is a number of quarter turns, perhaps mirrored.
struct Orientation {
  int xp = 1, xq = 0, yp = 0, yq = 1;
  bool IsIdentity() const { return xp == 1 && yq == 1; }
  bool SwapsSides() const { return xp == 0; }
  // The upright size of a picture of this size.
  SIZE Upright(int width, int height) const { return SwapsSides() ? SIZE{height, width} : SIZE{width, height}; }
};
// The orientation nearest to a display matrix (libavutil's layout, 16.16 fixed point);
// upright for a null or degenerate matrix.
Orientation OrientationOf(const std::int32_t* matrix);

class FrameWriter {
 public:
  FrameWriter() = default;
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Renderer thread: the format of the surfaces from now on.
  void SetFormat(D3DFORMAT format) { format_ = format; }
  D3DFORMAT Format() const { return format_; }
  // Renderer thread: how pictures are turned before they are written.
  void SetOrientation(const Orientation& orientation) { orientation_ = orientation; }

  // Renderer thread: locks the surface, writes the picture (turned upright) into its
  // top-left corner, unlocks it. Adds the nanoseconds spent converting and copying/unlocking.
  HRESULT Write(const AVFrame* frame, IDirect3DSurface9* surface, std::uint64_t* convertNs,
                std::uint64_t* uploadNs);

 private:
  bool CopiesDirectly(AVPixelFormat source) const;
  bool Convert(const AVFrame* frame, int width, int height, std::uint8_t* const planes[4], const int strides[4]);
  // Writes the picture's planes, in the surface's format, turned into the surface's planes
  // (copied row by row when upright).
  void Turn(const std::uint8_t* const from[4], const int fromStrides[4], int width, int height,
            std::uint8_t* const planes[4], const int strides[4]) const;
  // Whether swscale can write pictures of this width straight into the surface.
  bool ConvertsInPlace(int width) const;
  // A picture of this size in the surface's format, for conversions that are turned afterwards.
  void ScratchPlanes(int width, int height, std::uint8_t* planes[4], int strides[4]);

  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  Orientation orientation_;
  SwsContext* scaler_ = nullptr;
  std::uint8_t* scratch_ = nullptr;  // av_malloc'd
  std::size_t scratchSize_ = 0;
};
