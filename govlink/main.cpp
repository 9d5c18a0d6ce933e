/*
 * Hands the command line to govlink::Run and exits with its result.
 */
#include "app.h"

int main(int argc, char **argv)
{
  return govlink::Run(argc, argv);
}
