#pragma once

// The program: starts the application, creates the main form and runs until it is closed.
int AppMain();
