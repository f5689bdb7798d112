/*
 * Compiles and links the device's GLSL 3.30 programs, builds the objects each context keeps, and
 * issues the draws that use them: copies through a quad with no vertex buffer, clears, binding of
 * device vertices, and strips drawn as indexed triangle lists. The fixed-function program keeps
 * three linked variants sharing one matrix and one flip value; a bitmask records which variants
 * still hold old values, so a mode switch uploads uniforms only when needed. Every call needs the
 * owning context current, and Build must come before the others.
 */
#include "GlShaders.h"

#include <cstddef>
#include <cstring>

namespace {

// Returns 0 on a compile error, after deleting the shader; the info log is not read.
GLuint Compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint Link(const char* vertexSource, const char* fragmentSource) {
  // Both stages are compiled even if the first fails; a program is made only when both succeed.
  GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource);
  GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource);
  GLuint program = 0;
  if (vertex && fragment) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Bound before linking, so position is attribute 0 and texture coordinate attribute 1, the
    // slots BindDeviceVertices fills.
    glBindAttribLocation(program, 0, "aPosition");
    glBindAttribLocation(program, 1, "aTexCoord");
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  // The shaders are deleted in every case; attached ones live on inside the program until it is
  // deleted.
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  return program;
}

// With the depth mapping below, p.z = 0 lands on -w and p.z = w on w, so Direct3D's near and far
// planes meet OpenGL's.
const char* const kFixedVertex = R"(#version 330 core
in vec3 aPosition;
in vec2 aTexCoord;
uniform mat4 uMatrix;
uniform float uFlipY;
out vec2 vTexCoord;
void main() {
  vec4 p = uMatrix * vec4(aPosition, 1.0);
  // Direct3D's depth range is 0..w, OpenGL's -w..w.
  gl_Position = vec4(p.x, p.y * uFlipY, 2.0 * p.z - p.w, p.w);
  vTexCoord = aTexCoord;
}
)";

// One fragment program per way of colouring: no branch per fragment.
const char* const kFixedFragment[3] = {
    R"(#version 330 core
out vec4 outColor;
void main() { outColor = vec4(1.0); }
)",
    R"(#version 330 core
in vec2 vTexCoord;
uniform sampler2D uTexture;
out vec4 outColor;
void main() { outColor = texture(uTexture, vTexCoord); }
)",
    R"(#version 330 core
out vec4 outColor;
void main() { outColor = vec4(0.0, 0.0, 0.0, 1.0); }
)"};

// A quad made from the vertex index: no vertex buffer needed.
const char* const kCopyVertex = R"(#version 330 core
uniform vec4 uSourceRect;
uniform vec4 uDestinationRect;
out vec2 vTexCoord;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  gl_Position = vec4(mix(uDestinationRect.xy, uDestinationRect.zw, corner), 0.0, 1.0);
  vTexCoord = mix(uSourceRect.xy, uSourceRect.zw, corner);
}
)";

// uSource 0 reads RGB, 1 reads Y, U and V from three single-channel planes, and 2 reads Y plus
// interleaved UV from plane 1's red and green; the converted colour is clamped to 0..1 with alpha
// 1.
const char* const kCopyFragment = R"(#version 330 core
in vec2 vTexCoord;
uniform sampler2D uPlane0;
uniform sampler2D uPlane1;
uniform sampler2D uPlane2;
uniform int uSource;
uniform mat3 uMatrix;
uniform vec3 uOffset;
out vec4 outColor;
void main() {
  if (uSource == 0) {
    outColor = vec4(texture(uPlane0, vTexCoord).rgb, 1.0);
    return;
  }
  vec3 yuv;
  yuv.x = texture(uPlane0, vTexCoord).r;
  if (uSource == 1) {
    yuv.y = texture(uPlane1, vTexCoord).r;
    yuv.z = texture(uPlane2, vTexCoord).r;
  } else {
    yuv.yz = texture(uPlane1, vTexCoord).rg;
  }
  outColor = vec4(clamp(uMatrix * (yuv - uOffset), 0.0, 1.0), 1.0);
}
)";

}  // namespace

