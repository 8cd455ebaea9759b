// Not built yet: the cut-scene effect; there is none to draw.
#pragma once

class secCutSceneFx {
 public:
  static void Render() {}
};
