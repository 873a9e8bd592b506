#pragma once

namespace precivox {

// Makes every line written to std::cerr, from any thread, reach standard error in one
// write: the terminal server's I/O thread and the main thread log at the same time, and
// pieces of their lines must not interleave. Lines are gathered per thread until their
// line end. Call once at start, before other threads run.
void makeStderrLineAtomic();

} // namespace precivox