bool GlFixedFunctionProgram::Build() {
  // Each variant gets the stored matrix and flip while it is bound here, so none starts stale; a
  // failed link returns early and leaves earlier variants for Destroy.
  for (int i = 0; i < 3; ++i) {
    Variant& v = variants_[i];
    v.program = Link(kFixedVertex, kFixedFragment[i]);
    if (!v.program) return false;
    v.matrix = glGetUniformLocation(v.program, "uMatrix");
    v.flipY = glGetUniformLocation(v.program, "uFlipY");
    glUseProgram(v.program);
    // The sampler reads unit 0; the white and black variants have no uTexture, so the location is
    // -1 and GL ignores the call.
    glUniform1i(glGetUniformLocation(v.program, "uTexture"), 0);
    glUniformMatrix4fv(v.matrix, 1, GL_FALSE, matrix_);
    glUniform1f(v.flipY, flipY_);
  }
  return true;
}

void GlFixedFunctionProgram::Destroy() {
  for (Variant& v : variants_) {
    if (v.program) glDeleteProgram(v.program);
    v.program = 0;
  }
}

void GlFixedFunctionProgram::SetMatrix(const float m[16]) {
  std::memcpy(matrix_, m, sizeof matrix_);
  glUniformMatrix4fv(current().matrix, 1, GL_FALSE, matrix_);
  // Only the bound variant received the value, so every other bit is marked: in Textured mode (bit
  // 2) stale_ becomes 7 & ~2 = 5.
  stale_ = kAllVariants & ~(1u << static_cast<int>(mode_));
}

void GlFixedFunctionProgram::SetFlipY(float flip) {
  flipY_ = flip;
  glUniform1f(current().flipY, flipY_);
  stale_ = kAllVariants & ~(1u << static_cast<int>(mode_));
}

// Binding goes through Use, so the newly selected variant catches up on any matrix or flip it
// missed.
void GlFixedFunctionProgram::SetMode(Mode mode) {
  mode_ = mode;
  Use();
}

void GlFixedFunctionProgram::Use() {
  glUseProgram(current().program);
  // A mode's number selects its bit: White 1, Textured 2, Black 4, together kAllVariants.
  const unsigned bit = 1u << static_cast<int>(mode_);
  if (stale_ & bit) {
    // Another variant took the last matrix or flip: this one catches up.
    glUniformMatrix4fv(current().matrix, 1, GL_FALSE, matrix_);
    glUniform1f(current().flipY, flipY_);
    stale_ &= ~bit;
  }
}

// The plane samplers are tied to units 0, 1 and 2 once here, the units Draw binds the planes to.
bool GlCopyProgram::Build() {
  program_ = Link(kCopyVertex, kCopyFragment);
  if (!program_) return false;
  source_ = glGetUniformLocation(program_, "uSource");
  matrix_ = glGetUniformLocation(program_, "uMatrix");
  offset_ = glGetUniformLocation(program_, "uOffset");
  sourceRect_ = glGetUniformLocation(program_, "uSourceRect");
  destinationRect_ = glGetUniformLocation(program_, "uDestinationRect");
  glUseProgram(program_);
  glUniform1i(glGetUniformLocation(program_, "uPlane0"), 0);
  glUniform1i(glGetUniformLocation(program_, "uPlane1"), 1);
  glUniform1i(glGetUniformLocation(program_, "uPlane2"), 2);
  return true;
}

void GlCopyProgram::Destroy() {
  if (program_) glDeleteProgram(program_);
  program_ = 0;
}

void GlCopyProgram::Use(Source source) const {
  glUseProgram(program_);
  // Uniforms go to the bound program, so SetConversion and SetRects must follow this call.
  glUniform1i(source_, static_cast<int>(source));
}

void GlCopyProgram::SetConversion(const float matrix[9], const float offset[3]) const {
  glUniformMatrix3fv(matrix_, 1, GL_FALSE, matrix);
  glUniform3fv(offset_, 1, offset);
}

void GlCopyProgram::SetRects(const float source[4], const float destination[4]) const {
  glUniform4fv(sourceRect_, 1, source);
  glUniform4fv(destinationRect_, 1, destination);
}

