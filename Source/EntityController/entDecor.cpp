/*
 * Scenery whose actions the base class decides in the landscape editor and which refuses them
 * elsewhere.
 */
#include "EntityController/entDecor.h"

#include "Core/krStreamIO.h"
#include "EntityController/entManager.h"
#include "GeneralController/genModuleChrono.h"

namespace {

// The game-mode screen state of the landscape editor.
constexpr i32 kLandscapeEditorState = 15;

bool DecorInLandscapeEditor() { return genModuleChrono::GetScreenState() == kLandscapeEditorState; }

}  // namespace

bool entDecor::CanDoAction(u32 action) { return DecorInLandscapeEditor() && entBase::CanDoAction(action); }

bool entDecor::IsActionEnabled(u32 action) { return DecorInLandscapeEditor() && entBase::IsActionEnabled(action); }

bool entDecor::DoAction(u32 action) { return DecorInLandscapeEditor() && entBase::DoAction(action); }

// Leaves the manager's lists first; the object is marked, not deleted, here.
void entDecor::Destroy() {
  if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(this);
  Show();
  MarkDestroyed();
}

bool entDecor::Serialize(krStreamIO* stream) {
  if (!entBase::Serialize(stream)) return false;
  // Written as zero and ignored on reading, but the four bytes must be consumed or the next record
  // would be read from the wrong place.
  u32 spare = 0;
  return stream->Serialize(&spare, 4, 1) == 1;
}
