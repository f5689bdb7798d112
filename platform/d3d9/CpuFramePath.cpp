/*
 * Converts whole YUV surfaces to RGB on the CPU, at a reduced size when they are drawn at half
 * size or less. Copy converts at once into a target or into a texture already drawn, sized by what
 * the last frame showed. A copy into a texture not yet drawn waits in deferred_ until BeforeDraw
 * measures its shown size into shown_. BeforeWrite, BeforeCopy and EndFrame finish a deferred copy
 * still left unconverted, at full size; EndFrame also advances frame_.
 */
#include "CpuFramePath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "D3D9Formats.h"
#include "GlShaders.h"

using namespace d3d9_formats;

bool CpuFramePath::Copy(Surface9& source, const RECT& sourceRect, Surface9& destination, const RECT& destRect,
                        bool destinationIsTarget) {
  const UINT width = source.width(), height = source.height();
  const bool whole = sourceRect.left == 0 && sourceRect.top == 0 && static_cast<UINT>(sourceRect.right) == width &&
                     static_cast<UINT>(sourceRect.bottom) == height && destRect.left == 0 && destRect.top == 0 &&
                     static_cast<UINT>(destRect.right) == width && static_cast<UINT>(destRect.bottom) == height;
  // Anything but a same-size copy of a whole YUV surface with bits into a surface other than a
  // back buffer returns false, and the copy is not handled here.
  if (!on_ || !whole || !IsYuv(source.format()) || !source.bits() ||
      destination.kind() == Surface9::Kind::BackBuffer || destination.width() != width ||
      destination.height() != height)
    return false;
  const auto shown = shown_.find(&destination);
  const bool drawn = shown != shown_.end();
  // A texture with no draw on record is converted only once BeforeDraw knows how large it is
  // shown.
  if (!drawn && !destinationIsTarget) {
    deferred_ = DeferredCopy{&source, &destination};
    return true;
  }
  // What the last frame showed holds for this one; a texture drawn into, or not drawn lately,
  // is converted whole.
  const bool recent = drawn && shown->second.frame + 1 >= frame_ && !destinationIsTarget;
  return Convert(source, destination,
                 SizeShown(width, height, recent ? shown->second.x : 1.0f, recent ? shown->second.y : 1.0f));
}

bool CpuFramePath::BeforeDraw(const Draw& draw) {
  if (!on_) return false;
  Shown& shown = shown_[&draw.texture];
  // The scales restart at zero at the first draw of each frame; later draws in the same frame can
  // only raise them, because NoteShown keeps maxima.
  if (shown.frame != frame_) shown = Shown{frame_, 0.0f, 0.0f};
  NoteShown(draw, shown);
  // True only when this draw uses the deferred destination and ConvertDeferred ran a conversion
  // now.
  return deferred_.destination == &draw.texture && ConvertDeferred(shown);
}

// Each triangle's extent on the target against its extent in texels, per axis: for the halves
// of an axis-aligned quad, the quad's own.
void CpuFramePath::NoteShown(const Draw& draw, Shown& shown) const {
  const float halfWidth = static_cast<float>(draw.targetWidth) / 2.0f;
  const float halfHeight = static_cast<float>(draw.targetHeight) / 2.0f;
  const float texels[2] = {static_cast<float>(draw.texture.width()), static_cast<float>(draw.texture.height())};
  constexpr float kMagnified = 1e9f;
  const D3DMATRIX& m = draw.transform;
  for (UINT t = 0; t < draw.triangles; ++t) {
    float low[4] = {kMagnified, kMagnified, kMagnified, kMagnified};
    float high[4] = {-kMagnified, -kMagnified, -kMagnified, -kMagnified};
    for (UINT k = 0; k < 3; ++k) {
      // A strip shares vertices, so triangle t uses t, t+1 and t+2; a list uses 3t to 3t+2. Both
      // are offset by draw.first.
      const UINT index = draw.first + (draw.strip ? t + k : 3 * t + k);
      DeviceVertex v;
      std::memcpy(&v, draw.vertices + static_cast<std::size_t>(index) * draw.stride, sizeof v);
      const float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
      // The negated test also catches a NaN w; both scales become huge, so the texture is copied
      // whole.
      if (!(w > 0.0f)) {
        shown.x = shown.y = kMagnified;  // behind the eye: no telling
        return;
      }
      // Clip-space x and y are divided by w and scaled by half the target size to give pixels; u
      // and v are scaled by the texture size to give texels.
      const float at[4] = {(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0]) / w * halfWidth,
                           (v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1]) / w * halfHeight,
                           v.u * texels[0], v.v * texels[1]};
      for (int i = 0; i < 4; ++i) {
        low[i] = std::min(low[i], at[i]);
        high[i] = std::max(high[i], at[i]);
      }
    }
    float* scale[2] = {&shown.x, &shown.y};
    for (int axis = 0; axis < 2; ++axis) {
      // Example: a triangle that spans 320 target pixels over 640 texels gives 0.5 on that axis;
      // no texel extent with some target extent counts as magnified.
      const float onTarget = high[axis] - low[axis], inTexels = high[axis + 2] - low[axis + 2];
      if (inTexels > 0.0f)
        *scale[axis] = std::max(*scale[axis], onTarget / inTexels);
      else if (onTarget > 0.0f)
        *scale[axis] = kMagnified;
    }
  }
}

