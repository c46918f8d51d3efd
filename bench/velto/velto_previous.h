// The previous routines of Velto20, Velto2 and Velto10 (velto_previous.cpp), for the benchmark.
#pragma once

void PreviousVelto20();
void PreviousVelto2();
void PreviousVelto10();
