#include <gtest/gtest.h>
#include "report/number.h"
