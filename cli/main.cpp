#include "cli/run.h"

int main(int argc, char** argv) { return vokra::run(argc, argv); }
