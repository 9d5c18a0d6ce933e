#pragma once

class TDokSprzedazy;

// A correction (not of an advance) whose amount due is below 0: the buyer
// gets it back, printed under "Do zwrotu" without its sign, and nothing is
// left to pay.
bool IsZwrot(TDokSprzedazy &Dok);
