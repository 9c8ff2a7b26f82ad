#include "host/fpu.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace quindle {

namespace {

constexpr unsigned short kX87ControlWord = 0x133F;
#if defined(__x86_64__)
constexpr unsigned kMxcsr = 0x1F80;
#endif

}  // namespace

void SetFloatingPointControl() {
#if defined(__i386__) || defined(__x86_64__)
  // fldcw sets the whole word, precision control included, which the C
  // runtime's _controlfp cannot do on x86-64.
  const unsigned short word = kX87ControlWord;
  __asm__ __volatile__("fldcw %0" : : "m"(word));
#endif
#if defined(__x86_64__)
  _mm_setcsr(kMxcsr);
#endif
}

unsigned short X87ControlWord() {
  unsigned short word = 0;
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
#endif
  return word;
}

}  // namespace quindle
