#include "hatch_test_env.h"
