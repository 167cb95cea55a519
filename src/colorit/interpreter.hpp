#pragma once
#include "colorit/lexer.hpp"

// Dispatches one command statement whose command word has just been consumed.
int user_call(const Token& word);
