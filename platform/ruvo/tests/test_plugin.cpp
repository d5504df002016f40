// A tiny shared library for the dynamic-loading tests.
extern "C" __attribute__((visibility("default"))) int ruvo_test_answer(void) { return 42; }