bool GlContextObjects::Build() {
  // When a program fails, no vertex array, sampler or buffer is generated.
  if (!fixed.Build() || !copy.Build()) return false;
  glGenVertexArrays(1, &vao);
  glGenVertexArrays(1, &copyVao);
  glGenSamplers(1, &sampler);
  glGenBuffers(1, &stripIndexBuffer);
  glBindVertexArray(vao);
  // The element buffer binding is stored in vao, so while vao is bound, StripAsTriangles' uploads
  // land in stripIndexBuffer.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, stripIndexBuffer);  // kept by the vertex array
  return true;
}

void GlContextObjects::Draw(const Copy& c) const {
  glDisable(GL_CULL_FACE);
  glBindVertexArray(copyVao);
  // With no sampler object on unit 0, the texture's own filter parameters set below take effect.
  glBindSampler(0, 0);
  // Planes are bound from 2 down to 0, so unit 0 is the active unit afterwards whenever plane 0 is
  // present.
  for (int i = 2; i >= 0; --i) {
    if (!c.planes[i]) continue;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    glBindTexture(GL_TEXTURE_2D, c.planes[i]);
    // (chroma is always filtered: it has half the luma's resolution)
    const GLint planeFilter = i == 0 ? c.filter : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, planeFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, planeFilter);
  }
  copy.Use(c.source);
  // RGB sources skip the conversion uniforms, so their matrix and offset pointers are never read.
  if (c.source != GlCopyProgram::Source::Rgb) copy.SetConversion(c.matrix, c.offset);
  copy.SetRects(c.sourceRect, c.destinationRect);
  // Vertex ids 0 to 3 give corners (0,0), (1,0), (0,1), (1,1), a strip covering the rectangle with
  // no vertex attributes enabled.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void ClearAll(const float rgba[4]) {
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  glClear(GL_COLOR_BUFFER_BIT);
}

void ClearRects(const float rgba[4], const std::vector<std::array<GLint, 4>>& rects) {
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  // Each clear is limited to one scissor rectangle, and the test is turned off afterwards so later
  // draws are not clipped; an empty list sets the colour and clears nothing.
  glEnable(GL_SCISSOR_TEST);
  for (const std::array<GLint, 4>& r : rects) {
    glScissor(r[0], r[1], r[2], r[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
}

void BindDeviceVertices(GLuint buffer, std::uintptr_t offset, GLsizei stride) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  // The caller's offset is added to each field's offset in DeviceVertex: x at 0 and u at 12 bytes,
  // so offset 100 reads positions from 100 and coordinates from 112.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset + offsetof(DeviceVertex, x)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset + offsetof(DeviceVertex, u)));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
}

void UnbindDeviceVertices() {
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
}

void StripAsTriangles::Draw(GLint firstVertex, GLsizei triangles) {
  const auto count = static_cast<std::size_t>(triangles);
  // Indices are generated only when more triangles are asked for than ever before, starting from
  // the triangles already built; the whole list is then uploaded again.
  if (indices_.size() < count * 3) {
    const std::size_t had = indices_.size() / 3;
    indices_.resize(count * 3);
    for (std::size_t i = had; i < count; ++i) {
      const auto n = static_cast<GLuint>(i);
      // Odd triangles swap their first two vertices to keep the strip's winding: triangle 0 is
      // 0,1,2, triangle 1 is 2,1,3, triangle 2 is 2,3,4.
      const bool odd = i & 1;
      indices_[3 * i] = odd ? n + 1 : n;
      indices_[3 * i + 1] = odd ? n : n + 1;
      indices_[3 * i + 2] = n + 2;
    }
    // Goes to whatever element buffer is bound, so the vertex array holding stripIndexBuffer must
    // be bound.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(GLuint)), indices_.data(),
                 GL_STATIC_DRAW);
  }
  // The base vertex is added to every index, so one list serves any start: firstVertex 8 with two
  // triangles reads vertices 8 to 11.
  glDrawElementsBaseVertex(GL_TRIANGLES, triangles * 3, GL_UNSIGNED_INT, nullptr, firstVertex);
}
