// Loaded by the library tests; its exports give known answers.
extern "C" int murmurel_testlib_answer() { return 42; }
extern "C" int murmurel_testlib_twice(int value) { return value * 2; }
