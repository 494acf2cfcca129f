#pragma once
// What the toolkit is told before it starts: the driver's main() and the GUI tests' call it
// alike, so that the tests see the windows as a user does.

// Sets the toolkit's environment variables the program relies on; a value the user set
// already stays.
void prepare_toolkit_environment();
