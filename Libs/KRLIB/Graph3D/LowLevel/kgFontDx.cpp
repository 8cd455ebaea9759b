#include "Graph3D/LowLevel/kgFontDx.h"

kgFontDx* g_pDefaultFont = nullptr;
