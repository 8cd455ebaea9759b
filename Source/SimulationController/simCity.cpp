#include "SimulationController/simCity.h"

namespace {

simCity* g_pInstance = nullptr;

}  // namespace

simCity::simCity() { g_pInstance = this; }

simCity::~simCity() {
  if (g_pInstance == this) g_pInstance = nullptr;
}

simCity* simCity::GetInstance() { return g_pInstance; }
