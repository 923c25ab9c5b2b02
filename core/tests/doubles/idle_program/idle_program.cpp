// The floor for the idle working set: a program that does nothing but wait for one line and
// then print its own working-set size. With "--ready" it first says "ready" on its standard
// error, once it runs its own code.
#include <string>

#include "platform/arguments.h"
#include "platform/memory.h"
#include "platform/stdio.h"

int main(int argc, char** argv) {
    using namespace kest::platform;
    const auto args = program_arguments(argc, argv);
    if (args.size() == 1 && args[0] == "--ready")
        write_stderr("ready\n");
    char c;
    while (read_stdin(&c, 1).status == ReadStatus::Data && c != '\n') {
    }
    write_stdout(std::to_string(working_set_size()) + "\n");
    return 0;
}
