/*
 * Hands out one shared import tree per file name, reading the file on a miss and storing the
 * result whether or not the read worked. Callers share the stored tree, so a change made through
 * one pointer is seen by the others.
 */
#include "SceneImport/siGraphBank.h"

#include "Core/krFile.h"
#include "Core/krGlobals.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

siGraphBank::siGraphBank() : krProcessInstance(this), m_graphs(100) {}

siGraphBank::~siGraphBank() { m_graphs.Clear(); }

siGraphBank* siGraphBank::GetInstance() {
  if (siGraphBank* bank = krProcessInstance<siGraphBank>::GetInstance()) return bank;
  siGraphBank* bank = KR_NEW(krMEMCAT_GRAPH, siGraphBank);
  if (bank)
    if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(bank);
  return bank;
}

std::shared_ptr<siGraph> siGraphBank::GetGraph(const krString& fileName) {
  krString key(fileName);
  key.ToLower();
  if (std::shared_ptr<siGraph>* hit = m_graphs.Find(key)) return *hit;
  auto graph = std::make_shared<siGraph>();
  krFile file;
  if (!file.Open(fileName.GetText(), "rb")) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", fileName.GetText());
    graph->ResetToEmptyRoot();
  } else {
    // Load has already left an empty root when it returns false, so logging is enough.
    if (!graph->Load(file)) KR_LOG(krLOG_FILE, "scene file <%s> refused", fileName.GetText());
    file.Close();
  }
  m_graphs.Insert(key, key, graph, nullptr);
  return graph;
}
