#include <gtest/gtest.h>
#include "zelktrace.h"
