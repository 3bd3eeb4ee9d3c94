// The zandrel command: a thin front end over the library.
#include <cstdio>

int main() { return 0; }
