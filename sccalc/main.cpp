#include "sccalc.h"

int main() { sccalc::RunDialogue(); }
