// A house of the tests' own for the city's population rules: its units,
// its room for newcomers, its level and the values it reports are fields
// the test sets, and settling a newcomer fills one place of its room.
#pragma once

#include "Core/krTypes.h"
#include "SimulationController/simCityServices.h"

namespace simTest {

struct FakeHouse : simCityHouse {
  bool operational = true, housed = true;
  i32 room = 0, units = 0, level = 0, income = 0, standing = 0, jobs = 0;
  bool canRise = false;
  f32 values[15] = {};
  bool IsCityOperational() const override { return operational; }
  bool IsCityPopulated() const override { return true; }
  bool IsCityHoused() const override { return housed; }
  i32 GetRoomForNewcomers() override { return room; }
  bool AddInhabitant() override {
    if (room <= 0) return false;
    --room, ++units;
    return true;
  }
  void PeriodicStep() override {}
  void UpdateNeeds() override {}
  void AssignFreeUnits() override {}
  bool LevelStep() override {
    if (!canRise) return false;
    ++level;
    return true;
  }
  void LowerBlockDelay(i32) override {}
  i32 GetUnits() const override { return units; }
  i32 GetHouseLevel() const override { return level; }
  i32 GetMonthlyIncome() const override { return income; }
  f32 GetReceivedValue(u32 slot) const override { return slot < 15 ? values[slot] : 0.f; }
  i32 GetStandingValue() const override { return standing; }
  i32 GetJobsHeld() const override { return jobs; }
};

}  // namespace simTest
