// Not built yet: the frame sounds of the [Animation] section; this form only
// marks that the prototype has one.
//
// The [Animation] section of a prototype.
#pragma once

class krINI;

class proAnimation {
 public:
  virtual ~proAnimation() = default;
  void ReadIni(krINI&) {}
};
