// main.cpp: the program: the shell with its release configuration, and nothing else.
#include "shell.hpp"

int main(int argc, char** argv) { olvix::app::shell::run(olvix::app::shell::release_config, argc, argv); }
