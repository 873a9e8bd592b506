#include "FreedMemory.h"
#include "OpenFilesLimit.h"
#include "PrecivoxProgram.h"

int main(int argc, char** argv) {
    precivox::raiseOpenFilesLimit();
    precivox::keepFreedMemory();
    return precivox::runPrecivox(argc, argv);
}
