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
} // namespace icons
