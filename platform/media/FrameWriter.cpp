#include "FrameWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "D3D9Formats.h"

namespace {
using Clock = std::chrono::steady_clock;
std::uint64_t Ns(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count();
}

// What swscale may write past the end of a row: up to 15 RGB pixels.
constexpr std::size_t kRowOverrun = 64;

void CopyPlane(std::uint8_t* dst, int dstPitch, const std::uint8_t* src, int srcPitch, int bytes, int rows) {
  for (int y = 0; y < rows; ++y) std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * dstPitch,
                                             src + static_cast<std::ptrdiff_t>(y) * srcPitch, bytes);
}

// A plane turned: element (p, q) of the source lands at (xp * p + xq * q, yp * p + yq * q)
// plus the shift that keeps the result at (0, 0). Result (x, y) reads the source at
// origin + x * stepX + y * stepY (the inverse of a signed permutation is its transpose).
struct PlaneTurn {
  const std::uint8_t* origin;
  std::ptrdiff_t stepX, stepY;
  std::uint8_t* dst;
  std::ptrdiff_t dstPitch;
  SIZE out;

  PlaneTurn(const Orientation& o, std::ptrdiff_t size, const std::uint8_t* src, int srcPitch, int width, int height,
            std::uint8_t* d, int pitch)
      : stepX(o.xp * size + o.xq * static_cast<std::ptrdiff_t>(srcPitch)),
        stepY(o.yp * size + o.yq * static_cast<std::ptrdiff_t>(srcPitch)),
        dst(d),
        dstPitch(pitch),
        out(o.Upright(width, height)) {
    const std::ptrdiff_t p0 = (o.xp < 0 || o.yp < 0) ? width - 1 : 0;
    const std::ptrdiff_t q0 = (o.xq < 0 || o.yq < 0) ? height - 1 : 0;
    origin = src + q0 * srcPitch + p0 * size;
  }

  // The result's elements in [x0, x1) x [y0, y1), one by one.
  template <typename T>
  void Copy(int x0, int x1, int y0, int y1) const {
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* s = origin + y * stepY + x0 * stepX;
      std::uint8_t* d = dst + y * dstPitch + x0 * static_cast<std::ptrdiff_t>(sizeof(T));
      for (int x = x0; x < x1; ++x, s += stepX, d += sizeof(T)) {
        T v;
        std::memcpy(&v, s, sizeof(T));
        std::memcpy(d, &v, sizeof(T));
      }
    }
  }
};

#if defined(__SSE2__)
// A byte plane turned a quarter: 8 x 8 blocks transposed in registers. A block's source
// rows are the result's columns; each holds 8 neighbouring source columns, which are 8
// result rows, upwards or downwards. This is the block whose top-left result element is (bx, by).
void TurnBlock(const PlaneTurn& t, int bx, int by) {
  const bool down = t.stepY > 0;                  // the source column grows with the result row
  const int firstColumnRow = down ? by : by + 7;  // result row of the block's lowest source column
  __m128i r[8];
  for (int i = 0; i < 8; ++i)
    r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.origin + (bx + i) * t.stepX + firstColumnRow * t.stepY));
  const __m128i b0 = _mm_unpacklo_epi8(r[0], r[1]), b1 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i b2 = _mm_unpacklo_epi8(r[4], r[5]), b3 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i c0 = _mm_unpacklo_epi16(b0, b1), c1 = _mm_unpackhi_epi16(b0, b1);
  const __m128i c2 = _mm_unpacklo_epi16(b2, b3), c3 = _mm_unpackhi_epi16(b2, b3);
  const __m128i pairs[4] = {_mm_unpacklo_epi32(c0, c2), _mm_unpackhi_epi32(c0, c2), _mm_unpacklo_epi32(c1, c3),
                            _mm_unpackhi_epi32(c1, c3)};
  for (int k = 0; k < 8; ++k) {
    const __m128i column = (k % 2) ? _mm_unpackhi_epi64(pairs[k / 2], pairs[k / 2]) : pairs[k / 2];
    const int y = down ? firstColumnRow + k : firstColumnRow - k;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(t.dst + y * t.dstPitch + bx), column);
  }
}

