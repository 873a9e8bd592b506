#pragma once

namespace precivox {

// Keeps what the program frees for its next use instead of handing it back to the
// kernel. A rule-path scan on a table of 100,000 rules holds some 28 MiB of rows for a
// moment (the client library's copy and ours); given back after every scan, the next one
// faulted it all in anew, each page zeroed by the kernel. The price is that the process
// stays at the size of its largest scan.
void keepFreedMemory();

} // namespace precivox
