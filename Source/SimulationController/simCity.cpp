#include "SimulationController/simCity.h"

simCity::simCity() : krProcessInstance(this) {}

simCity::~simCity() = default;
