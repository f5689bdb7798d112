// The frame path of a rasteriser that runs on the CPU, where sampling is slow: a whole-frame
// YUV copy (StretchRect of a whole YUV surface onto an RGB texture of its size) is converted by
// the CPU instead of drawn, and a frame shown at half its size or less is converted at the size
// it is shown, area-filtered, and sampled texel for texel from that.
//
// How large a frame is shown is learnt from the draws that sample its texture (the shown-size
// bookkeeping). A texture never drawn yet does not know: its first copy is deferred to its
// first draw, so that the first frame is not converted and stored at full size for nothing.
//
// The device calls the hooks below under its lock. Surfaces are not owned: a surface that goes
// away is forgotten (Forget) before it is freed.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "D3D9Resources.h"
#include "YuvScaler.h"
#include "YuvToRgb.h"
#include "d3d9.h"

class CpuFramePath {
 public:
  // The hooks that may make a deferred copy are told whether the device's context is bound on
  // the calling thread (`contextBound`): a conversion stores its pixels through GL, and a
  // deferred copy found without a context is dropped instead.

  // On for a rasteriser that runs on the CPU (decided once the context is up).
  void SetOn(bool on) { on_ = on; }

  // StretchRect, after BeforeCopy: true when the copy was taken here, converted now or deferred
  // to the destination's first draw; false when the device is to draw it.
  bool Copy(Surface9& source, const RECT& sourceRect, Surface9& destination, const RECT& destRect,
            bool destinationIsTarget);

  // A draw of triangles about to sample `texture` on a target of targetWidth x targetHeight.
  // The vertices are DeviceVertex's, `stride` bytes apart from `vertices`, taken from index
  // `first` as a strip or a list.
  struct Draw {
    Surface9& texture;
    UINT targetWidth;
    UINT targetHeight;
    const std::uint8_t* vertices;
    UINT stride;
    UINT first;
    UINT triangles;
    bool strip;
    const D3DMATRIX& transform;  // world x view x projection
  };
  // Notes how large the draw shows the texture, and makes a copy deferred into it at that
  // size (again, larger, when a later draw of the frame shows it larger). True when that
  // stored new pixels in the texture, whose binding the device must then apply again.
  bool BeforeDraw(const Draw& draw);

  // Before the pixels of `surface` are written (locked, drawn into, cleared): a copy deferred
  // from or into it is made now, at full size.
  void BeforeWrite(const Surface9* surface, bool contextBound);
  // Before another copy: a deferred one that no draw has converted is converted at full size.
  void BeforeCopy(bool contextBound);
  // The frame is about to be swapped to the window: as BeforeCopy, and the draws after it
  // belong to the next frame.
  void EndFrame(bool contextBound);
  // The surface or texture goes away.
  void Forget(const void* resource, bool contextBound);

 private:
  struct Size {
    UINT width;
    UINT height;
  };
  // The largest share of its size, per axis, at which any quad showed a texture in the frame
  // numbered `frame`.
  struct Shown {
    std::uint64_t frame = 0;
    float x = 0.0f;
    float y = 0.0f;
  };
  // A whole copy deferred to its destination's first draw.
  struct DeferredCopy {
    Surface9* source = nullptr;
    Surface9* destination = nullptr;
    bool converted = false;  // converted already by a draw of this frame, at `size`
    Size size{0, 0};
  };

  // The size a whole copy of a frame of width x height is made at when it is shown at x, y of
  // its size.
  static Size SizeShown(UINT width, UINT height, float x, float y);
  void NoteShown(const Draw& draw, Shown& shown) const;
  // Converts a whole YUV surface into the RGB texture of its size, at that size or smaller.
  bool Convert(Surface9& source, Surface9& destination, Size size);
  // The deferred copy at the size the draws so far show it; true when it was converted now.
  bool ConvertDeferred(const Shown& shown);
  // Converts a deferred copy no draw converted, at full size, and forgets it.
  void FinishDeferred(bool contextBound);

  bool on_ = false;
  std::uint64_t frame_ = 0;  // frames swapped so far
  std::unordered_map<const Surface9*, Shown> shown_;  // by texture, once drawn
  DeferredCopy deferred_;
  YuvToRgb yuvToRgb_;
  YuvScaler yuvScaler_;
  // The converted pixels (not zeroed first: every conversion writes all it uses).
  std::unique_ptr<std::uint32_t[]> pixels_;
  std::size_t pixelCount_ = 0;
};
