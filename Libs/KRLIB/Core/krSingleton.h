// Base of the engine singletons that the core globals destroy at exit, last
// registered first. A singleton registers itself with krGlobals::AddSingleton.
#pragma once

class krSingleton {
 public:
  virtual ~krSingleton() = default;
};
