// The city's calendar as the enemy armies see it.
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simTimeModule.h"

// Reads the date at the moment of the call and passes day, month and year on as unsigned numbers;
// without a calendar nothing is sent.
void simCity::SendDateToEnemies() {
  const simCityServices& services = simCityServices::Get();
  const simTimeModule* calendar = simTimeModule::GetInstance();
  if (!calendar) return;
  const simTimeModule::Date& date = calendar->GetDate();
  services.sendDateToEnemies(static_cast<u32>(date.day), static_cast<u32>(date.month), static_cast<u32>(date.year));
}
