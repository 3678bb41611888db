// wavebank import: tests to come with the verb.
#include <gtest/gtest.h>
