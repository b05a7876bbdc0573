#pragma once
// Sine, cosine and arc tangents computed by the game itself from + - * / and sqrt, so that every
// build (whatever its C library) gives the same bits. The results are correctly rounded to the
// nearest value: the float forms always; the double forms whenever a 2^-93 error bound decides the
// rounding, which fails for about one argument in 2^40 (the result is then the nearer of the two
// candidates by that bound, still the same on every build).

namespace dustup::trig {

double sin(double x);
double cos(double x);
double atan(double x);
double atan2(double y, double x);

float sin(float x);
float cos(float x);
float atan(float x);
float atan2(float y, float x);

}  // namespace dustup::trig
