#include "scene/random.h"

namespace quindle {

namespace {

constexpr std::uint64_t Multiplier = 6364136223846793005ULL;
constexpr std::uint64_t Increment = 1442695040888963407ULL;

std::uint64_t State = RandomInitialState;

void Step() { State = State * Multiplier + Increment; }

std::uint32_t Next() {
  const std::uint64_t old = State;
  Step();
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<std::uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

}  // namespace

std::int32_t RandomInt(std::int32_t n) {
  const std::uint32_t x = Next();  // drawn even for n <= 0: one output per call
  if (n <= 0) return 0;
  return static_cast<std::int32_t>((static_cast<std::uint64_t>(x) * static_cast<std::uint32_t>(n)) >> 32);
}

double RandomReal() { return Next() * (1.0 / 4294967296.0); }

std::uint32_t RandomColor() { return static_cast<std::uint32_t>(RandomInt(0xFFFFFF)); }

void RandomSeed(std::uint64_t seed) {
  // The output is formed from the state before a step, so a raw seed as the
  // state would show in the first output only through its top bits (for the
  // time of day: the same first colour at every start). Two steps around
  // the addition spread every bit of it.
  State = 0;
  Step();
  State += seed;
  Step();
}

std::uint64_t RandomState() { return State; }

void RandomSetState(std::uint64_t state) { State = state; }

}  // namespace quindle
