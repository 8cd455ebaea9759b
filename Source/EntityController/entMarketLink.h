// The link a market keeps with a granary within its road reach: the share
// of the market's demand assigned to that granary. The market owns its
// links; the granary lists the same records.
#pragma once

#include "Core/krTypes.h"

class entGranary;
class entMarket;
class krStreamIO;

class entMarketLink {
 public:
  entMarketLink() = default;
  entMarketLink(entGranary* granary, entMarket* market) : m_pGranary(granary), m_pMarket(market) {}

  // u32 version 0, the granary's key, the market's key, the share. A version
  // read other than 0 ends the record after its four bytes.
  bool Serialize(krStreamIO* stream);
  // The granary and the market from their saved keys; null when the table
  // knows none.
  void Relink();

  f32 m_share = 0.f;
  entGranary* m_pGranary = nullptr;
  entMarket* m_pMarket = nullptr;

 private:
  u32 m_savedGranary = 0;
  u32 m_savedMarket = 0;
};
