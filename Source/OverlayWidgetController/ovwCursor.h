// The game's mouse cursor: eight 32 x 32 pictures cut from one atlas,
// chosen by index (the placement gives the index of its kind),
// "curseur01.tga", shown either as the device's hardware cursor or drawn as
// a textured quad at the end of every frame. The base draws nothing and
// answers no set-cursor request.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgDeviceObjectListener.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class ovwCursor : public kgDeviceObjectListener {
 public:
  static constexpr const char* kAtlas = "../Data/Overlay/Graphics/curseur01.tga";
  static constexpr u32 kCellCount = 8;
  static constexpr u32 kCellSize = 32;
  struct Cell {
    i32 hotX = 0;
    i32 hotY = 0;
    kgTexturePtr texture;
  };

  ovwCursor() = default;
  ~ovwCursor() override;
  ovwCursor(const ovwCursor&) = delete;
  ovwCursor& operator=(const ovwCursor&) = delete;

  // Cuts the cells from the atlas; a cell the atlas does not cover stays
  // empty (logged).
  virtual void Load();
  virtual void Release();
  virtual void SetCursor(i32 index);
  // The mouse position at the end of a frame.
  virtual void Draw(f32 x, f32 y) {
    (void)x;
    (void)y;
  }
  // The main window's WM_SETCURSOR: true when the cursor handled it.
  virtual bool OnSetCursor() { return false; }

  i32 GetIndex() const { return m_index; }
  const std::vector<Cell>& GetCells() const { return m_cells; }
  // The cell's place in the atlas (left, top).
  static void CellOrigin(u32 index, i32& left, i32& top);

 protected:
  const Cell* Current() const;

 private:
  kgTexturePtr m_atlas;
  i32 m_index = 0;
  std::vector<Cell> m_cells;
  bool m_bListening = false;
};

class ovwSoftwareCursor : public ovwCursor {
 public:
  void Draw(f32 x, f32 y) override;
  bool OnSetCursor() override;
};

class ovwHardwareCursor : public ovwCursor {
 public:
  void RestoreDeviceObjects() override { SetCursor(GetIndex()); }
  void Release() override;
  void SetCursor(i32 index) override;
  bool OnSetCursor() override;
};
