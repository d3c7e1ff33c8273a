// The memory baseline: a C++ program that does nothing but end, built with
// the same compiler and flags as brimlow. What the host's loader and the
// C++ runtime take by themselves shows in its peak resident memory.
int main() { return 0; }
