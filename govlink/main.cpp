#include <cstdio>

int main(int argc, char **argv)
{
  (void)argc;
  std::fprintf(stdout, "Usage: %s <command> [options]\n", argv[0]);
  return 1;
}
