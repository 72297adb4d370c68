#pragma once

// Opens the Tralucent window and runs until it is closed; returns the exit code.
int runApplication(int argc, char** argv);
