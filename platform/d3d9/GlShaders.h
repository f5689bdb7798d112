// The two shader programs of the device: the fixed-function subset the scene uses, and the
// copy with colour conversion behind StretchRect. Both need the device's context current.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

// A vertex as the scene hands them over (D3DFVF_XYZ | D3DFVF_TEX1): position, then one texture
// coordinate, in floats.
struct DeviceVertex {
  float x, y, z;
  float u, v;
};
// Points attributes 0 (position) and 1 (texture coordinate) of the bound vertex array at such
// vertices in `buffer`, from `offset`, `stride` bytes apart; and turns them off again.
void BindDeviceVertices(GLuint buffer, std::uintptr_t offset, GLsizei stride);
void UnbindDeviceVertices();

// Draws a triangle strip as the list of its triangles, each in the strip's winding: a
// rasteriser on the CPU recognises a rectangle in two listed triangles, not in a strip. The
// list goes to the element buffer bound in the vertex array, grown when a longer strip comes.
class StripAsTriangles {
 public:
  void Draw(GLint firstVertex, GLsizei triangles);

 private:
  std::vector<GLuint> indices_;
};

// Position and one texture coordinate, transformed by one matrix; the texture sampled as is.
// One program per colouring mode; the matrix and flip follow the mode that is in use. Use and
// the setters leave the current mode's program bound.
class GlFixedFunctionProgram {
 public:
  bool Build();
  void Destroy();
  void Use();
  // Row-vector matrix as Direct3D keeps it (world x view x projection).
  void SetMatrix(const float m[16]);
  // -1 when drawing into a texture, so that its row 0 is the top of the picture.
  void SetFlipY(float flip);
  // What colours a fragment: plain white, the texture, or black (lighting with no lights).
  enum class Mode { White = 0, Textured = 1, Black = 2 };
  void SetMode(Mode mode);

 private:
  struct Variant {
    GLuint program = 0;
    GLint matrix = -1;
    GLint flipY = -1;
  };
  static constexpr unsigned kAllVariants = 7u;
  Variant& current() { return variants_[static_cast<int>(mode_)]; }

  Variant variants_[3];
  Mode mode_ = Mode::White;
  float matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float flipY_ = 1.0f;
  unsigned stale_ = 0;  // variants whose uniforms lag behind
};

// Draws a source rectangle into the bound framebuffer, reading RGB or planar YUV.
class GlCopyProgram {
 public:
  enum class Source { Rgb = 0, ThreePlanes = 1, TwoPlanes = 2 };
  bool Build();
  void Destroy();
  // Texture units 0..2 hold Y (or RGB), U (or interleaved UV) and V.
  void Use(Source source) const;
  // YUV to RGB: rgb = matrix x (yuv - offset), column-major 3 x 3.
  void SetConversion(const float matrix[9], const float offset[3]) const;
  // Source rectangle in texture coordinates and destination in normalised device coordinates.
  void SetRects(const float source[4], const float destination[4]) const;

 private:
  GLuint program_ = 0;
  GLint source_ = -1;
  GLint matrix_ = -1;
  GLint offset_ = -1;
  GLint sourceRect_ = -1;
  GLint destinationRect_ = -1;
};

// What a device builds once in its context; it stays with the context for the next device.
struct GlContextObjects {
  GlFixedFunctionProgram fixed;
  GlCopyProgram copy;
  GLuint vao = 0;
  GLuint copyVao = 0;
  GLuint sampler = 0;
  GLuint stripIndexBuffer = 0;

  // Builds them all in the current context; false when a program does not link.
  bool Build();

  // One copy as StretchRect makes it, into the bound framebuffer (its viewport set): the
  // source's planes (Y or RGB, then U or UV, then V; 0 where there is none) read through the
  // copy program, the first filtered with `filter`, chroma always linearly.
  struct Copy {
    GLuint planes[3];
    GlCopyProgram::Source source;
    const float* matrix;  // YUV to RGB (YUV sources only), as SetConversion takes it
    const float* offset;
    GLint filter;
    float sourceRect[4];       // texture coordinates
    float destinationRect[4];  // normalised device coordinates
  };
  // Leaves the copy's program, vertex array and textures bound: the device sets its own again.
  void Draw(const Copy& copy) const;
};

// Clears the bound framebuffer to `rgba`: all of it, or only the rectangles (x, y from the
// bottom left, width, height, in pixels).
void ClearAll(const float rgba[4]);
void ClearRects(const float rgba[4], const std::vector<std::array<GLint, 4>>& rects);
