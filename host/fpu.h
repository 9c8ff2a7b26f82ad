// The floating-point environment the drawing was made for.
#pragma once

namespace quindle {

// x87 control word 0x133F: all six exceptions masked, 64-bit significand,
// round to nearest (and the old infinity-control bit set). On x86-64 also
// MXCSR 0x1F80: all SSE exceptions masked, round to nearest, no flush to
// zero, no denormals-are-zero. Set once at start-up, on the one thread.
void SetFloatingPointControl();

// The x87 control word now in force (x86 and x86-64), for checks.
unsigned short X87ControlWord();

}  // namespace quindle
