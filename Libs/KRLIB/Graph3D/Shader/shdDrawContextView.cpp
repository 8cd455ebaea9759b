/*
 * Forwards to one process-wide reader; the null test lets it take the context by reference.
 */
#include "Graph3D/Shader/shdDrawContextView.h"

namespace {

shdDrawContextReader g_reader = nullptr;

}  // namespace

void shdSetDrawContextReader(shdDrawContextReader reader) { g_reader = reader; }

shdDrawContextView shdReadDrawContext(const sgDrawContext* context) {
  shdDrawContextView view;
  if (context && g_reader) g_reader(*context, &view);
  return view;
}
