// Formats, their memory layout and the YUV conversion constants.
#pragma once

#include <cstddef>
#include <thread>

#include "d3d9.h"

namespace d3d9_formats {

inline bool IsRgb(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8; }
inline bool IsYuv(D3DFORMAT f) { return f == D3DFMT_YV12 || f == D3DFMT_NV12; }
inline bool IsPowerOfTwo(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// Bytes per row of the first plane: 4 bytes per RGB pixel, 1 per luma sample; rows start on
// 16-byte boundaries so that the chroma rows (half a pitch) stay aligned too.
inline UINT Pitch(D3DFORMAT f, UINT width) {
  const UINT bytes = IsRgb(f) ? width * 4 : width;
  return (bytes + 15u) & ~15u;
}

// Chroma rows of a planar YUV surface (an odd height keeps its last half row).
inline UINT ChromaRows(UINT height) { return (height + 1) / 2; }

// From 1280 x 720 on, one core converts a frame too slowly to leave time for drawing: the
// frame's conversion takes a second thread where the processor has a second core.
inline bool ConvertsOnTwoThreads(UINT width, UINT height) {
  return static_cast<unsigned long>(width) * height >= 1280ul * 720ul && std::thread::hardware_concurrency() > 1;
}

// Where the planes of a YUV block lie (LockRect's layout, see d3d9.h): the Y plane at the whole
// pitch; then YV12's V plane and U plane at half the pitch, V first, or NV12's one plane of
// interleaved U and V at the whole pitch. Each chroma plane has ChromaRows rows.
struct YuvPlanes {
  std::size_t y, u, v;  // where each plane starts; NV12's V is the byte after each U
  UINT lumaPitch;
  UINT chromaPitch;
};
inline YuvPlanes YuvLayout(D3DFORMAT f, UINT pitch, UINT height) {
  const std::size_t chroma = static_cast<std::size_t>(pitch) * height;
  if (f == D3DFMT_NV12) return {0, chroma, chroma + 1, pitch, pitch};
  const std::size_t planeSize = static_cast<std::size_t>(pitch / 2) * ChromaRows(height);
  return {0, chroma + planeSize, chroma, pitch, pitch / 2};
}

// Size of the whole block LockRect hands out (planes one after another, see d3d9.h).
inline std::size_t BlockSize(D3DFORMAT f, UINT width, UINT height) {
  const std::size_t pitch = Pitch(f, width);
  if (IsRgb(f)) return pitch * height;
  return pitch * height + pitch * ChromaRows(height);  // two half-pitch planes, or one interleaved
}

// YUV to RGB for normalised values: rgb = matrix x (yuv - offset), matrix column-major.
struct YuvConversion {
  float matrix[9];
  float offset[3];
};

// BT.709 when asked for, or by default for HD heights; BT.601 otherwise.
inline bool IsBt709(const YuvColorInfo& info, UINT height) {
  return info.matrix == YuvMatrix::Bt709 || (info.matrix == YuvMatrix::Automatic && height >= 720);
}

inline YuvConversion MakeYuvConversion(const YuvColorInfo& info, UINT height) {
  const bool bt709 = IsBt709(info, height);
  const float kr = bt709 ? 0.2126f : 0.299f;
  const float kb = bt709 ? 0.0722f : 0.114f;
  const float kg = 1.0f - kr - kb;
  const float ys = info.fullRange ? 1.0f : 255.0f / 219.0f;
  const float cs = info.fullRange ? 1.0f : 255.0f / 224.0f;
  const float crR = 2.0f * (1.0f - kr) * cs;
  const float cbG = -2.0f * kb * (1.0f - kb) / kg * cs;
  const float crG = -2.0f * kr * (1.0f - kr) / kg * cs;
  const float cbB = 2.0f * (1.0f - kb) * cs;
  YuvConversion c{{ys, ys, ys, 0.0f, cbG, cbB, crR, crG, 0.0f},
                  {info.fullRange ? 0.0f : 16.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f}};
  return c;
}

}  // namespace d3d9_formats
