// Pieces of the stacking shared by the first search and the cut-outs.
#pragma once

// Sigma clipping of v[0 .. n) as CZelFile::SigmaClipping describes; returns
// the number of values kept (sorted ascending at the front of v).
int ZelSigmaClip(double* v, int n, double k, int repeat);
