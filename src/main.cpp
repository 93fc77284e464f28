#include "host/run.hpp"

// The executable's entry: remember the command line for the shell, then start.
int main(int argc, char** argv) {
  quorivo::host::set_command_line(argc, argv);
  return quorivo::host::host_main();
}
