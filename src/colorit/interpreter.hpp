#pragma once
#include <cstdio>

#include "colorit/lexer.hpp"

// Dispatches one command statement whose command word has just been consumed.
int user_call(const Token& word);

// A line defines the label when, after its leading blanks, it spells the label (its own
// capitals folded) followed at once by a colon.
bool ColorIt_definesLabel(const char* line, int length, const char* label);

// Opens a regular file for reading as a script; null for anything else or on failure.
FILE* ColorIt_openScriptFile(const char* path);
