// Sample tests, questions and grades that --seed writes into an empty database.
#pragma once

#include "server/store.h"

SampleData sampleData();