void TurnQuarterBytes(const PlaneTurn& t) {
  const int blocksX = t.out.cx / 8 * 8, blocksY = t.out.cy / 8 * 8;
  constexpr int kTile = 64;  // blocks go in tiles that stay in the cache
  for (int ty = 0; ty < blocksY; ty += kTile)
    for (int tx = 0; tx < blocksX; tx += kTile)
      for (int by = ty; by < std::min(ty + kTile, blocksY); by += 8)
        for (int bx = tx; bx < std::min(tx + kTile, blocksX); bx += 8) TurnBlock(t, bx, by);
  t.Copy<std::uint8_t>(blocksX, t.out.cx, 0, t.out.cy);
  t.Copy<std::uint8_t>(0, blocksX, blocksY, t.out.cy);
}
#endif

// Copies a plane of width x height elements of type T into the result, turned.
template <typename T>
void TurnPlane(const Orientation& o, const std::uint8_t* src, int srcPitch, int width, int height, std::uint8_t* dst,
               int dstPitch) {
  if (o.IsIdentity())
    return CopyPlane(dst, dstPitch, src, srcPitch, width * static_cast<int>(sizeof(T)), height);
  const PlaneTurn t(o, sizeof(T), src, srcPitch, width, height, dst, dstPitch);
#if defined(__SSE2__)
  if (sizeof(T) == 1 && o.SwapsSides()) return TurnQuarterBytes(t);
#endif
  // In tiles so that the source rows read stay in the cache.
  constexpr int kTile = 64;
  for (int ty = 0; ty < t.out.cy; ty += kTile)
    for (int tx = 0; tx < t.out.cx; tx += kTile)
      t.Copy<T>(tx, std::min<int>(tx + kTile, t.out.cx), ty, std::min<int>(ty + kTile, t.out.cy));
}

int Sign(std::int64_t v) { return (v > 0) - (v < 0); }

// Planar 4:2:0 surfaces have even sizes. A picture of an odd size repeats its last luma column
// and row into the one beside it, so that the whole surface is the picture (its chroma covers
// that column and row already).
void RepeatLumaEdges(std::uint8_t* luma, int pitch, SIZE picture, int surfaceWidth, int surfaceRows) {
  if (picture.cx <= 0 || picture.cy <= 0) return;
  const int width = std::min<int>(picture.cx + 1, surfaceWidth);
  if (picture.cx < surfaceWidth)
    for (int y = 0; y < picture.cy; ++y) {
      std::uint8_t* row = luma + static_cast<std::ptrdiff_t>(y) * pitch;
      row[picture.cx] = row[picture.cx - 1];
    }
  if (picture.cy < surfaceRows)
    std::memcpy(luma + static_cast<std::ptrdiff_t>(picture.cy) * pitch,
                luma + static_cast<std::ptrdiff_t>(picture.cy - 1) * pitch, static_cast<std::size_t>(width));
}

bool IsFullRangeFormat(int format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
         format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}
}  // namespace

D3DFORMAT YuvFormatFor(AVPixelFormat format) { return format == AV_PIX_FMT_NV12 ? D3DFMT_NV12 : D3DFMT_YV12; }

YuvColorInfo ColorInfoOf(const AVFrame* frame) {
  YuvColorInfo info;
  switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
      info.matrix = YuvMatrix::Bt709;
      break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_SMPTE240M:
      info.matrix = YuvMatrix::Bt601;
      break;
    default:
      info.matrix = YuvMatrix::Automatic;
  }
  info.fullRange = frame->color_range == AVCOL_RANGE_JPEG || IsFullRangeFormat(frame->format);
  return info;
}

