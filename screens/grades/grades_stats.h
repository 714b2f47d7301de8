// The statistics of the grades shown, as the statistics panel writes them: how many results,
// their mean, how many of each mark and how many without a grade («без оценки»), and the same
// per class. A result without a grade counts in neither the mean nor the marks.
#pragma once

#include "screens/grades/grades_index.h"
#include "screens/grades/statistics_panel.h"

// The panel's content for `statistics`; while they are still being worked out (nullopt), a
// summary that says so and empty bars.
StatisticsContent statisticsContent(const std::optional<GradesStatistics> &statistics);

// A number with two decimals as the panel writes it: "4,25".
QString decimalText(double value);
