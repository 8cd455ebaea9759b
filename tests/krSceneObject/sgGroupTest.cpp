// The group node: members loaded once each through the mesh bank (keyed by
// their whole path), members without a material left out with a log line,
// materials without a usable map reported, and hiding, showing and removing
// exactly the members.
#include <gtest/gtest.h>

#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgTexturePagePool.h"
#include "Graph3D/Mesh/mshBank.h"
#include "Graph3D/Mesh/mshGroup.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Graph3D/Shader/shdTexmap.h"
#include "SceneGraph/sgAction.h"
#include "SceneObject/sgGroup.h"
#include "SceneObject/sgMesh.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"
#include "krGraph3D/mshFixtureFiles.h"

namespace {

using namespace mshFixture;

void WriteGroupMaterial(const std::string& path, const char* texture) {
  shdStdmat m;
  if (texture) {
    shdTexmapPtr map = shdTexmapUtil::Create(shdTEXMAP_BITMAP);
    static_cast<shdTexmapBitmap*>(map.get())->m_fileName = texture;
    m.m_slots[shdSLOT_DIFFUSE].SetMap(std::move(map));
  }
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(m.Serialize(&out));
  TestSupport::WriteFile(path, std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
}

void WriteGroupMesh(const std::string& path, const std::string& folder, const char* material, f32 x) {
  TestSupport::WriteFile(folder + "/tri.trdt", VertexData({{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}));
  Mesh m;
  m.indices = {0, 1, 2};
  m.batches = {material};
  m.ranges = {{0, 3}};
  m.data = "tri.trdt";
  m.centre = {x, 0, 0};
  m.radius = 1.f;
  TestSupport::WriteFile(path, MeshFile(m));
}

class GroupNode : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    WriteGroupMesh("A/house.mesh", "A", "wall.stdmat", 0.f);
    WriteGroupMaterial("A/Shaders/wall.stdmat", "wall.tga");
    WriteGroupMesh("B/house.mesh", "B", "bare.stdmat", 10.f);
    WriteGroupMaterial("B/Shaders/bare.stdmat", nullptr);
    WriteGroupMesh("C/lost.mesh", "C", "missing.stdmat", 20.f);
  }
  void TearDown() override {
    KR_DELETE(m_root);
    m_root = nullptr;
    kgEngineFixture::TearDown();
  }
  sgMesh* Member() {
    auto* mesh = KR_NEW(krMEMCAT_GRAPH, sgMesh);
    mesh->SetParent(m_root);
    mesh->UpdateWorldMatrix();
    return mesh;
  }
  sgNode* m_root = KR_NEW(krMEMCAT_GRAPH, sgNode);
};

TEST_F(GroupNode, BuildTakesTheMembersWithAMaterial) {
  sgMesh* first = Member();
  sgMesh* second = Member();
  sgMesh* other = Member();
  sgMesh* lost = Member();
  auto* group = KR_NEW(krMEMCAT_GRAPH, sgGroup);
  group->SetParent(m_root);
  group->UpdateWorldMatrix();
  const u32 meshesBefore = m_engine->GetMeshBank()->GetCount();
  kgTexturePagePool pool;
  group->Build(pool, {sgGroupMember("A/house.mesh", first), sgGroupMember("A/house.mesh", second),
                      sgGroupMember("B/house.mesh", other), sgGroupMember("C/lost.mesh", lost)});

  // One entry per file: the two "house.mesh" of two folders do not collide.
  EXPECT_EQ(m_engine->GetMeshBank()->GetCount(), meshesBefore + 3);
  EXPECT_EQ(group->GetMembers(), (std::vector<sgMesh*>{first, second, other}));
  ASSERT_NE(group->GetGroupMesh(), nullptr);
  // The bounds cover every member, the one left out included.
  const kmSphere bounds = group->GetLocalBoundingSphere();
  EXPECT_GE(bounds.m_radius, 10.f);

  group->HideMembers();
  EXPECT_TRUE(first->IsHidden() && second->IsHidden() && other->IsHidden());
  EXPECT_FALSE(lost->IsHidden());
  EXPECT_FALSE(group->RemoveMember(lost));
  EXPECT_TRUE(group->RemoveMember(second));
  group->ShowMembers();
  EXPECT_FALSE(first->IsHidden() || other->IsHidden());
  EXPECT_TRUE(second->IsHidden());

  // No records: an empty group mesh, the bounds as they were.
  group->Build(pool, {});
  ASSERT_NE(group->GetGroupMesh(), nullptr);
  EXPECT_TRUE(group->GetGroupMesh()->GetBuckets().empty());
  EXPECT_TRUE(group->GetMembers().empty());
  EXPECT_FLOAT_EQ(group->GetLocalBoundingSphere().m_radius, bounds.m_radius);
}

// Members hidden by their group stay pickable through it: the group adds
// the member it hits and keeps no hit of its own.
TEST_F(GroupNode, PickFindsHiddenMembersThroughTheGroup) {
  sgMesh* member = Member();
  member->Load(krString("A/house.mesh"));
  member->UpdateWorldMatrix();
  member->SetInView(true);
  auto* group = KR_NEW(krMEMCAT_GRAPH, sgGroup);
  group->SetParent(m_root);
  group->UpdateWorldMatrix();
  kgTexturePagePool pool;
  group->Build(pool, {sgGroupMember("A/house.mesh", member)});
  group->HideMembers();
  group->SetInView(true);

  sgPickAction pick(sgTYPE_DUMMY);
  sgPickRay ray;
  ray.m_origin = kmPnt3<float>(0.25f, 0.25f, 5.f);
  ray.m_direction = kmPnt3<float>(0, 0, -1);
  pick.Reset(ray);
  u8 flags = 7;
  EXPECT_TRUE(sgGroup::PickCallback(group, ray, &flags, &pick));
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(pick.GetNearest(), member);
  u8 own = 0;
  EXPECT_FALSE(sgMesh::PickCallback(member, ray, &own, &pick));  // hidden on its own

  // Beside the triangle: nothing; a group out of view answers false.
  sgPickAction miss(sgTYPE_DUMMY);
  ray.m_origin = kmPnt3<float>(0.9f, 0.9f, 5.f);
  miss.Reset(ray);
  EXPECT_TRUE(sgGroup::PickCallback(group, ray, &flags, &miss));
  EXPECT_EQ(miss.GetNearest(), nullptr);
  group->SetInView(false);
  EXPECT_FALSE(sgGroup::PickCallback(group, ray, &flags, &miss));
}

}  // namespace
