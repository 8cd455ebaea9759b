// Motion controllers: each animates one named object of a scene from its
// key tracks, keeps its outputs inside itself for the scene node that applies
// it, and can mix into them the outputs of a controller of another motion
// (its blend list). Kind 5, the texture-coordinate transform, is motUVXForm.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "Math/kmQuaternion.h"
#include "Motion/motKeyTrack.h"

class kmMatrix4;
class motController;
class motMotionData;
struct motTransformRecord;
struct motFloatTrackRecord;
struct motLightRecord;
struct motChannelRecord;
struct motMovieRecord;

// Controller kinds, as the scene nodes know them.
enum motControllerKind : i32 {
  motKIND_TRANSFORM = 0,
  motKIND_FLOAT_A = 1,
  motKIND_FLOAT_B = 2,
  motKIND_LIGHT = 3,
  motKIND_CHANNEL = 4,
  motKIND_UV_TRANSFORM = 5,
  motKIND_VISIBILITY = 6,
  motKIND_MOVIE = 7,
};

typedef std::shared_ptr<motController> motControllerPtr;

// One entry of a blend list: a controller of the same kind and name in
// another motion, the frame it is evaluated at, and its weight (0 keeps the
// own value, 1 takes the source's).
struct motBlendSource {
  motControllerPtr source;
  f32 frame = 0.f;
  f32 weight = 0.f;
};

class motController {
 public:
  explicit motController(i32 kind) : m_kind(kind) {}
  virtual ~motController() = default;
  motController(const motController&) = delete;
  motController& operator=(const motController&) = delete;

  // Evaluates the tracks at the current frame into the outputs; with
  // withBlends the blend sources are evaluated first at their own frames.
  virtual void Update(bool withBlends) = 0;
  // Wrap mode of the key tracks; only the transform controller takes it.
  virtual void SetWrapMode(i32) {}
  virtual bool IsUVTransform() const = 0;
  // First and last key frame over every track of the controller.
  virtual f32 GetStartFrame() const = 0;
  virtual f32 GetEndFrame() const = 0;

  // Appends a blend source. A null source, or one of another kind, is
  // refused with a log line.
  bool AddBlendSource(const motControllerPtr& source, f32 frame, f32 weight);
  // Empties the blend list (its storage is kept for the next frame).
  void ClearBlends() { m_blends.clear(); }
  const std::vector<motBlendSource>& GetBlends() const { return m_blends; }

  const krString& GetName() const { return m_name; }
  void SetName(const krString& name) {
    m_name.Release();
    m_name = name;
  }
  i32 GetKind() const { return m_kind; }
  f32 GetFrame() const { return m_frame; }
  void SetFrame(f32 frame) { m_frame = frame; }

 protected:
  krString m_name;
  i32 m_kind;
  f32 m_frame = 0.f;
  std::vector<motBlendSource> m_blends;
};

// Kind 0: a node's position, rotation and scale.
class motTransformController final : public motController {
 public:
  motTransformController() : motController(motKIND_TRANSFORM) {}

  // The name and the record's key ranges of the motion's three pools (a
  // range is cut to its pool: files before version 110 have none).
  void Fill(const motTransformRecord& record, const motMotionData& data);

  void Update(bool withBlends) override;
  void SetWrapMode(i32 mode) override;
  bool IsUVTransform() const override { return false; }
  f32 GetStartFrame() const override;
  f32 GetEndFrame() const override;

  // Scale first, then the rotation, then the position as translation.
  void BuildLocalMatrix(kmMatrix4& matrix) const;

  const kmPnt3<f32>& GetPosition() const { return m_position; }
  const kmQuaternion& GetRotation() const { return m_rotation; }
  const kmPnt3<f32>& GetScale() const { return m_scale; }
  motVec3Track& GetPositionTrack() { return m_positionTrack; }
  motQuatTrack& GetRotationTrack() { return m_rotationTrack; }
  motVec3Track& GetScaleTrack() { return m_scaleTrack; }

 private:
  motVec3Track m_positionTrack;
  motQuatTrack m_rotationTrack;
  motVec3Track m_scaleTrack;
  kmPnt3<f32> m_position;
  kmQuaternion m_rotation;
  kmPnt3<f32> m_scale{1.f, 1.f, 1.f};
};

