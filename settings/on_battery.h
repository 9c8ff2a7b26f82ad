// What the saver does on battery power, or while the system's battery saver
// (energy saver) is on, also on mains: one setting that is not part of the
// 336-byte record, stored beside it in the same key as a number of its own,
// "OnBattery" (REG_DWORD), as Monitors is (settings/monitors.h). It is a
// row of the table of settings (settings/setting_options.h: "on-battery"),
// through which the setup dialog, the Unix hosts' --on-battery, the
// xscreensaver description, the manual page and the browser's panel and
// address take it.
//
// What each choice costs is the hosts' business: they read the power state
// (linux/power_supply.h, the Windows saver's power notifications, the
// browser's Battery Status API) and pace their steps (TBatteryWatch, after each
// TStepPlatform::StepShown) or cover their screens in black.
//
// No windows.h here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quindle {

// The stored codes, frozen. A stored number that is none of them means
// Usual, as a missing value does.
enum class TOnBattery : std::uint32_t {
  Usual = 0,   // as on mains
  Slower = 1,  // every phase four times as long, busy a quarter of the time at most (SlowerBusyShare)
  Black = 2,   // every monitor black, nothing drawn; input still ends the saver
};

struct TOnBatteryRow {
  TOnBattery Choice;
  const char* Label;    // in the setup dialog's list and the browser's panel
  const char* Keyword;  // --on-battery WORD, and the page's address
};

// In the setup dialog's order, which is the order of the codes.
inline constexpr TOnBatteryRow OnBatteryChoices[] = {
    {TOnBattery::Usual, "Run as usual", "usual"},
    {TOnBattery::Slower, "Slower", "slower"},
    {TOnBattery::Black, "Black screen", "black"},
};
inline constexpr std::size_t OnBatteryChoiceCount = sizeof OnBatteryChoices / sizeof OnBatteryChoices[0];

// The value's name in the settings key (ConfigKeyPath).
inline constexpr const char* OnBatteryValueName = "OnBattery";

namespace defaults {
inline constexpr TOnBattery OnBattery = TOnBattery::Usual;
}  // namespace defaults

// Slower: the share of the time the saver keeps its pace, in every phase.
// The steps shown (nodes, hold ticks, pairs of wipe rows, steps that drew
// nothing) run as usual until they owe a rest: the time they kept the host
// busy, its presenting included where the host can wait for it, and their
// own waits (TBuildStep::WaitMs), added up to SlowerOwedBeforeRest or more.
// The host then rests (1 / share - 1) times that long. So the growth is busy
// a quarter of the time at most, and the hold and the wipe, mostly waits,
// last four times as long (the hold about 20 s at default settings).
//
// Resting after each node instead shows each one by itself: every
// presenting, which nodes drawn within one display frame share as usual,
// then carries one node, and a structure costs the host half as much again
// (bench/hosts/cost_bench.py). A display frame's worth of steps between
// rests keeps them sharing it: their presenting, made by the first step
// after a rest (a frame has passed since the last), is copied to the
// screen while the burst draws. A rest is then three frames, the growth
// shown about fifteen times a second. (Measured: bursts of three quarters
// of a frame, or of two frames, cost the hosts no less.)
inline constexpr double SlowerBusyShare = 0.25;
inline constexpr double SlowerOwedBeforeRest = 1.0 / 60;  // seconds: a display frame

// The rest owed for a stretch that kept the host busy for busySeconds and
// waits waitSeconds before the next one, under Slower:
// (1 / SlowerBusyShare - 1) * (busySeconds + waitSeconds). A negative or
// absurd busy time (over a second: a clock that jumped, never a rest of
// minutes) counts as none; so does a negative wait.
double SlowerRest(double busySeconds, double waitSeconds = 0);

// The choice a stored number stands for: a code of the table, anything
// else the default.
TOnBattery OnBatteryOf(std::uint32_t stored);

const char* OnBatteryLabel(TOnBattery choice);
const char* OnBatteryKeyword(TOnBattery choice);

// The choice a keyword names, exactly as the table spells it; false for
// any other text (choice untouched).
bool OnBatteryNamed(const char* keyword, TOnBattery& choice);

// What the saver does now: the choice when on battery or in battery saver,
// else as usual.
inline TOnBattery OnBatteryInEffect(TOnBattery choice, bool onBattery) {
  return onBattery ? choice : TOnBattery::Usual;
}

// One running saver's view of the power source: what the choice means now,
// the power state read again at most once a pollSeconds (a reading is a few
// file reads, or a system call: never one a node), and Slower's rests
// measured against the time the saver was busy. A host makes one for its
// whole saver (every monitor shares the processor) and owns it; times are
// the host's steady clock, in seconds.
class TBatteryWatch {
 public:
  // readOnBattery: true on battery or in battery saver; called at the
  // first At and then at most once a pollSeconds. None: always mains.
  TBatteryWatch(TOnBattery choice, std::function<bool()> readOnBattery, double pollSeconds);

  // What the saver does at now: the choice on battery, else Usual.
  TOnBattery At(double now);
  // A power notification came (Windows' WM_POWERBROADCAST, a browser's
  // chargingchange): the next At reads at once.
  void Changed() { readAt_ = -1; }

  // Slower, after every step shown, waitSeconds its own wait: adds the
  // time the saver was busy since its last rest or sleep ended, and the
  // wait, to what the steps since the last rest owe; true when that is
  // SlowerOwedBeforeRest or more. The host then finishes presenting (where
  // it can wait for that), rests RestOwed() in a sleep that a stop ends, and
  // calls Rested.
  bool StepTaken(double now, double waitSeconds);
  // The rest the steps since the last rest owe, their busy time up to now
  // included: SlowerRest of it.
  double RestOwed(double now) const;
  // After a rest of Slower's, or a stretch in black: nothing owed.
  void Rested(double now) {
    owed_ = 0;
    busySince_ = now;
  }
  // After a sleep of the host's own (a step's wait, the gap before a run):
  // a sleep is no work; what the steps owe is kept (their waits are in it).
  void Slept(double now) { busySince_ = now; }

 private:
  TOnBattery choice_;
  std::function<bool()> read_;
  double poll_;
  double readAt_ = -1;  // when the power state is to be read again; negative: at once
  bool onBattery_ = false;
  double busySince_ = 0;
  double owed_ = 0;  // seconds of busy time and waits since the last rest
};

// The process-wide setting: the default at program load, then whatever
// LoadConfiguration, the setup dialog or a host's command line (through the
// table's row) put there. The hosts read it when their saver starts.
extern TOnBattery OnBatteryChoice;

}  // namespace quindle
