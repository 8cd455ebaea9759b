/*
 * Releases the page name's text when the settings are destroyed.
 */
#include "Math/kgTexturePageSettings.h"

kgTexturePageSettings::~kgTexturePageSettings() { m_name.Release(); }
