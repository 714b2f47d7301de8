// Icons drawn for the top bar, the action buttons and the cards.
#pragma once

#include <QIcon>

namespace icons {
QIcon back();
QIcon add();
QIcon remove();
QIcon tests();
QIcon statistics();
QIcon reload();
// A file's questions going out of the program, and coming in.
QIcon exportFile();
QIcon importFile();
QIcon copy();
} // namespace icons
