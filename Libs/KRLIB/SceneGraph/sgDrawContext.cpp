/*
 * Files each render source under its own type, so the table must be sized first: type 3 needs at
 * least four entries, and a new context has none.
 */
#include "SceneGraph/sgDrawContext.h"

#include "Core/krLogChannelManager.h"

bool sgDrawContext::SetSource(const std::shared_ptr<dispPlugin>& source) {
  if (!source) return false;
  const i32 type = source->GetType();
  if (type < 0 || static_cast<u32>(type) >= m_sources.size()) {
    KR_LOG(krLOG_ASSERT, "sgDrawContext::SetSource: plug-in type %d outside the source table (%u entries)", type,
           static_cast<u32>(m_sources.size()));
    return false;
  }
  m_sources[static_cast<u32>(type)] = source;
  return true;
}