Orientation OrientationOf(const std::int32_t* matrix) {
  if (!matrix) return {};
  // p' = a * p + c * q, q' = b * p + d * q; the larger pair decides between a turn by a
  // multiple of 180 degrees and a quarter turn, their signs decide the direction and mirroring.
  const std::int64_t a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
  Orientation o;
  if (std::llabs(a) + std::llabs(d) >= std::llabs(b) + std::llabs(c)) {
    o = {Sign(a), 0, 0, Sign(d)};
  } else {
    o = {0, Sign(c), Sign(b), 0};
  }
  if ((o.xp == 0 && o.xq == 0) || (o.yp == 0 && o.yq == 0)) return {};
  return o;
}

FrameWriter::~FrameWriter() {
  sws_freeContext(scaler_);
  av_free(scratch_);
}

bool FrameWriter::CopiesDirectly(AVPixelFormat source) const {
  if (format_ == D3DFMT_YV12) return source == AV_PIX_FMT_YUV420P || source == AV_PIX_FMT_YUVJ420P;
  if (format_ == D3DFMT_NV12) return source == AV_PIX_FMT_NV12;
  return false;
}

bool FrameWriter::ConvertsInPlace(int width) const {
  // swscale writes RGB rows in blocks of 16 pixels, up to 15 pixels past a row's end: in the
  // surface that would reach past its last row.
  return format_ != D3DFMT_X8R8G8B8 || width % 16 == 0;
}

bool FrameWriter::Convert(const AVFrame* frame, int width, int height, std::uint8_t* const planes[4],
                          const int strides[4]) {
  AVPixelFormat target = AV_PIX_FMT_BGR0;  // X8R8G8B8: B, G, R, X in memory
  if (format_ == D3DFMT_YV12) target = AV_PIX_FMT_YUV420P;
  if (format_ == D3DFMT_NV12) target = AV_PIX_FMT_NV12;
  scaler_ = sws_getCachedContext(scaler_, width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                                 target, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) return false;
  const YuvColorInfo info = ColorInfoOf(frame);
  const bool bt709 = d3d9_formats::IsBt709(info, static_cast<UINT>(frame->height));
  const int* coefficients = sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
  const bool rgbOut = target == AV_PIX_FMT_BGR0;
  sws_setColorspaceDetails(scaler_, coefficients, info.fullRange ? 1 : 0, coefficients, rgbOut ? 1 : 0, 0,
                           1 << 16, 1 << 16);
  const int rows = sws_scale(scaler_, frame->data, frame->linesize, 0, height, planes, strides);
  return rows > 0;
}

void FrameWriter::ScratchPlanes(int width, int height, std::uint8_t* planes[4], int strides[4]) {
  const auto align = [](int bytes) { return (bytes + 63) & ~63; };
  const int chromaRows = (height + 1) / 2;
  strides[0] = align(format_ == D3DFMT_X8R8G8B8 ? width * 4 : width);
  strides[1] = format_ == D3DFMT_YV12 ? align((width + 1) / 2) : format_ == D3DFMT_NV12 ? align(width + 1) : 0;
  strides[2] = format_ == D3DFMT_YV12 ? strides[1] : 0;
  strides[3] = 0;
  const std::size_t luma = static_cast<std::size_t>(strides[0]) * height;
  const std::size_t chroma = static_cast<std::size_t>(strides[1]) * chromaRows;
  const std::size_t size = luma + 2 * chroma + kRowOverrun;
  if (size > scratchSize_) {
    av_free(scratch_);
    scratch_ = static_cast<std::uint8_t*>(av_malloc(size));
    scratchSize_ = scratch_ ? size : 0;
  }
  planes[0] = scratch_;
  planes[1] = scratch_ && strides[1] ? scratch_ + luma : nullptr;
  planes[2] = scratch_ && strides[2] ? scratch_ + luma + chroma : nullptr;
  planes[3] = nullptr;
}

