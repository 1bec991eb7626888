#pragma once

// The program: answers its own options (help, version) or, given none, starts the
// application with the toolkit's options, creates the main form and runs until it is closed.
int AppMain(int Argc, char** Argv);
