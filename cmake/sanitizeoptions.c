/* Defaults of the sanitized build, for every program it links (the tests
   and the programs they start). Qt and the font libraries keep some memory
   to the end on purpose: no leak report. */
const char *__asan_default_options(void)
{
  return "detect_leaks=0";
}

const char *__ubsan_default_options(void)
{
  return "print_stacktrace=1";
}
