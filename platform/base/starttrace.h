// Start-up trace: with OV_TRACE=1 in the environment, each stage prints one line to stderr,
//   ov-trace: <milliseconds since the process started> <CPU milliseconds so far> <stage>
// the first time it is reached (the CPU time of all threads: on a loaded machine the wall
// time also counts waiting for a core). Without the variable nothing is printed.
#pragma once

// Any thread. The stage is a string literal.
void TraceStage(const char* stage);
