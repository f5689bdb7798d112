#include "YuvScaler.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

YuvScaler::~YuvScaler() { sws_freeContext(context_); }

bool YuvScaler::Convert(D3DFORMAT format, const std::uint8_t* block, unsigned pitch, unsigned width, unsigned height,
                        const YuvColorInfo& info, unsigned outWidth, unsigned outHeight, std::uint32_t* out) {
  const bool nv12 = format == D3DFMT_NV12;
  SwsContext* context = sws_getCachedContext(
      context_, static_cast<int>(width), static_cast<int>(height), nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P,
      static_cast<int>(outWidth), static_cast<int>(outHeight), AV_PIX_FMT_BGRA,
      SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  if (!context) return false;
  if (context != context_) colours_ = -1;
  context_ = context;
  const bool bt709 = d3d9_formats::IsBt709(info, height);
  const int colours = (bt709 ? 2 : 0) | (info.fullRange ? 1 : 0);
  if (colours != colours_) {
    const int* matrix = sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    sws_setColorspaceDetails(context_, matrix, info.fullRange ? 1 : 0, matrix, 1, 0, 1 << 16, 1 << 16);
    colours_ = colours;
  }

  const std::size_t lumaSize = static_cast<std::size_t>(pitch) * height;
  const unsigned chromaRows = d3d9_formats::ChromaRows(height);
  const std::uint8_t* planes[4] = {block, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(pitch), 0, 0, 0};
  if (nv12) {
    planes[1] = block + lumaSize;
    strides[1] = static_cast<int>(pitch);
  } else {
    // YV12 keeps V first, then U.
    const std::size_t chromaSize = static_cast<std::size_t>(pitch / 2) * chromaRows;
    planes[1] = block + lumaSize + chromaSize;
    planes[2] = block + lumaSize;
    strides[1] = strides[2] = static_cast<int>(pitch / 2);
  }
  std::uint8_t* outPlanes[4] = {reinterpret_cast<std::uint8_t*>(out), nullptr, nullptr, nullptr};
  const int outStrides[4] = {static_cast<int>(outWidth * 4), 0, 0, 0};
  return sws_scale(context_, planes, strides, 0, static_cast<int>(height), outPlanes, outStrides) ==
         static_cast<int>(outHeight);
}
