#include "zshifter_test_env.h"
