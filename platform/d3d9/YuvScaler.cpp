/*
 * Converts YV12 or NV12 surface memory to BGRA at an output size with one swscale context,
 * area-filtered with full horizontal chroma interpolation. Prepare builds that context and records
 * the parameters it was built with. Convert calls Prepare on every frame, so a new context is made
 * only when the format, a size, the matrix or the range changes. The caller's memory is wrapped in
 * AVFrames without copying.
 */
#include "YuvScaler.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// A free callback that does nothing, so the caller keeps ownership of the wrapped memory.
void KeepMemory(void*, std::uint8_t*) {}

// A frame over memory the caller owns (swscale takes frames with buffer references).
AVFrame* WrapFrame(AVPixelFormat format, unsigned width, unsigned height, const std::uint8_t* const planes[4],
                   const int strides[4], std::size_t size) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->format = format;
  frame->width = static_cast<int>(width);
  frame->height = static_cast<int>(height);
  for (int i = 0; i < 4; ++i) {
    frame->data[i] = const_cast<std::uint8_t*>(planes[i]);
    frame->linesize[i] = strides[i];
  }
  // A buffer reference lets sws_scale_frame accept the frame. On failure av_frame_free also nulls
  // frame, so null is returned.
  frame->buf[0] = av_buffer_create(const_cast<std::uint8_t*>(planes[0]), size, KeepMemory, nullptr, 0);
  if (!frame->buf[0]) av_frame_free(&frame);
  return frame;
}

}  // namespace

YuvScaler::~YuvScaler() { sws_freeContext(context_); }

bool YuvScaler::Prepare(D3DFORMAT format, unsigned width, unsigned height, const YuvColorInfo& info,
                        unsigned outWidth, unsigned outHeight) {
  const bool bt709 = d3d9_formats::IsBt709(info, height);
  // The existing context is reused only when every parameter it was built with is unchanged.
  if (context_ && format == format_ && width == width_ && height == height_ && outWidth == outWidth_ &&
      outHeight == outHeight_ && bt709 == bt709_ && info.fullRange == fullRange_)
    return true;
  sws_freeContext(context_);
  context_ = sws_alloc_context();
  if (!context_) return false;
  const bool split = d3d9_formats::ConvertsOnTwoThreads(width, height);
  av_opt_set_int(context_, "srcw", width, 0);
  av_opt_set_int(context_, "srch", height, 0);
  // Any format other than NV12 is taken as planar YUV420P.
  av_opt_set_pixel_fmt(context_, "src_format", format == D3DFMT_NV12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(context_, "dstw", outWidth, 0);
  av_opt_set_int(context_, "dsth", outHeight, 0);
  av_opt_set_pixel_fmt(context_, "dst_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(context_, "sws_flags", SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, 0);
  av_opt_set_int(context_, "threads", split ? 2 : 1, 0);
  // A failed init leaves context_ null, so the next call rebuilds it rather than reusing it.
  if (sws_init_context(context_, nullptr, nullptr) < 0) {
    sws_freeContext(context_);
    context_ = nullptr;
    return false;
  }
  const int* matrix = sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
  // Source range follows the colour info and output is full range. Brightness is 0; contrast and
  // saturation are 1<<16, which is 1.0 in 16.16.
  sws_setColorspaceDetails(context_, matrix, info.fullRange ? 1 : 0, matrix, 1, 0, 1 << 16, 1 << 16);
  format_ = format, width_ = width, height_ = height, outWidth_ = outWidth, outHeight_ = outHeight;
  bt709_ = bt709, fullRange_ = info.fullRange;
  return true;
}

bool YuvScaler::Convert(D3DFORMAT format, const std::uint8_t* block, unsigned pitch, unsigned width, unsigned height,
                        const YuvColorInfo& info, unsigned outWidth, unsigned outHeight, std::uint32_t* out) {
  if (!Prepare(format, width, height, info, outWidth, outHeight)) return false;
  const bool nv12 = format == D3DFMT_NV12;
  const d3d9_formats::YuvPlanes layout = d3d9_formats::YuvLayout(format, pitch, height);
  // NV12 carries U and V interleaved in one plane, so the third plane is null and its stride 0.
  const std::uint8_t* planes[4] = {block + layout.y, block + layout.u, nv12 ? nullptr : block + layout.v, nullptr};
  const int chromaPitch = static_cast<int>(layout.chromaPitch);
  const int strides[4] = {static_cast<int>(layout.lumaPitch), chromaPitch, nv12 ? 0 : chromaPitch, 0};
  const std::uint8_t* outPlanes[4] = {reinterpret_cast<std::uint8_t*>(out), nullptr, nullptr, nullptr};
  // Output rows are packed at four bytes per pixel, with no padding.
  const int outStrides[4] = {static_cast<int>(outWidth * 4), 0, 0, 0};
  AVFrame* source = WrapFrame(nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P, width, height, planes, strides,
                              d3d9_formats::BlockSize(format, width, height));
  AVFrame* destination = WrapFrame(AV_PIX_FMT_BGRA, outWidth, outHeight, outPlanes, outStrides,
                                   static_cast<std::size_t>(outWidth) * outHeight * 4);
  // If either wrap fails, the result is false; av_frame_free accepts a null frame.
  const bool ok = source && destination && sws_scale_frame(context_, destination, source) >= 0;
  av_frame_free(&source);
  av_frame_free(&destination);
  return ok;
}
