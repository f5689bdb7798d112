#include "FramePool.h"

#include <cstdint>

#include "largeblock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/attributes.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
}

namespace {

// FFmpeg's widest SIMD alignment, and what its own pools add after each plane for reads past
// its end.
constexpr std::size_t kAlign = 64;
constexpr std::size_t kPlanePadding = 16 + kAlign - 1;

void Unmap(void* length, std::uint8_t* data) { UnmapLargeBlock(data, reinterpret_cast<std::size_t>(length)); }

// Fresh anonymous memory reads as zero, as the pictures of FFmpeg's own pools do.
AVBufferRef* Allocate(void*, std::size_t size) {
  std::size_t length = 0;
  std::uint8_t* block = MapLargeBlock(size, &length);
  if (!block) return nullptr;
  AVBufferRef* buffer = av_buffer_create(block, size, Unmap, reinterpret_cast<void*>(length), 0);
  if (!buffer) UnmapLargeBlock(block, length);
  return buffer;
}

}  // namespace

FramePool::~FramePool() { av_buffer_pool_uninit(&pool_); }

void FramePool::Attach(AVCodecContext* codec) {
  codec->opaque = this;
  codec->get_buffer2 = GetBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
  // GetBuffer is safe to call from the frame threads at once; unless told so, this libavcodec
  // hands each of their calls to the thread that sends the packets, which waits for them.
  AV_NOWARN_DEPRECATED(codec->thread_safe_callbacks = 1;)
#endif
}

bool FramePool::Layout(const AVCodecContext* codec, const AVFrame* frame) {
  if (pool_ && frame->format == format_ && frame->width == width_ && frame->height == height_) return true;
  av_buffer_pool_uninit(&pool_);  // its pictures still in use stay valid
  planes_ = 0;
  // The same line lengths FFmpeg's own pools give: the codec's alignment of the size, then the
  // width widened until every plane's line is aligned.
  int width = frame->width, height = frame->height;
  int align[AV_NUM_DATA_POINTERS];
  avcodec_align_dimensions2(const_cast<AVCodecContext*>(codec), &width, &height, align);
  const auto format = static_cast<AVPixelFormat>(frame->format);
  for (bool aligned = false; !aligned; width += width & ~(width - 1)) {
    if (av_image_fill_linesizes(linesize_, format, width) < 0) return false;
    aligned = true;
    for (int i = 0; i < 4; ++i) aligned = aligned && linesize_[i] % align[i] == 0;
  }
  const ptrdiff_t linesizes[4] = {linesize_[0], linesize_[1], linesize_[2], linesize_[3]};
  std::size_t sizes[4];
  if (av_image_fill_plane_sizes(sizes, format, height, linesizes) < 0) return false;
  std::size_t total = 0;
  for (int i = 0; i < 4 && sizes[i]; ++i, ++planes_) {
    offset_[i] = total;
    total += FFALIGN(sizes[i] + kPlanePadding, kAlign);
  }
  pool_ = av_buffer_pool_init2(total, nullptr, Allocate, nullptr);
  if (!pool_) return false;
  format_ = frame->format;
  width_ = frame->width;
  height_ = frame->height;
  return true;
}

int FramePool::GetBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
  auto* self = static_cast<FramePool*>(codec->opaque);
  // Hardware pictures and codecs that cannot draw into given buffers take FFmpeg's own.
  if (!(codec->codec->capabilities & AV_CODEC_CAP_DR1) || codec->hw_frames_ctx || frame->width <= 0 ||
      frame->height <= 0)
    return avcodec_default_get_buffer2(codec, frame, flags);
  // (called from the decoder's frame threads at once)
  std::lock_guard lock(self->mutex_);
  if (!self->Layout(codec, frame)) return avcodec_default_get_buffer2(codec, frame, flags);
  frame->buf[0] = av_buffer_pool_get(self->pool_);
  if (!frame->buf[0]) return AVERROR(ENOMEM);
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
    const bool plane = i < self->planes_;
    frame->data[i] = plane ? frame->buf[0]->data + self->offset_[i] : nullptr;
    frame->linesize[i] = plane ? self->linesize_[i] : 0;
  }
  frame->extended_data = frame->data;
  return 0;
}
