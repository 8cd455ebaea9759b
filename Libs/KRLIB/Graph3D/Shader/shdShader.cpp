#include "Graph3D/Shader/shdShader.h"

shdShader::shdShader(dispDev* stateCache) : m_pStateCache(stateCache) {}
