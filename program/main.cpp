/*
 * Raises the open-files limit, then runs the program and returns its status.
 */
#include "OpenFilesLimit.h"
#include "PrecivoxProgram.h"

int main(int argc, char** argv) {
    precivox::raiseOpenFilesLimit();
    return precivox::runPrecivox(argc, argv);
}
