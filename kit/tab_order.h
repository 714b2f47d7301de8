// The Tab order of a part of a window, set from the widget tree: top to bottom as the part lays
// its widgets out, where it makes them in that order. Qt's own order is the order in which widgets
// joined the window, so a part that makes a widget later (a bar above a list, made when the list's
// data came) sets its order again with this.
#pragma once

class QWidget;

// Tab runs from `after` (when given) through the widgets in `container` that Tab can reach, in
// the tree's order: each widget before its children, siblings in the order they were added.
// Hidden ones keep their place, to be reached once shown; a widget of another window (an open
// drop-down's list) is left alone.
void setTabOrderInTree(QWidget *container, QWidget *after = nullptr);