void FrameWriter::Turn(const std::uint8_t* const from[4], const int fromStrides[4], int width, int height,
                       std::uint8_t* const planes[4], const int strides[4]) const {
  const Orientation& o = orientation_;
  const int chromaWidth = (width + 1) / 2;
  const int chromaRows = (height + 1) / 2;
  if (format_ == D3DFMT_X8R8G8B8) {
    TurnPlane<std::uint32_t>(o, from[0], fromStrides[0], width, height, planes[0], strides[0]);
    return;
  }
  TurnPlane<std::uint8_t>(o, from[0], fromStrides[0], width, height, planes[0], strides[0]);
  if (format_ == D3DFMT_NV12) {
    TurnPlane<std::uint16_t>(o, from[1], fromStrides[1], chromaWidth, chromaRows, planes[1], strides[1]);
  } else {
    TurnPlane<std::uint8_t>(o, from[1], fromStrides[1], chromaWidth, chromaRows, planes[1], strides[1]);
    TurnPlane<std::uint8_t>(o, from[2], fromStrides[2], chromaWidth, chromaRows, planes[2], strides[2]);
  }
}

HRESULT FrameWriter::Write(const AVFrame* frame, IDirect3DSurface9* surface, std::uint64_t* convertNs,
                           std::uint64_t* uploadNs) {
  if (!frame || !surface) return E_POINTER;
  D3DSURFACE_DESC desc{};
  HRESULT hr = surface->GetDesc(&desc);
  if (FAILED(hr)) return hr;
  if (desc.Format != format_) return D3DERR_WRONGTEXTUREFORMAT;
  const auto t0 = Clock::now();
  D3DLOCKED_RECT locked{};
  hr = surface->LockRect(&locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  auto* bits = static_cast<std::uint8_t*>(locked.pBits);
  const int pitch = locked.Pitch;
  const int surfaceRows = static_cast<int>(desc.Height);
  // The part of the picture that fits the surface once it is upright.
  const SIZE room = orientation_.Upright(static_cast<int>(desc.Width), surfaceRows);
  const int width = std::min(frame->width, static_cast<int>(room.cx));
  const int height = std::min(frame->height, static_cast<int>(room.cy));

  // The planes of the surface, in libav's order (Y, U, V) for the formats we write.
  std::uint8_t* planes[4] = {bits, nullptr, nullptr, nullptr};
  int strides[4] = {pitch, 0, 0, 0};
  if (format_ == D3DFMT_YV12 || format_ == D3DFMT_NV12) {
    const d3d9_formats::YuvPlanes layout =
        d3d9_formats::YuvLayout(format_, static_cast<UINT>(pitch), static_cast<UINT>(surfaceRows));
    planes[1] = bits + layout.u;
    strides[1] = static_cast<int>(layout.chromaPitch);
    if (format_ == D3DFMT_YV12) {
      planes[2] = bits + layout.v;
      strides[2] = static_cast<int>(layout.chromaPitch);
    }
  }

  bool written = true;
  std::uint64_t converting = 0;
  const bool direct = CopiesDirectly(static_cast<AVPixelFormat>(frame->format));
  if (direct) {
    Turn(frame->data, frame->linesize, width, height, planes, strides);
  } else if (orientation_.IsIdentity() && ConvertsInPlace(width)) {
    const auto t1 = Clock::now();
    written = Convert(frame, width, height, planes, strides);
    converting = Ns(t1, Clock::now());
  } else {
    // Converted as it stands, then turned (or copied).
    const auto t1 = Clock::now();
    std::uint8_t* scratch[4];
    int scratchStrides[4];
    ScratchPlanes(width, height, scratch, scratchStrides);
    written = scratch[0] && Convert(frame, width, height, scratch, scratchStrides);
    if (written) Turn(scratch, scratchStrides, width, height, planes, strides);
    converting = Ns(t1, Clock::now());
  }
  if (format_ == D3DFMT_YV12 || format_ == D3DFMT_NV12) {
    if (written)
      RepeatLumaEdges(bits, pitch, orientation_.Upright(width, height), static_cast<int>(desc.Width), surfaceRows);
    YuvColorInfo info = ColorInfoOf(frame);
    if (!direct) info.fullRange = false;  // swscale wrote video range
    surface->SetYuvColorInfo(info);
  }
  hr = surface->UnlockRect();
  *convertNs += converting;
  *uploadNs += Ns(t0, Clock::now()) - converting;
  if (FAILED(hr)) return hr;
  return written ? S_OK : E_FAIL;
}
