#include "loadcalc.h"

int main() { loadcalc::RunDialogue(); }
