#pragma once

// Raises the process's limit on open files towards the system's, as the program starts: several
// runs at once each hold unnamed files (StoreBudget.h sizes its share from the limit then).
void raiseOpenFileLimit();
