/*
 * Serves the effect compiler's include requests from disk: Open checks the name, loads the file
 * and keeps its stream in a list, and Close drops the stream whose bytes match the pointer. The
 * folder is put in front of the name as plain text, so it has to be set before the effect is
 * compiled.
 */
#include "Graph3D/Disp/dispEffectInclude.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"

namespace {

// Whether the relative name stays inside the folder it is read from.
bool StaysInFolder(const char* name) {
  if (!*name || *name == '/' || *name == '\\') return false;
  int depth = 0;
  const char* c = name;
  while (*c) {
    const char* start = c;
    while (*c && *c != '/' && *c != '\\') {
      if (*c == ':') return false;  // a drive or a stream name
      ++c;
    }
    const size_t length = static_cast<size_t>(c - start);
    if (length == 2 && start[0] == '.' && start[1] == '.') {
      // The depth is tested at each step, so "a/../../b" runs 1, 0, -1 and is refused at the
      // second "..".
      if (--depth < 0) return false;
    } else if (!(length == 1 && start[0] == '.') && length > 0) {
      ++depth;
    }
    if (*c) ++c;
  }
  return depth > 0;
}

}  // namespace

dispEffectInclude::dispEffectInclude() = default;

dispEffectInclude::~dispEffectInclude() = default;

HRESULT dispEffectInclude::Open(D3DXINCLUDE_TYPE, LPCSTR fileName, const void*, const void** data, UINT* bytes) {
  if (data) *data = nullptr;
  if (bytes) *bytes = 0;
  if (!fileName || !data || !bytes) return E_FAIL;
  if (!StaysInFolder(fileName)) {
    KR_LOG(krLOG_FILE, "include fx file <%s> leaves the folder of its effect", fileName);
    return E_FAIL;
  }
  krString path(m_folder);
  path.AppendText(fileName);
  auto stream = std::make_shared<krStreamBin>();
  if (!stream->LoadFile(path.GetText())) {
    KR_LOG(krLOG_FILE, "include fx file not found <%s>", fileName);
    return E_FAIL;
  }
  *data = stream->GetData();
  *bytes = stream->GetSize();
  m_streams.push_back(std::move(stream));
  return S_OK;
}

HRESULT dispEffectInclude::Close(const void* data) {
  // The compiler closes in the reverse order of opening: search from the end.
  for (auto it = m_streams.rbegin(); it != m_streams.rend(); ++it)
    if ((*it)->GetData() == data) {
      // A reverse iterator's base() lies one element further on; stepping with next first makes it
      // name the found stream.
      m_streams.erase(std::next(it).base());
      return S_OK;
    }
  return S_OK;
}
