// The program's one source of random numbers.
//
// Algorithm: PCG32 (permuted congruential generator, XSH-RR output):
// a 64-bit linear congruential state
//     state = state * 6364136223846793005 + Increment   (mod 2^64)
// with Increment = 1442695040888963407, and a 32-bit output formed from the
// old state by an xorshift of the high bits and a rotation by its top five
// bits. Period 2^64; every output is drawn from the same stream, in the order
// the callers ask for numbers.
//
// Fixed initial state: RandomInitialState below. A process that never seeds
// (the preview) therefore draws the same sequence every time it runs.
// Seeding is done once per saver window, from the time of day, and mixes the
// seed into the state as PCG's reference seeding does: the first output
// after seeding depends on every bit of the seed, so seeds a second apart
// start unrelated sequences.
//
// No windows.h here. Nothing else in the program calls rand().
#pragma once

#include <cstdint>

namespace quindle {

inline constexpr std::uint64_t RandomInitialState = 0x853C49E6748FEA9BULL;

// An integer in [0, n) for n >= 1 (0 for n <= 0), from one 32-bit output by
// Lemire's multiply-shift: floor(output * n / 2^32).
std::int32_t RandomInt(std::int32_t n);

// A real in [0, 1) from one 32-bit output: output / 2^32.
double RandomReal();

// A random colour, RandomInt(0xFFFFFF): 0 to 0xFFFFFE, never pure white.
std::uint32_t RandomColor();

// Restarts the stream from a seed: state 0, one step, the seed added, one
// more step (PCG32's reference seeding with its default increment).
void RandomSeed(std::uint64_t seed);

// The whole state, for tools and tests that report or replay a run:
// RandomSetState(RandomState()) continues exactly where the stream stood,
// and RandomSetState(RandomInitialState) restores the state at program load.
std::uint64_t RandomState();
void RandomSetState(std::uint64_t state);

}  // namespace quindle
