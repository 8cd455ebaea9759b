// Base of the engine singletons that the core globals destroy at exit, last
// registered first. A singleton registers itself with krGlobals::AddSingleton;
// one destroyed earlier clears its slot, so it is skipped at exit.
#pragma once

class krSingleton {
 public:
  virtual ~krSingleton();
};
