#include "YuvToRgb.h"

#include <algorithm>
#include <cmath>

namespace {

struct Coefficients {
  std::int32_t y, rv, gu, gv, bu, r0, g0, b0;
};

// One row of pixels from its luma and its chroma at every column; a vector unit's version
// where the processor has one. (ThreadSanitizer cannot run the chooser, which the loader calls
// before the sanitizer is set up: its builds keep one version.)
#if defined(__SANITIZE_THREAD__)
#define OV_VECTOR_VERSIONS
#else
#define OV_VECTOR_VERSIONS __attribute__((target_clones("avx2", "default")))
#endif
OV_VECTOR_VERSIONS void StoreRow(const std::uint8_t* luma, const std::int32_t* us, const std::int32_t* vs,
                                 unsigned width, const Coefficients& k, std::uint32_t* line) {
  for (unsigned x = 0; x < width; ++x) {
    const std::int32_t l = k.y * luma[x];
    const std::int32_t r = std::clamp((l + k.rv * vs[x] + k.r0) >> 20, 0, 255);
    const std::int32_t g = std::clamp((l + k.gu * us[x] + k.gv * vs[x] + k.g0) >> 20, 0, 255);
    const std::int32_t b = std::clamp((l + k.bu * us[x] + k.b0) >> 20, 0, 255);
    line[x] = 0xFF000000u | static_cast<std::uint32_t>(r << 16 | g << 8 | b);
  }
}

}  // namespace

void YuvToRgb::MakeTaps(unsigned size, unsigned chromaSize, std::vector<Tap>& taps) {
  taps.resize(size);
  const float scale = static_cast<float>(chromaSize) / static_cast<float>(size);
  for (unsigned i = 0; i < size; ++i) {
    // The luma texel's centre in chroma texels, less half a texel: where linear filtering
    // starts between two texels.
    const float at = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
    const float floor = std::floor(at);
    const int first = static_cast<int>(floor);
    const int last = static_cast<int>(chromaSize) - 1;
    taps[i] = Tap{static_cast<unsigned>(std::clamp(first, 0, last)), static_cast<unsigned>(std::clamp(first + 1, 0, last)),
                  at - floor};
  }
}

void YuvToRgb::Convert(D3DFORMAT format, const std::uint8_t* block, unsigned pitch, unsigned width, unsigned height,
                       const d3d9_formats::YuvConversion& c, std::uint32_t* out) {
  const unsigned chromaWidth = (width + 1) / 2;
  const unsigned chromaHeight = d3d9_formats::ChromaRows(height);
  // (the taps depend on the size alone)
  if (columns_.size() != width) MakeTaps(width, chromaWidth, columns_);
  if (rows_.size() != height) MakeTaps(height, chromaHeight, rows_);

  const bool interleaved = format == D3DFMT_NV12;
  const d3d9_formats::YuvPlanes layout = d3d9_formats::YuvLayout(format, pitch, height);
  const unsigned chromaPitch = layout.chromaPitch;
  const std::uint8_t* uPlane = block + layout.u;  // NV12: U and V interleaved
  const std::uint8_t* vPlane = block + layout.v;

  // In 8-bit levels, with the offset folded in: r = ys*y + rv*v + r0, and so on; evaluated in
  // fixed point with 20 fraction bits, chroma carrying 8 of its own (ample for 8-bit output,
  // the same as the GPU's filter weights).
  const float ys = c.matrix[0], gu = c.matrix[4], bu = c.matrix[5], rv = c.matrix[6], gv = c.matrix[7];
  const float yOffset = -ys * c.offset[0];
  constexpr float kOne = 1 << 20, kChroma = kOne / 256.0f;
  auto fixed = [](float v) { return static_cast<std::int32_t>(std::lround(v)); };
  Coefficients k;
  k.y = fixed(ys * kOne), k.rv = fixed(rv * kChroma), k.gu = fixed(gu * kChroma), k.gv = fixed(gv * kChroma),
  k.bu = fixed(bu * kChroma);
  // 255 * offset, plus a half level for rounding.
  k.r0 = fixed((255.0f * (yOffset - rv * c.offset[2]) + 0.5f) * kOne);
  k.g0 = fixed((255.0f * (yOffset - gu * c.offset[1] - gv * c.offset[2]) + 0.5f) * kOne);
  k.b0 = fixed((255.0f * (yOffset - bu * c.offset[1]) + 0.5f) * kOne);

  // Rows first .. last - 1, with one thread's row buffers.
  auto convertRows = [&](unsigned first, unsigned last, Scratch& s) {
    s.cu.resize(chromaWidth);
    s.cv.resize(chromaWidth);
    s.u.resize(width);
    s.v.resize(width);
    for (unsigned y = first; y < last; ++y) {
      const Tap row = rows_[y];
      // Chroma of this row: the vertical blend of its two chroma rows, then the horizontal one.
      const std::size_t top = static_cast<std::size_t>(row.first) * chromaPitch;
      const std::size_t bottom = static_cast<std::size_t>(row.second) * chromaPitch;
      const std::uint8_t* uTop = uPlane + top;
      const std::uint8_t* uBottom = uPlane + bottom;
      const std::uint8_t* vTop = vPlane + top;
      const std::uint8_t* vBottom = vPlane + bottom;
      const unsigned step = interleaved ? 2 : 1;
      const float w = row.weight;
      for (unsigned x = 0; x < chromaWidth; ++x) {
        const float ut = uTop[x * step], ub = uBottom[x * step], vt = vTop[x * step], vb = vBottom[x * step];
        s.cu[x] = ut + (ub - ut) * w;
        s.cv[x] = vt + (vb - vt) * w;
      }
      for (unsigned x = 0; x < width; ++x) {
        const Tap col = columns_[x];
        const float cu = s.cu[col.first] + (s.cu[col.second] - s.cu[col.first]) * col.weight;
        const float cv = s.cv[col.first] + (s.cv[col.second] - s.cv[col.first]) * col.weight;
        s.u[x] = static_cast<std::int32_t>(cu * 256.0f + 0.5f);
        s.v[x] = static_cast<std::int32_t>(cv * 256.0f + 0.5f);
      }
      const std::uint8_t* luma = block + layout.y + static_cast<std::size_t>(y) * layout.lumaPitch;
      StoreRow(luma, s.u.data(), s.v.data(), width, k, out + static_cast<std::size_t>(y) * width);
    }
  };

  // A large frame: the lower half on the helper thread (no helper to be had: all here).
  if (d3d9_formats::ConvertsOnTwoThreads(width, height)) {
    const unsigned middle = height / 2;
    if (helper_.Start([&] { convertRows(middle, height, scratch_[1]); })) {
      convertRows(0, middle, scratch_[0]);
      helper_.Wait();
      return;
    }
  }
  convertRows(0, height, scratch_[0]);
}
