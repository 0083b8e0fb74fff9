/*
 * Passes the command line to RunProgram, whose result becomes the exit status.
 */
#include "ui/main/start_program.h"

int main(int argc, char** argv) { return pelmora::ui::RunProgram(argc, argv); }