// Shown at half its size or less: copied at the size it is shown; else whole.
CpuFramePath::Size CpuFramePath::SizeShown(UINT width, UINT height, float x, float y) {
  // Example: 1920×1080 shown at x = y = 0.25 becomes 480×270; if either scale is above 0.5, the
  // full size is kept.
  if (x > 0.5f || y > 0.5f) return {width, height};
  // (less a rounding error's worth, so that 240.0001 pixels stay 240)
  return {std::max(1u, static_cast<UINT>(std::ceil(static_cast<float>(width) * x - 0.01f))),
          std::max(1u, static_cast<UINT>(std::ceil(static_cast<float>(height) * y - 0.01f)))};
}

bool CpuFramePath::Convert(Surface9& source, Surface9& destination, Size size) {
  const UINT width = source.width(), height = source.height();
  const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
  // The RGB buffer only grows; when allocation fails, pixelCount_ becomes zero, so the next call
  // tries again.
  if (count > pixelCount_) {
    pixels_.reset(new (std::nothrow) std::uint32_t[count]);
    pixelCount_ = pixels_ ? count : 0;
    if (!pixels_) return false;
  }
  if (size.width == width && size.height == height) {
    yuvToRgb_.Convert(source.format(), source.bits(), source.pitch(), width, height,
                      MakeYuvConversion(source.yuvInfo(), height), pixels_.get());
  } else if (!yuvScaler_.Convert(source.format(), source.bits(), source.pitch(), width, height, source.yuvInfo(),
                                 size.width, size.height, pixels_.get())) {
    return false;
  }
  destination.StoreRgb(size.width, size.height, pixels_.get());
  return true;
}

bool CpuFramePath::ConvertDeferred(const Shown& shown) {
  Surface9& source = *deferred_.source;
  const Size size = SizeShown(source.width(), source.height(), shown.x, shown.y);
  // An already converted deferred copy is redone only when a later draw shows it larger on some
  // axis; false means nothing was redone.
  if (deferred_.converted && size.width <= deferred_.size.width && size.height <= deferred_.size.height)
    return false;
  // (at full size when the shown size is no help)
  deferred_.converted = Convert(source, *deferred_.destination, size) ||
                        Convert(source, *deferred_.destination, {source.width(), source.height()});
  deferred_.size = size;
  return true;
}

void CpuFramePath::FinishDeferred(bool contextBound) {
  // Without a bound context, an unconverted deferred copy is dropped.
  if (deferred_.source && !deferred_.converted && contextBound)
    Convert(*deferred_.source, *deferred_.destination, {deferred_.source->width(), deferred_.source->height()});
  deferred_ = DeferredCopy{};
}

void CpuFramePath::BeforeWrite(const Surface9* surface, bool contextBound) {
  if (surface && (surface == deferred_.source || surface == deferred_.destination)) FinishDeferred(contextBound);
}

void CpuFramePath::BeforeCopy(bool contextBound) { FinishDeferred(contextBound); }

void CpuFramePath::EndFrame(bool contextBound) {
  FinishDeferred(contextBound);
  // Advancing frame_ ages every entry in shown_ by one frame for the recency test in Copy.
  ++frame_;
}

void CpuFramePath::Forget(const void* resource, bool contextBound) {
  // A source that goes away leaves what it held; a destination that goes away needs nothing.
  if (resource == deferred_.source) FinishDeferred(contextBound);
  if (resource == deferred_.destination) deferred_ = DeferredCopy{};
  shown_.erase(static_cast<const Surface9*>(resource));
}
