#pragma once

// --update-all [--close-running]: applies every update found, without a question, and
// prints one line per program (see updateAllLines); returns the exit code (UpdateAllExit).
// Two runs never overlap: it holds the instance lock while it runs. When a window instance
// holds it, the request is handed to that instance, which runs "Update All!" and sends its
// result back; a run in progress there, or in another command line, answers "busy".
// Throws Refusal or platform::IoError.
int updateAllFromCommandLine(bool closeRunning);
