#include <gtest/gtest.h>
#include "report/json.h"
