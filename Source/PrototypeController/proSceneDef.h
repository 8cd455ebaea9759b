// Not built yet: the puppet scene of a prototype and its settings; this form
// only marks that the prototype has a [SCENE] section.
//
// The [SCENE] section of a prototype.
#pragma once

class krINI;

class proSceneDef {
 public:
  virtual ~proSceneDef() = default;
  void ReadIni(krINI&) {}
};