// Kinds 1 and 2: one float (a light or camera value).
class motFloatController final : public motController {
 public:
  // Kind 2, or kind 1 for any other value: scene nodes know a controller's
  // class by its kind.
  explicit motFloatController(i32 kind) : motController(kind == motKIND_FLOAT_B ? motKIND_FLOAT_B : motKIND_FLOAT_A) {}

  void Fill(const motFloatTrackRecord& record);

  void Update(bool withBlends) override;
  bool IsUVTransform() const override { return false; }
  f32 GetStartFrame() const override { return m_track.GetStartFrame(); }
  f32 GetEndFrame() const override { return m_track.GetEndFrame(); }

  f32 GetValue() const { return m_value; }
  motFloatTrack& GetTrack() { return m_track; }

 private:
  motFloatTrack m_track;
  f32 m_value = 0.f;
};

// Kind 6: a drawable's visibility, held from key to key.
class motVisibilityController final : public motController {
 public:
  motVisibilityController() : motController(motKIND_VISIBILITY) {}

  void Fill(const motFloatTrackRecord& record);

  void Update(bool withBlends) override;
  bool IsUVTransform() const override { return false; }
  f32 GetStartFrame() const override { return m_track.GetStartFrame(); }
  f32 GetEndFrame() const override { return m_track.GetEndFrame(); }

  f32 GetValue() const { return m_value; }
  motFloatStepTrack& GetTrack() { return m_track; }

 private:
  motFloatStepTrack m_track;
  f32 m_value = 0.f;
};

// Kind 3: a light's range, two further values and its colour.
class motLightController final : public motController {
 public:
  motLightController() : motController(motKIND_LIGHT) {}

  void Fill(const motLightRecord& record);

  void Update(bool withBlends) override;
  bool IsUVTransform() const override { return false; }
  f32 GetStartFrame() const override;
  f32 GetEndFrame() const override;

  // Values 1 to 3 at index 0 to 2.
  f32 GetValue(u32 index) const { return index < 3 ? m_values[index] : 0.f; }
  const kmPnt3<f32>& GetColour() const { return m_colour; }
  motFloatTrack& GetTrack(u32 index) { return m_tracks[index < 3 ? index : 2]; }
  motVec3Track& GetColourTrack() { return m_colourTrack; }

 private:
  motFloatTrack m_tracks[3];
  motVec3Track m_colourTrack;
  f32 m_values[3] = {0.f, 0.f, 0.f};
  kmPnt3<f32> m_colour;
};

// Kind 4: the weights in percent of a mesh's morph targets, one per channel.
class motChannelController final : public motController {
 public:
  motChannelController() : motController(motKIND_CHANNEL) {}

  void Fill(const motChannelRecord& record);

  void Update(bool withBlends) override;
  bool IsUVTransform() const override { return false; }
  // Without channels, the values of a track without keys.
  f32 GetStartFrame() const override;
  f32 GetEndFrame() const override;

  u32 GetChannelCount() const { return static_cast<u32>(m_channels.size()); }
  // 0 for an index at or past the count.
  f32 GetChannelValue(u32 index) const { return index < m_channels.size() ? m_channels[index].value : 0.f; }

 private:
  struct Channel {
    motFloatTrack track;
    f32 value = 0.f;
  };
  std::vector<Channel> m_channels;
};

// Kind 7: the frame of a movie texture.
class motMovieController final : public motController {
 public:
  motMovieController() : motController(motKIND_MOVIE) {}

  // Two keys: frame 0 at time 0 and the frame count at the time the movie's
  // last frame falls at (frame count x 160 / rate).
  void Fill(const motMovieRecord& record);

  void Update(bool withBlends) override;
  bool IsUVTransform() const override { return false; }
  f32 GetStartFrame() const override { return m_track.GetStartFrame(); }
  f32 GetEndFrame() const override { return m_track.GetEndFrame(); }

  // The movie's frame; 0 while the track gives no finite frame (a movie
  // without frames or without a rate).
  i32 GetFrameIndex() const { return m_frameIndex; }
  const krString& GetTextureName() const { return m_textureName; }

 private:
  i32 m_frameIndex = 0;
  krString m_textureName;
  motFloatTrack m_track;
};
