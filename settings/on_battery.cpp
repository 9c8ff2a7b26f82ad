#include "settings/on_battery.h"

#include <cstring>
#include <utility>

namespace quindle {

TOnBattery OnBatteryChoice = defaults::OnBattery;

namespace {
// A step takes milliseconds; a second of it is a clock that jumped or a
// machine that stalled: no rest for it is better than a saver that stands
// still.
double Busy(double seconds) { return seconds > 0 && seconds <= 1 ? seconds : 0; }
double Wait(double seconds) { return seconds > 0 ? seconds : 0; }
}  // namespace

double SlowerRest(double busySeconds, double waitSeconds) {
  return (1 / SlowerBusyShare - 1) * (Busy(busySeconds) + Wait(waitSeconds));
}

bool TBatteryWatch::StepTaken(double now, double waitSeconds) {
  owed_ += Busy(now - busySince_) + Wait(waitSeconds);
  busySince_ = now;
  return owed_ >= SlowerOwedBeforeRest;
}

double TBatteryWatch::RestOwed(double now) const {
  return SlowerRest(now - busySince_, owed_);  // owed_ as a wait: already checked, never dropped
}

TOnBattery OnBatteryOf(std::uint32_t stored) {
  for (const TOnBatteryRow& row : OnBatteryChoices)
    if (static_cast<std::uint32_t>(row.Choice) == stored) return row.Choice;
  return defaults::OnBattery;
}

namespace {
const TOnBatteryRow& RowOf(TOnBattery choice) {
  for (const TOnBatteryRow& row : OnBatteryChoices)
    if (row.Choice == choice) return row;
  return OnBatteryChoices[0];
}
}  // namespace

TBatteryWatch::TBatteryWatch(TOnBattery choice, std::function<bool()> readOnBattery, double pollSeconds)
    : choice_(choice), read_(std::move(readOnBattery)), poll_(pollSeconds) {}

TOnBattery TBatteryWatch::At(double now) {
  // Run as usual reads nothing: that choice costs no host anything.
  if (choice_ == TOnBattery::Usual || !read_) return TOnBattery::Usual;
  if (readAt_ < 0 || now >= readAt_ || now < readAt_ - 2 * poll_) {  // the last also for a clock that went back
    onBattery_ = read_();
    readAt_ = now + poll_;
  }
  return OnBatteryInEffect(choice_, onBattery_);
}

const char* OnBatteryLabel(TOnBattery choice) { return RowOf(choice).Label; }
const char* OnBatteryKeyword(TOnBattery choice) { return RowOf(choice).Keyword; }

bool OnBatteryNamed(const char* keyword, TOnBattery& choice) {
  for (const TOnBatteryRow& row : OnBatteryChoices)
    if (std::strcmp(row.Keyword, keyword) == 0) {
      choice = row.Choice;
      return true;
    }
  return false;
}

}  // namespace quindle
