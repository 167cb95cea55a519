#pragma once

// Runs the colorization script from a label. With a null path the open script is reused.
// 0 when there is no script file or the label is not in it, else 1.
int ColorIt_execScript(const char* path, const char* label);

// Closes the open script; the next run needs a path again.
void ColorIt_closeScript();

// 1 while a script file is open (from the first run with a path that opened it).
int ColorIt_scriptIsOpen();

// The path of the open script, for messages; null when none is open.
const char* ColorIt_scriptName();

// 1 when the open script defines the label. Between runs only: it moves the script's file
// position.
int ColorIt_scriptHasLabel(const char* label);
