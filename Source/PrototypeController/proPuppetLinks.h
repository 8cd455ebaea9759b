// Not built yet: the puppet links of a prototype and their puppet kinds;
// this form only marks that the prototype has a [PUPPETLINK] section, and
// reaches no puppet, kind or scene (the prototypes of the module folders are
// read before any of them exists).
//
// The [PUPPETLINK] section of a prototype.
#pragma once

class krINI;

class proPuppetLinks {
 public:
  virtual ~proPuppetLinks() = default;
  void ReadIni(krINI&) {}
};
