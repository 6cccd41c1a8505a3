#include <cstdio>

int main() {
  std::fputs("ombrix: no front end is built yet\n", stderr);
  return 1;
}
