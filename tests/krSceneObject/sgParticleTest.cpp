/*
 * Checks the particle spray, gravity and wind scene nodes by loading settings that the tests
 * themselves serialize into a temporary folder. Save and WriteSpray produce those files, the node
 * constructors read them back, and Advance then moves the system in millisecond steps while Draw
 * refreshes its renderer. Force nodes take their direction from the world matrix, so a test sets a
 * local transform and calls UpdateWorldMatrix before it reads the force. Failed loads are checked
 * through the captured log as well as through the node's state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Graph3D/Particle/sysSuperSprayMdl.h"
#include "Graph3D/Particle/sysWindMdl.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneObject/sgForceField.h"
#include "SceneObject/sgParticle.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"

namespace {

using TestSupport::LogCapture;
using TestSupport::TempFolder;

// Serializes any object that has Serialize into memory and writes the bytes out, with the size
// given so that zero bytes survive. ASSERT_TRUE returns from this helper only: after a failed save
// no file is written and the calling test goes on.
template <class T>
void Save(T& object, const std::string& path) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(object.Serialize(&out));
  TestSupport::WriteFile(path, std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
}

// A looping spray rising along its node's Z axis, one particle a frame.
void WriteSpray(const std::string& path, bool alwaysUpdate) {
  sysSuperSprayMdl spray;
  sysSystemSettings& s = spray.Settings();
  s.name = "smoke";
  s.rateMode = 1;
  s.rate = 1;
  s.life = 10;
  s.speed = 1.f;
  s.size = 1.f;
  s.stop = s.period = 100;
  s.alwaysUpdate = alwaysUpdate ? 1 : 0;
  s.forceNames = {krString("wind01"), krString("down")};
  Save(spray, path);
}

// The node must have a system, as the pointer is used unchecked.
u32 Alive(const sgParticle& node) {
  u32 n = 0;
  for (const sysParticle& p : node.GetSystem()->GetParticles()) n += p.IsAlive() ? 1 : 0;
  return n;
}

TEST(sgParticle, ClassesAnswerTheirIdsNamesAndKinds) {
  sgPCloud cloud;
  sgSuperSpray spray;
  sgForceField field;
  sgGravity gravity;
  sgWind wind;
  struct Case {
    sgNode* node;
    i32 id;
    const char* name;
    std::vector<i32> kinds;
  } const cases[] = {
      {&spray, 12, "sgSuperSpray", {12, 11, 4, 1}}, {&cloud, 13, "sgPCloud", {13, 11, 4, 1}},
      {&field, 14, "sgForceField", {14, 1}},        {&gravity, 16, "sgGravity", {16, 14, 1}},
      {&wind, 15, "sgWind", {15, 16, 14, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.node->GetTypeId(), c.id);
    krString name;
    c.node->GetClassName(&name);
    EXPECT_STREQ(name.GetText(), c.name);
    u32 kinds = 0;
    // Each id that answers must be listed, and the number of answers must equal the list's length,
    // so together the two checks demand exactly the listed set among ids 0 to 31.
    for (i32 id = 0; id < 32; ++id)
      if (c.node->IsKindOf(id)) {
        ++kinds;
        EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), id), c.kinds.end()) << c.name << " " << id;
      }
    EXPECT_EQ(kinds, c.kinds.size()) << c.name;
  }
  EXPECT_TRUE(spray.IsDrawable());
  EXPECT_EQ(spray.GetSystem(), nullptr);
  EXPECT_EQ(gravity.GetForce(), nullptr);
}

TEST(sgParticle, LoadMakesTheSystemAndItsBoundsOrReportsTheFile) {
  TempFolder dir;
  WriteSpray(dir / "fx/smoke.sspray", false);
  sgSuperSpray node((dir / "fx/smoke.sspray").c_str());
  ASSERT_TRUE(node.GetSystem());
  // One birth a frame and a life of ten frames need room for ten particles.
  EXPECT_EQ(node.GetSystem()->GetParticles().size(), 10u);
  EXPECT_EQ(node.GetForceNameCount(), 2u);
  EXPECT_STREQ(node.GetForceName(1).GetText(), "down");
  // Two names are stored, so index 2 is one past the end and gives an empty string.
  EXPECT_TRUE(node.GetForceName(2).IsEmpty());
  // Born on the emitter and carried ten units up its Z axis.
  const kmSphere& bounds = node.GetLocalBoundingSphere();
  EXPECT_EQ(bounds.m_center.x, 0.f);
  // At speed 1 for ten frames the path runs from z = 0 to about 10, which puts the centre near 5
  // and asks for a radius of about 5.
  EXPECT_GT(bounds.m_center.z, 4.5f);
  EXPECT_LT(bounds.m_center.z, 6.f);
  EXPECT_GT(bounds.m_radius, 4.5f);

  LogCapture log({krLOG_FILE});
  sgPCloud missing((dir / "fx/none.pcloud").c_str());
  EXPECT_FALSE(missing.GetSystem());
  EXPECT_TRUE(log.Has(krLOG_FILE, "failed to open file <" + (dir / "fx/none.pcloud") + ">"));
  // Without a system, advancing and drawing must do nothing harmful; these calls pass by
  // returning.
  missing.Advance(20);
  sgDrawContext context;
  missing.SetInView(true);
  missing.Draw(context);

  // A file the system refuses leaves the node without a system too.
  TestSupport::WriteFile(dir / "fx/bad.sspray", "\x68\0\0\0");
  // This node already held a good system, so the check shows that a refused file also drops the
  // previous one.
  node.Load((dir / "fx/bad.sspray").c_str());
  EXPECT_FALSE(node.GetSystem());
  EXPECT_TRUE(log.HasPart(krLOG_FILE, "sysSystemMdl::Serialize"));
}

TEST(sgParticle, HiddenNodesFreezeUnlessAlwaysUpdatedAndDrawOnlyInView) {
  TempFolder dir;
  WriteSpray(dir / "lazy.sspray", false);
  WriteSpray(dir / "busy.sspray", true);
  sgSuperSpray lazy((dir / "lazy.sspray").c_str());
  sgSuperSpray busy((dir / "busy.sspray").c_str());
  // Both nodes get the same calls; only the alwaysUpdate setting in their files differs.
  for (sgSuperSpray* node : {&lazy, &busy}) {
    node->SetVisible(true);
    node->SetHidden(true);
    node->Advance(40);
  }
  EXPECT_EQ(Alive(lazy), 0u);
  EXPECT_EQ(Alive(busy), 2u);
  // Hidden time is not made up later: after 40 ms hidden and 40 ms shown the count is 2, the same
  // as busy has after a single 40 ms.
  lazy.SetHidden(false);
  lazy.Advance(40);
  EXPECT_EQ(Alive(lazy), 2u);

  // The renderer is refilled by a phase-1 draw, which happens only in view.
  sgDrawContext context;
  // The dirty flag is the witness here: it must outlast the draw made out of view and be cleared
  // by the one made in view.
  ASSERT_TRUE(lazy.GetSystem()->IsDirty());
  lazy.Draw(context);
  EXPECT_TRUE(lazy.GetSystem()->IsDirty());
  lazy.SetInView(true);
  lazy.Draw(context);
  EXPECT_FALSE(lazy.GetSystem()->IsDirty());
}

TEST(sgParticle, ForceNodesAimTheirForcesAndApplyOncePerAttachment) {
  sgGravity gravity(true);
  ASSERT_TRUE(gravity.GetForce());
  EXPECT_EQ(gravity.GetForce()->GetDirection(), kmPnt3<float>(0.f, 0.f, -1.f));
  kmMatrix4 world;
  // The third axis is (-2, 0, 0), so the force must turn to -x. Its expected length is 1.6
  // although the axis is 2 long, and the translation (3, 4, 5) plays no part.
  world.SetAxes({0.f, 0.f, 2.f}, {0.f, 2.f, 0.f}, {-2.f, 0.f, 0.f}, {3.f, 4.f, 5.f});
  gravity.SetLocalMatrix(world);
  gravity.UpdateWorldMatrix();
  const kmPnt3<float> d = gravity.GetForce()->GetDirection();
  EXPECT_FLOAT_EQ(d.x, -1.6f);
  EXPECT_FLOAT_EQ(d.y, 0.f);
  EXPECT_FLOAT_EQ(d.z, 0.f);

  // Attached twice, it pushes twice a step: from one seed, the same
  // particle moves sideways twice as fast as with one attachment.
  TempFolder dir;
  WriteSpray(dir / "s.sspray", true);
  sgSuperSpray once((dir / "s.sspray").c_str());
  sgSuperSpray twice((dir / "s.sspray").c_str());
  once.AddForce(&gravity);
  twice.AddForce(&gravity);
  twice.AddForce(&gravity);
  ASSERT_EQ(twice.GetForceNodes().size(), 2u);
  ASSERT_EQ(twice.GetSystem()->GetForces().size(), 2u);
  for (sgSuperSpray* node : {&once, &twice}) {
    // Seeding again before each node gives both the same random births; otherwise particle 0 would
    // differ between them and the exact factor of two could not be expected.
    plCrt::Srand(3);
    for (u32 ms : {20u, 17u, 17u}) node->Advance(ms);
  }
  const sysParticle& a = once.GetSystem()->GetParticles()[0];
  const sysParticle& b = twice.GetSystem()->GetParticles()[0];
  ASSERT_TRUE(a.IsAlive());
  // The distance covered in the last step stands for the sideways speed.
  const f32 va = a.pos.x - a.prev.x, vb = b.pos.x - b.prev.x;
  EXPECT_LT(va, -1.6f);
  EXPECT_FLOAT_EQ(vb, 2.f * va);
  // The force acts along x only, so the climb stays at the spray's speed of 1 a frame.
  EXPECT_FLOAT_EQ(a.pos.z - a.prev.z, 1.f);
}

TEST(sgParticle, WindNodesLoadTheirFileAndCarryTheNoiseOrigin) {
  TempFolder dir;
  sysWindMdl model;
  model.SetStrength(0.5f);
  model.SetTurbulence(0.7f);
  model.SetFrequency(0.3f);
  model.SetScale(0.05f);
  Save(model, dir / "breeze.wind");
  sgWind wind((dir / "breeze.wind").c_str());
  ASSERT_TRUE(wind.GetForce());
  auto* force = static_cast<sysWindMdl*>(wind.GetForce());
  EXPECT_EQ(force->GetStrength(), 0.5f);
  EXPECT_EQ(force->GetTurbulence(), 0.7f);
  EXPECT_EQ(force->GetFrequency(), 0.3f);
  EXPECT_EQ(force->GetScale(), 0.05f);
  wind.SetLocalPosition({7.f, 8.f, 9.f});
  // The force sees the new position only once the world matrix is updated. With no rotation the
  // wind blows along +z, again with length 1.6.
  wind.UpdateWorldMatrix();
  EXPECT_EQ(force->GetNoiseOrigin(), kmPnt3<float>(7.f, 8.f, 9.f));
  EXPECT_FLOAT_EQ(force->GetDirection().z, 1.6f);

  LogCapture log({krLOG_ASSERT});
  sgGravity lost((dir / "none.gravity").c_str());
  EXPECT_FALSE(lost.GetForce());
  EXPECT_TRUE(log.Has(krLOG_ASSERT, "file to open file <" + (dir / "none.gravity") + ">"));
  // Unlike the spray above, a force node keeps its earlier force when a later load fails, so the
  // pointer must be unchanged.
  EXPECT_FALSE(wind.Load((dir / "none.wind").c_str()));
  EXPECT_EQ(wind.GetForce(), force);
}

}  // namespace
