/*
 * The process exits with whatever status mirelo::run returns.
 */
#include "src/run.h"

int main(int argc, char** argv) { return mirelo::run(argc, argv); }
