// wavebank plot: tests to come with the verb.
#include <gtest/gtest.h>
